"""The legacy Evaluation: fields, constraint_expr_values, dict, JSON, text
and table forms, equality."""

import math

import numpy as np
import pytest

import quennic as qn

FIELDS = [
    "energy",
    "objective",
    "constraint_violations",
    "constraint_forall",
    "constraint_values",
    "penalty",
]


@pytest.fixture
def full():
    return qn.Evaluation(
        energy=[1.0, 2.5],
        objective=(3, 4),
        constraint_violations={"c": [0.0, 1e-5], "b": np.array([1.0, 0.0])},
        constraint_forall={"c": [[0, 1], [2, 3]], "b": np.zeros((0, 0), dtype=np.uint64)},
        constraint_values=[{"c": [5.0, 6.0]}, {"c": [7.0, 8.0], "b": []}],
        penalty={"p": [0.5, 0.25]},
    )


def assert_dicts_equal(a, b):
    """Equality of two dict forms holding NumPy arrays."""
    assert type(a) is type(b)
    if isinstance(a, dict):
        assert list(a) == list(b)
        for k in a:
            assert_dicts_equal(a[k], b[k])
    elif isinstance(a, list):
        assert len(a) == len(b)
        for x, y in zip(a, b):
            assert_dicts_equal(x, y)
    else:
        assert a.dtype == b.dtype and a.shape == b.shape
        np.testing.assert_array_equal(a, b)


def test_fields_read_back(full):
    d = full.to_dict()
    assert list(d) == FIELDS
    assert_dicts_equal(d, {
        "energy": np.array([1.0, 2.5]),
        "objective": np.array([3.0, 4.0]),
        "constraint_violations": {"b": np.array([1.0, 0.0]), "c": np.array([0.0, 1e-5])},
        "constraint_forall": {"b": np.zeros((0, 0), dtype=np.uint64),
                              "c": np.array([[0, 1], [2, 3]], dtype=np.uint64)},
        "constraint_values": [{"c": np.array([5.0, 6.0])},
                              {"b": np.array([]), "c": np.array([7.0, 8.0])}],
        "penalty": {"p": np.array([0.5, 0.25])},
    })
    for name in FIELDS:
        assert_dicts_equal(getattr(full, name), d[name])
    assert qn.Evaluation.from_dict(d) == full
    assert qn.Evaluation(**d) == full


def test_defaults_and_none():
    e = qn.Evaluation(None, [1, 2])
    assert e.energy.shape == (0,) and list(e.objective) == [1.0, 2.0]
    assert qn.Evaluation() == qn.Evaluation.from_dict({}) == qn.Evaluation.from_dict({"other": 1})
    assert str(qn.Evaluation()) == (
        "Evaluation(energy=[], objective=[], constraint_violations={}, penalty={})"
    )


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"energy": "12"}, TypeError, "^argument 'energy': "),
        ({"energy": 3}, TypeError,
         "^argument 'energy': 'int' object cannot be converted to 'Sequence'$"),
        ({"objective": [1, "x"]}, TypeError, "^argument 'objective': "),
        ({"constraint_violations": [1.0]}, TypeError,
         "^argument 'constraint_violations': 'list' object cannot be converted to 'dict'$"),
        ({"penalty": {1: [1.0]}}, TypeError, "^argument 'penalty': "),
        ({"constraint_forall": {"c": [[-1]]}}, OverflowError, None),
        ({"constraint_forall": {"c": [[1.0]]}}, TypeError, "^argument 'constraint_forall': "),
        ({"constraint_forall": {"c": ["01"]}}, TypeError, "^argument 'constraint_forall': "),
        ({"constraint_values": [None]}, TypeError, "^argument 'constraint_values': "),
        ({"constraint_values": "ab"}, TypeError, "^argument 'constraint_values': "),
    ],
    ids=["str", "int", "item", "map", "map-key", "negative-row", "float-row", "str-row",
         "none-map", "str-values"],
)
def test_constructor_refusals(kwargs, error, message):
    with pytest.raises(error, match=message):
        qn.Evaluation(**kwargs)


def test_properties_copy_and_refuse(full):
    energy = full.energy
    energy[0] = 99.0
    full.constraint_forall["c"][0, 0] = 9
    assert full.energy[0] == 1.0 and full.constraint_forall["c"][0, 0] == 0
    full.energy = np.array([7.0])
    assert list(full.energy) == [7.0]
    with pytest.raises(TypeError, match="^argument 'energy': "):
        full.energy = None
    with pytest.raises(TypeError, match="^argument 'penalty': "):
        full.penalty = {"p": ["x"]}
    assert list(full.penalty) == ["p"] and list(full.energy) == [7.0]
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del full.energy
    with pytest.raises(AttributeError):
        full.constraint_expr_values = []


def test_ragged_forall_rows():
    e = qn.Evaluation(constraint_forall={"c": [[0, 1], [2]]})
    for read in (lambda: e.constraint_forall, e.to_dict):
        with pytest.raises(TypeError, match="^invalid length: 1, but expected 2$"):
            read()
    assert "constraint_forall" not in str(e)
    assert 'constraint_forall={"c": [[0, 1], [2]]}' in repr(e)


def test_constraint_expr_values():
    e = qn.Evaluation(
        constraint_forall={"c": [[0], [1], [2]], "d": [[1, 1], [1, 1]]},
        constraint_values=[{"c": [5.0, 6.0], "d": [1.0, 2.0], "x": [0.0]}, {"c": [], "d": []}],
    )
    assert e.constraint_expr_values == [
        {"c": {(0,): 5.0, (1,): 6.0}, "d": {(1, 1): 2.0}},
        {"c": {}, "d": {}},
    ]
    assert qn.Evaluation(constraint_values=[{}, {}]).constraint_expr_values == [{}, {}]
    assert qn.Evaluation(constraint_forall={"c": [[0]]}).constraint_expr_values == []
    missing = qn.Evaluation(constraint_forall={"c": [[0]]}, constraint_values=[{"d": [1.0]}])
    with pytest.raises(KeyError, match="`c`"):
        missing.constraint_expr_values


@pytest.mark.parametrize(
    "kwargs, short",
    [
        ({"energy": [1.0, 2.5], "objective": [3.0], "constraint_violations": {"c": [0.0, 1e-5]}},
         'Evaluation(energy=[1.0, 2.5], objective=[3.0], constraint_violations={"c": [0.0, 1e-5]}, '
         "penalty={})"),
        ({"energy": [-0.0, math.nan, math.inf, 2.5e16, 0.25, 100]},
         "Evaluation(energy=[-0.0, NaN, inf, 2.5e16, 0.25, 100.0], objective=[], "
         "constraint_violations={}, penalty={})"),
        ({"penalty": {'a"\\\tb\x01': [1.0], "\u00e9": []}},
         'Evaluation(energy=[], objective=[], constraint_violations={}, '
         'penalty={"a\\"\\\\\\tb\\u{1}": [1.0], "\u00e9": []})'),
    ],
    ids=["example", "floats", "escapes"],
)
def test_text_forms(kwargs, short):
    e = qn.Evaluation(**kwargs)
    assert str(e) == short


def test_full_text_form(full):
    assert repr(full) == (
        'Evaluation(energy=[1.0, 2.5], objective=[3.0, 4.0], constraint_violations={"b": [1.0, 0.0], '
        '"c": [0.0, 1e-5]}, constraint_forall={"b": [], "c": [[0, 1], [2, 3]]}, '
        'constraint_values=[{"c": [5.0, 6.0]}, {"b": [], "c": [7.0, 8.0]}], '
        'penalty={"p": [0.5, 0.25]})'
    )


def test_json_round_trip(full):
    text = full.to_json()
    assert text == (
        '{"energy":[1.0,2.5],"objective":[3.0,4.0],"constraint_violations":{"b":[1.0,0.0],'
        '"c":[0.0,0.00001]},"constraint_forall":{"b":[],"c":[[0,1],[2,3]]},'
        '"constraint_values":[{"c":[5.0,6.0]},{"b":[],"c":[7.0,8.0]}],"penalty":{"p":[0.5,0.25]}}'
    )
    assert qn.Evaluation.from_json(text) == full
    assert qn.Evaluation().to_json() == (
        '{"energy":[],"objective":[],"constraint_violations":{},"constraint_forall":{},'
        '"constraint_values":[],"penalty":{}}'
    )


def test_json_reads_null_back_as_nan():
    e = qn.Evaluation(energy=[math.nan], objective=[math.inf],
                      constraint_violations={"c": [-math.inf]}, penalty={"p": [math.nan]},
                      constraint_values=[{"c": [math.nan]}])
    text = e.to_json()
    assert text.count("null") == 5
    back = qn.Evaluation.from_json(text)
    assert repr(back) == repr(e).replace("-inf", "NaN").replace("inf", "NaN")


@pytest.mark.parametrize(
    "text, message",
    [
        ('{"objective":[]}', "missing field `energy`"),
        ("[[],[],{},{},[]]", "invalid length 5, expected struct PyEvaluation with 6 elements"),
        ('{"energy":[],"energy":[]}', "duplicate field `energy`"),
        ('{"energy":{}}', "invalid type: map, expected a sequence"),
        ('"x"', 'invalid type: string "x", expected struct PyEvaluation'),
        ('[[],[],{},{"c":[[null]]},[],{}]', "invalid type: null, expected u64"),
    ],
    ids=["missing", "short", "duplicate", "map", "string", "null-row"],
)
def test_json_refusals(text, message):
    with pytest.raises(ValueError, match=r" at line \d+ column \d+$") as info:
        qn.Evaluation.from_json(text)
    assert str(info.value).startswith(message)


def test_from_dict_refusals():
    with pytest.raises(TypeError, match="^'NoneType' object cannot be converted to 'Sequence'$"):
        qn.Evaluation.from_dict({"energy": None})
    with pytest.raises(TypeError, match="^argument 'dict': "):
        qn.Evaluation.from_dict([("energy", [])])


def test_to_pandas(full):
    df = full.to_pandas()
    assert list(df.columns) == [
        "energy", "objective", "constraint_forall", "constraint_values",
        "constraint_violation[b]", "constraint_violation[c]", "penalty[p]",
    ]
    assert list(df["energy"]) == [1.0, 2.5]
    assert df["constraint_forall"][1] == {"b": [], "c": [[0, 1], [2, 3]]}
    assert df["constraint_values"][1] == {"b": [], "c": [7.0, 8.0]}
    empty = qn.Evaluation(energy=[1.0], objective=[2.0], penalty={"p": [0.0]}).to_pandas()
    assert list(empty.columns) == ["energy", "objective", "constraint_forall",
                                   "constraint_values", "penalty[p]"]
    assert empty["constraint_forall"][0] is None and empty["constraint_values"][0] is None


def test_equality(full):
    assert full == qn.Evaluation.from_dict(full.to_dict())
    assert qn.Evaluation(energy=[0.0]) == qn.Evaluation(energy=[-0.0])
    nan = qn.Evaluation(penalty={"p": [math.nan]})
    assert nan != nan
    assert (full == 1) is False and (full != 1) is True
    with pytest.raises(TypeError, match="^Comparison '<=' not supported for Evaluation$"):
        full <= full
    with pytest.raises(TypeError):
        hash(full)
