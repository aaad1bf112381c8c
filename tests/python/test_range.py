"""Range parameters: the `range`, `range.value` and `range.size` functions,
and every form in which a size or value range is read from Python."""

import inspect
import re

import numpy as np
import pytest

import quennic as qn
from quennic import _quennic

R, V, S = _quennic.range, _quennic.range.value, _quennic.range.size

# In the order each module adds them.
NAMES = ["at_least", "at_most", "open", "open_closed",
         "closed_open", "closed", "greater_than", "less_than"]


def inc(v):
    return {"Included": v}


def exc(v):
    return {"Excluded": v}


UNB = "Unbounded"


# ---- the 24 functions ------------------------------------------------------

@pytest.mark.parametrize(
    "call, expected",
    [
        pytest.param(lambda: R.closed(1, 5), {"start": inc(1), "end": inc(5)}, id="any_sizes"),
        pytest.param(lambda: R.closed(1, 5.5), {"start": inc(1.0), "end": inc(5.5)},
                     id="any_mixed"),
        pytest.param(lambda: R.closed(-1, 5), {"start": inc(-1.0), "end": inc(5.0)},
                     id="any_negative"),
        pytest.param(lambda: R.closed(2.0, 4.0), {"start": inc(2), "end": inc(4)},
                     id="any_whole_floats"),
        pytest.param(lambda: R.closed(np.int64(3), True), {"start": inc(3), "end": inc(1)},
                     id="any_index_objects"),
        pytest.param(lambda: R.closed(1, 2.0 ** 64), {"start": inc(1.0), "end": inc(2.0 ** 64)},
                     id="any_beyond_u64"),
        pytest.param(lambda: R.open(lb=0, ub=3), {"start": exc(0), "end": exc(3)},
                     id="any_open_keywords"),
        pytest.param(lambda: R.closed_open(2, 10), {"start": inc(2), "end": exc(10)},
                     id="any_closed_open"),
        pytest.param(lambda: R.open_closed(0.5, 1), {"start": exc(0.5), "end": inc(1.0)},
                     id="any_open_closed"),
        pytest.param(lambda: R.at_least(0.5), {"start": inc(0.5), "end": UNB},
                     id="any_at_least_float"),
        pytest.param(lambda: R.at_least(bd=2), {"start": inc(2), "end": UNB},
                     id="any_at_least_keyword"),
        pytest.param(lambda: R.greater_than(-3), {"start": exc(-3.0), "end": UNB},
                     id="any_greater_than_negative"),
        pytest.param(lambda: R.at_most(7), {"start": UNB, "end": inc(7)}, id="any_at_most"),
        pytest.param(lambda: R.less_than(2**64), {"start": UNB, "end": exc(2.0 ** 64)},
                     id="any_less_than_huge"),
        pytest.param(lambda: V.closed(1, 5), {"start": inc(1.0), "end": inc(5.0)},
                     id="value_closed"),
        pytest.param(lambda: V.open(-1, 1), {"start": exc(-1.0), "end": exc(1.0)},
                     id="value_open"),
        pytest.param(lambda: V.at_least(arg=0), {"start": inc(0.0), "end": UNB},
                     id="value_at_least_keyword"),
        pytest.param(lambda: V.greater_than(0.5), {"start": exc(0.5), "end": UNB},
                     id="value_greater_than"),
        pytest.param(lambda: V.at_most(bd=3), {"start": UNB, "end": inc(3.0)},
                     id="value_at_most_keyword"),
        pytest.param(lambda: V.less_than(-2), {"start": UNB, "end": exc(-2.0)},
                     id="value_less_than"),
        pytest.param(lambda: S.closed(5, 1), {"start": inc(5), "end": inc(1)},
                     id="size_reversed_unchecked"),
        pytest.param(lambda: S.closed_open(2, 10), {"start": inc(2), "end": exc(10)},
                     id="size_closed_open"),
        pytest.param(lambda: S.open_closed(0, 2**64 - 1), {"start": exc(0), "end": inc(2**64 - 1)},
                     id="size_open_closed_max"),
        pytest.param(lambda: S.at_least(1), {"start": inc(1), "end": UNB}, id="size_at_least"),
        pytest.param(lambda: S.greater_than(arg=1), {"start": exc(1), "end": UNB},
                     id="size_greater_than_keyword"),
        pytest.param(lambda: S.less_than(4), {"start": UNB, "end": exc(4)}, id="size_less_than"),
    ],
)
def test_functions(call, expected):
    got = call()
    assert got == expected
    # sizes are ints, values floats; the order of the keys is start, end
    assert list(got) == ["start", "end"]
    for bound, want in zip(got.values(), expected.values()):
        if isinstance(want, dict):
            assert type(next(iter(bound.values()))) is type(next(iter(want.values())))


@pytest.mark.parametrize("module, one_sided", [(R, "bd"), (V, "arg"), (S, "arg")],
                         ids=["range", "value", "size"])
def test_registration_and_signatures(module, one_sided):
    names = [n for n in module.__all__ if n not in ("value", "size")]
    assert names == NAMES
    if module is R:
        assert module.__all__[-2:] == ["value", "size"]
    params = {"at_least": one_sided, "greater_than": one_sided,
              "at_most": "bd", "less_than": "bd"}
    for name in NAMES:
        fn = getattr(module, name)
        sig = f"({params[name]})" if name in params else "(lb, ub)"
        assert str(inspect.signature(fn)) == sig
        assert fn.__module__ is None


def test_docstrings(katex):
    assert R.at_least.__doc__ == (
        "`at_least(lb)` returns a closed interval $[\\mathtt{lb}, \\infty)$; that is, "
        "$x \\in \\mathtt{at\\_least(lb)} \\iff x \\geq \\mathtt{lb}$.")
    assert R.closed_open.__doc__.endswith(
        "For size range, it is same as the python's standard `range(lb, ub)` function.")
    assert S.less_than.__doc__.endswith(
        "For size range, it is same as the python's standard `range(ub)` function.")
    for name in NAMES:
        doc = getattr(R, name).__doc__
        assert getattr(V, name).__doc__ == doc == getattr(S, name).__doc__
        for math in re.findall(r"\$([^$]+)\$", doc):
            katex.check(math)


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda: V.closed("a", 1), TypeError, "argument 'lb': must be real number, not str"),
        (lambda: V.at_least(None), TypeError,
         "argument 'arg': must be real number, not NoneType"),
        (lambda: S.closed(1, 2.5), TypeError,
         "argument 'ub': 'float' object cannot be interpreted as an integer"),
        (lambda: S.closed(-1, 2), OverflowError, "can't convert negative int to unsigned"),
        (lambda: S.at_most(2**64), OverflowError, None),
        (lambda: R.closed(1, "x"), TypeError,
         "argument 'ub': failed to extract enum PyIntOrFloat ('Int | Float')"),
        (lambda: R.closed(1), TypeError, None),
        (lambda: R.at_least(lb=1), TypeError, None),
    ],
    ids=["value_str", "value_none", "size_float", "size_negative", "size_too_big",
         "any_str", "missing_argument", "wrong_keyword"],
)
def test_function_argument_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    if message is not None:
        assert str(info.value).split("\n")[0] == message
    if exc is TypeError and message and message.startswith("argument"):
        assert isinstance(info.value.__cause__, TypeError)


# ---- reading ranges --------------------------------------------------------
# A range is read when it steers a generation; two forms of one interval give
# the same data under the same seed.

@pytest.fixture
def problem():
    x = qn.Placeholder("x", shape=[None])
    p = qn.Problem("p")
    p += x[0]
    return p


def draw(problem, **hint):
    return problem.generate_random_dataset(options={"x": hint}, seed=7)["x"]


@pytest.mark.parametrize(
    "form, same_as",
    [
        (3, S.closed(3, 3)),
        (np.uint8(3), S.closed(3, 3)),
        (range(1, 6), S.closed_open(1, 6)),
        ((2, 10), S.closed_open(2, 10)),
        ((None, 4), S.less_than(4)),
        (({"Excluded": 1}, {"Included": 4}), S.open_closed(1, 4)),
        (({"Unbounded": None}, {"Excluded": 4}), S.less_than(4)),
        ({"note": 1, "end": {"Excluded": 5}, "start": {"Included": 2}}, S.closed_open(2, 5)),
        (R.closed(2.0, 4.0), S.closed(2, 4)),
    ],
    ids=["int", "numpy_int", "range", "pair", "pair_none", "bound_pair",
         "bound_pair_unbounded", "dict_extra_key", "whole_floats"],
)
def test_size_forms(problem, form, same_as):
    got = draw(problem, size=form)
    want = draw(problem, size=same_as)
    np.testing.assert_array_equal(got, want)


def test_constant_size(problem):
    assert draw(problem, size=3).shape == (3,)


@pytest.mark.parametrize(
    "form, same_as",
    [
        (3, V.closed(3, 3)),
        (3.5, V.closed(3.5, 3.5)),
        (-2, V.closed(-2, -2)),
        (range(10, 20), V.closed_open(10, 20)),
        ((1.2, 4), V.closed_open(1.2, 4)),
        ((None, 0.5), V.less_than(0.5)),
        (None, V.closed(-1, 1)),
        (({"Excluded": 1}, {"Excluded": 2.5}), V.open(1, 2.5)),
        ({"start": {"Included": -1}, "end": "Unbounded"}, V.at_least(-1.0)),
        (R.closed(1, 5), V.closed(1, 5)),
    ],
    ids=["int", "float", "negative_int", "range", "pair", "pair_none", "none",
         "bound_pair", "dict_int_bound", "size_dict"],
)
def test_value_forms(problem, form, same_as):
    got = draw(problem, size=4, value=form)
    want = draw(problem, size=4, value=same_as)
    np.testing.assert_array_equal(got, want)


def test_constant_value_and_unbounded_unit_interval(problem):
    np.testing.assert_array_equal(draw(problem, size=3, value=7), [7.0, 7.0, 7.0])
    unit = draw(problem, size=50, value={"start": "Unbounded", "end": "Unbounded"})
    assert ((unit >= 0.0) & (unit < 1.0)).all()


SIZE_DICT_MISSING_START = {"end": "Unbounded"}


@pytest.mark.parametrize(
    "hint, exc, message",
    [
        ({"size": 2.5}, TypeError,
         "argument 'options': failed to convert into size range; value of type <class 'float'> given."),
        ({"size": -2}, TypeError,
         "argument 'options': failed to convert into size range; value of type <class 'int'> given."),
        ({"size": (5, "Unbounded")}, TypeError,
         "argument 'options': failed to convert into size range; value of type <class 'tuple'> given."),
        ({"size": range(-1, 3)}, TypeError,
         "argument 'options': failed to convert into size range; value of type <class 'range'> given."),
        ({"size": range(0, 10, 2)}, ValueError,
         "Range must have step 1 and starts from a non-negative number."),
        ({"size": range(5, 2)}, ValueError,
         "Invalid range: PySizeRange { start: Included(5), end: Excluded(2) }"),
        ({"size": S.closed(5, 1)}, ValueError,
         "Invalid range: PySizeRange { start: Included(5), end: Included(1) }"),
        ({"size": {"start": {"Included": -1.0}, "end": "Unbounded"}}, RuntimeError,
         "invalid type: floating point `-1.0`, expected u64"),
        ({"size": {"start": {"Included": -1}, "end": "Unbounded"}}, RuntimeError,
         "invalid value: integer `-1`, expected u64"),
        ({"size": SIZE_DICT_MISSING_START}, RuntimeError, "missing field `start`"),
        ({"size": {"start": {"Inclded": 1}, "end": "Unbounded"}}, RuntimeError,
         "unknown variant `Inclded`, expected one of `Included`, `Excluded`, `Unbounded`"),
        ({"size": {"start": {"Included": 1, "Excluded": 2}, "end": "Unbounded"}}, RuntimeError,
         None),
        ({"value": range(-5, 4)}, TypeError,
         "argument 'options': failed to convert into value range; value of type <class 'range'> given."),
        ({"value": "abc"}, TypeError, None),
        ({"value": ({"Included": -1}, "Unbounded")}, TypeError, None),
        ({"value": (-1, {"Included": 1})}, TypeError, None),
        ({"value": range(0, 4, 2)}, ValueError,
         "Range must have step 1 and starts from a non-negative number."),
        ({"value": V.closed(2, 1)}, ValueError,
         "Invalid range: PyValueRange { start: Included(2.0), end: Included(1.0) }"),
        ({"value": float("nan")}, ValueError,
         "Invalid range: PyValueRange { start: Included(NaN), end: Included(NaN) }"),
        ({"value": {"start": "Unbounded"}}, TypeError,
         "argument 'options': failed to convert into value range: missing field `end`"),
        ({"size": 2.5, "value": "abc"}, TypeError,
         "argument 'options': failed to convert into size range; value of type <class 'float'> given."),
        ([1], TypeError,
         "argument 'options': Unsupported type for instance data hint: <class 'list'>"),
    ],
    ids=["size_float", "size_negative", "size_pair_mixed", "size_negative_range",
         "size_step", "size_reversed_range", "size_reversed_closed", "size_dict_float",
         "size_dict_negative", "size_dict_missing", "size_dict_misspelt", "size_dict_two_keys",
         "value_negative_range", "value_str", "value_pair_bare_unbounded",
         "value_pair_mixed", "value_step", "value_reversed", "value_nan", "value_dict_missing",
         "size_error_first", "hint_not_dict"],
)
def test_refusals(problem, hint, exc, message):
    with pytest.raises(exc) as info:
        problem.generate_random_dataset(options={"x": hint}, seed=0)
    if message is not None:
        assert str(info.value) == message


@pytest.mark.parametrize(
    "hint",
    [{"size": range(3, 3)}, {"size": S.closed(3, 2)}, {"value": V.open(2.0, 2.0)},
     {"value": (2.0, 2.0)}],
    ids=["size_range_3_3", "size_closed_3_2", "value_open_equal", "value_pair_equal"],
)
def test_empty_ranges_fail_at_the_draw(problem, hint):
    with pytest.raises(ValueError, match="^cannot sample empty range$"):
        problem.generate_random_dataset(options={"x": hint}, seed=0)
