"""The legacy time records SolvingTime, SystemTime and MeasuringTime."""

import math
import re

import pytest

import quennic as qn
from helpers import unknown_keyword_message

EMPTY_SOLVING = "SolvingTime(preprocess=None, solve=None, postprocess=None)"
EMPTY_SYSTEM = (
    "SystemTime(post_problem_and_instance_data=None, request_queue=None, "
    "fetch_problem_and_instance_data=None, fetch_result=None, deserialize_solution=None)"
)
SYSTEM_FIELDS = [
    "post_problem_and_instance_data",
    "request_queue",
    "fetch_problem_and_instance_data",
    "fetch_result",
    "deserialize_solution",
]


class Seconds:
    def __float__(self):
        return 4.5


@pytest.mark.parametrize(
    "make, text",
    [
        (lambda: qn.SolvingTime(), EMPTY_SOLVING),
        (lambda: qn.SolvingTime(1, 2.5), "SolvingTime(preprocess=1, solve=2.5, postprocess=None)"),
        (
            lambda: qn.SolvingTime(postprocess=True, solve=Seconds(), preprocess=None),
            "SolvingTime(preprocess=None, solve=4.5, postprocess=1)",
        ),
        (
            lambda: qn.SolvingTime(1e20, 1e-7, -0.0),
            "SolvingTime(preprocess=100000000000000000000, solve=0.0000001, postprocess=-0)",
        ),
        (
            lambda: qn.SolvingTime(float("nan"), float("inf"), -float("inf")),
            "SolvingTime(preprocess=NaN, solve=inf, postprocess=-inf)",
        ),
        (lambda: qn.SystemTime(), EMPTY_SYSTEM),
        (
            lambda: qn.SystemTime(fetch_result=3),
            "SystemTime(post_problem_and_instance_data=None, request_queue=None, "
            "fetch_problem_and_instance_data=None, fetch_result=3, deserialize_solution=None)",
        ),
        (
            lambda: qn.MeasuringTime(),
            f"MeasuringTime(solve={EMPTY_SOLVING}, system={EMPTY_SYSTEM}, total=None)",
        ),
        (
            lambda: qn.MeasuringTime(qn.SolvingTime(solve=2), None, 0.5),
            "MeasuringTime(solve=SolvingTime(preprocess=None, solve=2, postprocess=None), "
            f"system={EMPTY_SYSTEM}, total=0.5)",
        ),
    ],
    ids=["empty", "positional", "conversions", "positional-form", "special", "system",
         "system-keyword", "measuring", "measuring-args"],
)
def test_text_forms(make, text):
    record = make()
    assert str(record) == text
    assert repr(record) == text


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: qn.SolvingTime("1"), "argument 'preprocess': "),
        (lambda: qn.SystemTime(request_queue=[1]), "argument 'request_queue': "),
        (lambda: qn.MeasuringTime(total="x"), "argument 'total': "),
        (
            lambda: qn.MeasuringTime(solve=qn.SystemTime()),
            "argument 'solve': 'SystemTime' object cannot be converted to 'SolvingTime'",
        ),
        (
            lambda: qn.MeasuringTime(system=1),
            "argument 'system': 'int' object cannot be converted to 'SystemTime'",
        ),
        (lambda: qn.SolvingTime(1, 2, 3, 4), "at most 3 arguments"),
        (
            lambda: qn.SolvingTime(total=1),
            "^" + re.escape(unknown_keyword_message("SolvingTime", "total")) + "$",
        ),
    ],
    ids=["figure", "keyword-figure", "total", "wrong-record", "not-a-record", "too-many", "unknown"],
)
def test_constructor_refusals(call, message):
    with pytest.raises(TypeError, match=message):
        call()


def test_attributes_read_and_write_copies():
    m = qn.MeasuringTime()
    m.solve.preprocess = 1.0  # changes a copy only
    assert m.solve.preprocess is None
    solving = qn.SolvingTime(preprocess=2)
    m.solve = solving
    solving.preprocess = 3
    assert m.solve.preprocess == 2.0
    m.total = 4
    assert m.total == 4.0 and isinstance(m.total, float)
    m.total = None
    assert m.total is None
    t = qn.SystemTime()
    for i, field in enumerate(SYSTEM_FIELDS):
        setattr(t, field, i)
    assert [getattr(t, f) for f in SYSTEM_FIELDS] == [0.0, 1.0, 2.0, 3.0, 4.0]


@pytest.mark.parametrize(
    "write, error, message",
    [
        (lambda m: setattr(m, "solve", None), TypeError,
         "^argument 'solve': 'NoneType' object cannot be converted to 'SolvingTime'$"),
        (lambda m: setattr(m, "system", qn.SolvingTime()), TypeError, "^argument 'system': "),
        (lambda m: setattr(m, "total", "x"), TypeError, "^argument 'total': "),
        (lambda m: delattr(m, "total"), AttributeError, "^can't delete attribute$"),
        (lambda m: delattr(m.solve, "solve"), AttributeError, "^can't delete attribute$"),
    ],
    ids=["none-record", "wrong-record", "figure", "delete", "delete-figure"],
)
def test_attribute_refusals(write, error, message):
    m = qn.MeasuringTime(total=1)
    with pytest.raises(error, match=message):
        write(m)
    assert m == qn.MeasuringTime(total=1)


def test_equality():
    nan = float("nan")
    assert qn.SolvingTime() == qn.SolvingTime()
    assert qn.SolvingTime(0.0) == qn.SolvingTime(-0.0)
    assert qn.SolvingTime(nan) != qn.SolvingTime(nan)
    assert qn.SolvingTime(1) != qn.SolvingTime()
    assert qn.MeasuringTime(system=qn.SystemTime(1)) != qn.MeasuringTime()
    assert (qn.SolvingTime() == 1) is False and (qn.SolvingTime() != 1) is True
    with pytest.raises(TypeError, match="^Comparison '<' not supported for SolvingTime$"):
        qn.SolvingTime() < qn.SolvingTime()
    with pytest.raises(TypeError, match="^Comparison '>=' not supported for MeasuringTime$"):
        qn.MeasuringTime() >= qn.MeasuringTime()
    with pytest.raises(TypeError):
        qn.SystemTime() < 1
    for record in (qn.SolvingTime(), qn.SystemTime(), qn.MeasuringTime()):
        with pytest.raises(TypeError):
            hash(record)


def test_dict_forms():
    m = qn.MeasuringTime(qn.SolvingTime(1, None, 3), qn.SystemTime(deserialize_solution=2), 6)
    assert m.to_dict() == {
        "solve": {"preprocess": 1.0, "solve": None, "postprocess": 3.0},
        "system": {**{f: None for f in SYSTEM_FIELDS}, "deserialize_solution": 2.0},
        "total": 6.0,
    }
    assert list(m.to_dict()) == ["solve", "system", "total"]
    assert list(m.system.to_dict()) == SYSTEM_FIELDS
    assert qn.MeasuringTime.from_dict(m.to_dict()) == m
    assert qn.MeasuringTime.from_dict(dict=m.to_dict()) == m


@pytest.mark.parametrize(
    "cls, data, expected",
    [
        (qn.SystemTime, {}, qn.SystemTime()),
        (qn.SystemTime, {"other": object()}, qn.SystemTime()),
        (qn.SolvingTime, {"solve": None, "preprocess": 2}, qn.SolvingTime(2)),
        (qn.MeasuringTime, {}, qn.MeasuringTime()),
        (qn.MeasuringTime, {"total": 1, "solve": {"solve": 2}},
         qn.MeasuringTime(qn.SolvingTime(solve=2), total=1)),
    ],
    ids=["empty", "unknown-key", "none-figure", "measuring-empty", "measuring-partial"],
)
def test_from_dict(cls, data, expected):
    assert cls.from_dict(data) == expected


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: qn.SolvingTime.from_dict({"solve": "x"}), TypeError, "^must be real number, not str$"),
        (lambda: qn.MeasuringTime.from_dict({"solve": None}), ValueError,
         "^the value of the key 'solve' is not dict$"),
        (lambda: qn.MeasuringTime.from_dict({"system": []}), ValueError,
         "^the value of the key 'system' is not dict$"),
        (lambda: qn.SystemTime.from_dict([]), TypeError,
         "^argument 'dict': 'list' object cannot be converted to 'dict'$"),
        (lambda: qn.SolvingTime.from_json(b"{}"), TypeError,
         "^argument 'json': 'bytes' object cannot be converted to 'str'$"),
    ],
    ids=["figure", "none-record", "list-record", "not-a-dict", "bytes"],
)
def test_reader_refusals(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_json_form():
    assert qn.SolvingTime(1.0).to_json() == '{"preprocess":1.0,"solve":null,"postprocess":null}'
    t = qn.SolvingTime(float("nan"), float("inf"), 1e16)
    assert t.to_json() == '{"preprocess":null,"solve":null,"postprocess":1e16}'
    assert qn.SolvingTime.from_json(t.to_json()) == qn.SolvingTime(postprocess=1e16)
    m = qn.MeasuringTime(qn.SolvingTime(0.00001), qn.SystemTime(1e15, 1.5e-7), -0.0)
    assert m.to_json() == (
        '{"solve":{"preprocess":0.00001,"solve":null,"postprocess":null},'
        '"system":{"post_problem_and_instance_data":1000000000000000.0,"request_queue":1.5e-7,'
        '"fetch_problem_and_instance_data":null,"fetch_result":null,'
        '"deserialize_solution":null},"total":-0.0}'
    )
    assert qn.MeasuringTime.from_json(m.to_json()) == m


@pytest.mark.parametrize(
    "cls, text, expected",
    [
        (qn.SolvingTime, "[1, 2, 3]", qn.SolvingTime(1, 2, 3)),
        (qn.SolvingTime, ' \n{"other": {"a": [1, {}]}, "solve": 2}\t', qn.SolvingTime(solve=2)),
        (qn.SystemTime, "[null, 1, null, null, 5]", qn.SystemTime(request_queue=1,
                                                                   deserialize_solution=5)),
        (qn.MeasuringTime, '{"solve": [null, null, null], "system": {}}', qn.MeasuringTime()),
    ],
    ids=["array", "unknown-member", "system-array", "measuring"],
)
def test_from_json(cls, text, expected):
    assert cls.from_json(text) == expected


@pytest.mark.parametrize(
    "cls, text, message",
    [
        (qn.SolvingTime, "[1, 2]",
         "invalid length 2, expected struct PySolvingTime with 3 elements at line 1 column 6"),
        (qn.SolvingTime, "[1, 2, 3, 4]",
         "invalid length 4, expected struct PySolvingTime with 3 elements"),
        (qn.SystemTime, "[]", "invalid length 0, expected struct PySystemTime with 5 elements"),
        (qn.SolvingTime, '{"solve": 1, "solve": 2}', "duplicate field `solve`"),
        (qn.MeasuringTime, "{}", "missing field `solve`"),
        (qn.MeasuringTime, '{"solve": {}}', "missing field `system`"),
        (qn.SolvingTime, '{"solve": "1"}', 'invalid type: string "1", expected f64'),
        (qn.SolvingTime, "3", "invalid type: integer `3`, expected struct PySolvingTime"),
        (qn.MeasuringTime, '{"solve": 1, "system": {}}',
         "invalid type: integer `1`, expected struct PySolvingTime"),
        (qn.SolvingTime, "{} {}", "trailing characters at line 1 column 4"),
        (qn.SolvingTime, "{", "EOF while parsing an object"),
    ],
    ids=["short", "long", "empty-array", "duplicate", "missing-solve", "missing-system",
         "string", "number", "wrong-sub-record", "trailing", "eof"],
)
def test_from_json_refusals(cls, text, message):
    with pytest.raises(ValueError, match=r" at line \d+ column \d+$") as info:
        cls.from_json(text)
    assert str(info.value).startswith(message)
