"""The records of quennic.experimental: time records, evaluations and
violations, sparse variable values and their kinds, with the info values and
index-tuple maps they hold."""

import inspect
import math

import numpy as np
import pytest

import quennic as qn
from quennic import experimental as ex
from helpers import run_under_address_space_limit

NAN = float("nan")


def _cause_chain(exc):
    out = []
    while exc is not None:
        out.append((type(exc), str(exc)))
        exc = exc.__cause__
    return out


# ---- classes ---------------------------------------------------------------


def test_submodule_lists_its_classes_in_order():
    assert ex.__all__ == [
        "Violation", "EvaluationResult", "VarType", "SparseVarValues", "SolvingTime",
        "SystemTime", "MeasuringTime", "Sample", "SampleSet", "from_old_sampleset",
    ]
    for name in ex.__all__[:9]:
        assert getattr(ex, name).__module__ == "quennic.experimental"


@pytest.mark.parametrize("cls", [ex.SolvingTime, ex.SystemTime, ex.MeasuringTime,
                                 ex.Violation, ex.EvaluationResult, ex.SparseVarValues,
                                 ex.VarType, ex.Sample, ex.SampleSet])
def test_classes_are_final(cls):
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


# ---- time records ----------------------------------------------------------


def test_solving_time_defaults_text_and_total():
    t = ex.SolvingTime()
    assert str(t) == repr(t) == (
        "SolvingTime(compiling_time=0, transpiling_time=0, preprocess_time=0, "
        "solving_time=0, decoding_time=0, postprocess_time=0)")
    assert t.total() == 0.0
    assert ex.SolvingTime(1, 2, 3, 4, 5, 6).total() == 21.0
    assert ex.SolvingTime(solving_time=True).solving_time == 1.0
    with pytest.raises(AttributeError):
        t.compiling_time = 1.0


def test_solving_time_sums_left_to_right():
    # (1e16 + 1) + 1 loses both ones; 1e16 + (1 + 1) would keep them.
    assert ex.SolvingTime(1e16, 1.0, 1.0).total() == 1e16


def test_system_time_absent_fields():
    t = ex.SystemTime(posting_time=None, fetching_result_time=1.5)
    assert t.posting_time is None and t.fetching_result_time == 1.5
    assert str(ex.SystemTime()) == (
        "SystemTime(posting_time=None, request_queuing_time=None, fetching_problem_time=None, "
        "fetching_result_time=None, deserialize_time=None)")


def test_measuring_time_total_views_and_text():
    m = ex.MeasuringTime(system_time=ex.SystemTime(fetching_result_time=1.5))
    assert m.total() == 1.5
    assert ex.MeasuringTime().total() == 0.0
    assert math.isnan(ex.MeasuringTime(ex.SolvingTime(decoding_time=NAN)).total())
    a, b = m.view_solving_time(), m.view_solving_time()
    assert a is not b and a != b and a.compiling_time == b.compiling_time == 0.0
    assert m.view_system_time().fetching_result_time == 1.5
    assert str(ex.MeasuringTime(None, None)) == (
        "MeasuringTime(solving_time=" + str(ex.SolvingTime()) + ", system_time="
        + str(ex.SystemTime()) + ")")
    with pytest.raises(AttributeError):
        m.solving_time


@pytest.mark.parametrize("make, message", [
    (lambda: ex.SolvingTime(compiling_time=None),
     "argument 'compiling_time': must be real number, not NoneType"),
    (lambda: ex.SystemTime(deserialize_time="1"),
     "argument 'deserialize_time': must be real number, not str"),
    (lambda: ex.MeasuringTime(solving_time=1.0),
     "argument 'solving_time': 'float' object cannot be converted to 'SolvingTime'"),
    (lambda: ex.MeasuringTime(system_time=ex.SolvingTime()),
     "argument 'system_time': 'SolvingTime' object cannot be converted to 'SystemTime'"),
])
def test_time_record_argument_errors(make, message):
    with pytest.raises(TypeError) as info:
        make()
    assert str(info.value) == message


def test_time_record_overflow_passes_unchanged():
    with pytest.raises(OverflowError):
        ex.SolvingTime(2 ** 2000)


@pytest.mark.parametrize("value, text", [
    (1e-7, "0.0000001"), (1e21, "1" + "0" * 21), (1e300, "1" + "0" * 300), (-0.0, "-0"), (NAN, "NaN"),
    (float("inf"), "inf"), (float("-inf"), "-inf"), (2.5, "2.5"), (0.1, "0.1"),
])
def test_float_text(value, text):
    assert str(ex.SolvingTime(value)).startswith(f"SolvingTime(compiling_time={text}, ")
    assert str(ex.EvaluationResult(value)).startswith(f"EvaluationResult(objective={text}, ")


# ---- Violation and EvaluationResult ------------------------------------------


def test_violation_text_forms_sort_keys():
    v = ex.Violation("c1", 0.5, {(1, 2): 0.0, (0,): 0.5, (): 2.0})
    assert str(v) == 'Violation(name="c1", total_violation=0.5, ... )'
    assert repr(v) == (
        'Violation(name="c1", total_violation=0.5, expr_values={(): 2, (0,): 0.5, (1, 2): 0})')
    keys = ex.Violation("c", 0, {(2,): 1, (1, 5): 1, (): 1, (1,): 1})
    assert repr(keys).endswith("expr_values={(): 1, (1,): 1, (1, 5): 1, (2,): 1})")
    assert repr(ex.Violation('a"b', 0, {})) == 'Violation(name="a"b", total_violation=0, expr_values={})'


def test_evaluation_text_forms():
    assert str(ex.EvaluationResult()) == repr(ex.EvaluationResult()) == (
        "EvaluationResult(objective=0, constraints={}, penalties={})")
    e = ex.EvaluationResult(1.5, {"b": ex.Violation("b", 0.0, {}),
                                  "a": ex.Violation("a", 1.0, {(0,): 1.0})})
    assert str(e) == (
        'EvaluationResult(objective=1.5, constraints={a: Violation(name="a", total_violation=1, '
        '... ), b: Violation(name="b", total_violation=0, ... )}, penalties={})')
    assert repr(e) == (
        'EvaluationResult(objective=1.5, constraints={a: Violation(name="a", total_violation=1, '
        'expr_values={(0,): 1}), b: Violation(name="b", total_violation=0, expr_values={})}, '
        'penalties={})')
    names = ex.EvaluationResult(constraints={k: ex.Violation("y", 1.0, {})
                                             for k in ["a2", "B", "a", "a10"]})
    assert [part.split(":")[0] for part in str(names).split("{")[1].split(", ")
            if ":" in part] == ["B", "a", "a10", "a2"]
    assert str(ex.EvaluationResult(constraints={"x": ex.Violation("y", 1, {})})) == (
        'EvaluationResult(objective=0, constraints={x: Violation(name="y", total_violation=1, '
        '... )}, penalties={})')


def test_evaluation_attributes_are_fresh_copies():
    v = ex.Violation("c", 0.5, {(0,): 1})
    e = ex.EvaluationResult(True, {"c": v}, penalties={"p": v})
    assert e.objective == 1.0 and isinstance(e.objective, float)
    got = e.constraints
    assert got["c"] is not v and e.constraints is not got
    assert got["c"].expr_values == {(0,): 1.0}
    got["d"] = v
    assert list(e.constraints) == ["c"] and list(e.penalties) == ["p"]
    assert ex.EvaluationResult() != ex.EvaluationResult()  # identity


@pytest.mark.parametrize("make, message", [
    (lambda: ex.EvaluationResult("x"), "argument 'objective': must be real number, not str"),
    (lambda: ex.EvaluationResult(None), "argument 'objective': must be real number, not NoneType"),
    (lambda: ex.EvaluationResult(constraints=[]),
     "argument 'constraints': 'list' object cannot be converted to 'PyDict'"),
    (lambda: ex.EvaluationResult(constraints=None),
     "argument 'constraints': 'NoneType' object cannot be converted to 'PyDict'"),
    (lambda: ex.EvaluationResult(constraints={1: ex.Violation("a", 0, {})}),
     "argument 'constraints': 'int' object cannot be converted to 'PyString'"),
    (lambda: ex.EvaluationResult(penalties={"a": {}}),
     "argument 'penalties': 'dict' object cannot be converted to 'Violation'"),
    (lambda: ex.Violation(1, 0, {}), "argument 'name': 'int' object cannot be converted to 'PyString'"),
])
def test_evaluation_argument_errors(make, message):
    with pytest.raises(TypeError) as info:
        make()
    assert str(info.value) == message


@pytest.mark.parametrize("values, chain", [
    ([], [(TypeError, "argument 'expr_values': failed to extract field TupleMap.0"),
          (TypeError, "'list' object cannot be converted to 'PyDict'")]),
    ({3: 1.0}, [(TypeError, "argument 'expr_values': failed to extract field TupleMap.0"),
                (TypeError, "failed to extract field TupleKey.0"),
                (TypeError, "'int' object cannot be converted to 'Sequence'")]),
    ({(-1,): 1.0}, [(TypeError, "argument 'expr_values': failed to extract field TupleMap.0"),
                    (TypeError, "failed to extract field TupleKey.0"),
                    (OverflowError, "can't convert negative int to unsigned")]),
    ({(0, 2**63): 1.0}, [(TypeError, "argument 'expr_values': failed to extract field TupleMap.0"),
                         (TypeError, "failed to extract field TupleKey.0"),
                         (OverflowError,
                          "index 9223372036854775808 is too large (at most 2**63 - 1)")]),
    ({(0,): "x"}, [(TypeError, "argument 'expr_values': failed to extract field TupleMap.0"),
                   (TypeError, "must be real number, not str")]),
])
def test_tuple_map_errors_chain_their_causes(values, chain):
    with pytest.raises(TypeError) as info:
        ex.Violation("c", 0.0, values)
    assert _cause_chain(info.value) == chain


def _legacy_set():
    return qn.SampleSet(qn.Record({}, []), qn.Evaluation(), qn.MeasuringTime())


# Failing arguments of both families of sample sets.
ARGUMENT_ERRORS = {
    "violation-list": lambda: ex.Violation("c", 0.0, []),
    "violation-key": lambda: ex.Violation("c", 0.0, {3: 1.0}),
    "violation-value": lambda: ex.Violation("c", 0.0, {(0,): "x"}),
    "var-values-key": lambda: ex.SparseVarValues("x", {(0, "a"): 1.0}, (1, 1)),
    "var-values-shape": lambda: ex.SparseVarValues("x", {}, "ab"),
    "from-array": lambda: ex.SparseVarValues.from_array("x", [1.0]),
    "evaluation": lambda: ex.EvaluationResult(constraints={"c": 1}),
    "sample-var-values": lambda: ex.Sample(var_values={"x": 1}),
    "sample-run-info": lambda: ex.Sample(run_info={"k": {1, 2}}),
    "dense-arrays": lambda: ex.Sample.from_dense_arrays({"x": np.array([1])}),
    "set-from-array": lambda: ex.SampleSet.from_array([{"x": 1}]),
    "set-data": lambda: ex.SampleSet(data=[1]),
    "set-concat": lambda: ex.SampleSet.concat([1]),
    "measuring-time": lambda: ex.MeasuringTime(solving_time=1.0),
    "epsilon": lambda: ex.SampleSet().feasibles("x"),
    "record": lambda: qn.Record({"x": 1}, []),
    "record-counts": lambda: qn.Record({}, [1.5]),
    "evaluation-legacy": lambda: qn.Evaluation(constraint_violations={"c": ["x"]}),
    "legacy-set": lambda: qn.SampleSet(qn.Record({}, []), 1, qn.MeasuringTime()),
    "concatenate": lambda: qn.concatenate([_legacy_set(), 1]),
    "tolerance": lambda: _legacy_set().feasible(rtol="x"),
    "legacy-time": lambda: qn.MeasuringTime(solve=1.0),
    "legacy-json": lambda: qn.Record.from_json(b"{}"),
}


@pytest.mark.parametrize("call", ARGUMENT_ERRORS.values(), ids=ARGUMENT_ERRORS.keys())
def test_argument_errors_do_not_repeat_a_level(call):
    with pytest.raises(TypeError) as info:
        call()
    chain = _cause_chain(info.value)
    assert chain[0][1].startswith("argument '")
    texts = [text.split("': ", 1)[1] if text.startswith("argument '") else text
             for _, text in chain]
    # Only the conversion error itself, at the end of the chain, restates the
    # level above it; no wrapper is repeated on the way.
    assert all(a != b for a, b in zip(texts, texts[1:-1])), chain


def test_tuple_map_conversion():
    v = ex.Violation("c", 0.0, {(0, 1): 2, (): 1, (np.int64(3), True): 0.5, (0, 1.0 * 0 + 1): 4})
    assert v.expr_values == {(0, 1): 4.0, (): 1.0, (3, 1): 0.5}


# ---- SparseVarValues and VarType ---------------------------------------------


def test_var_type_members():
    assert ex.VarType.INTEGER == ex.VarType.INTEGER
    assert ex.VarType.INTEGER != ex.VarType.BINARY
    assert [int(t) for t in (ex.VarType.CONTINUOUS, ex.VarType.INTEGER, ex.VarType.BINARY)] == [0, 1, 2]
    assert repr(ex.VarType.CONTINUOUS) == str(ex.VarType.CONTINUOUS) == "VarType.CONTINUOUS"
    assert ex.VarType.CONTINUOUS != 0 and not (ex.VarType.BINARY == 2)
    assert ex.VarType.__doc__ is None
    with pytest.raises(TypeError):
        ex.VarType.BINARY < ex.VarType.INTEGER
    with pytest.raises(TypeError):
        hash(ex.VarType.BINARY)
    with pytest.raises(TypeError, match="No constructor defined for VarType"):
        ex.VarType()


def test_from_array_keeps_nonzero_entries():
    v = ex.SparseVarValues.from_array("x", np.array([[0.0, 1.0, 2.0], [1.0, 0.0, 0.0]]))
    assert v.values == {(0, 1): 1.0, (0, 2): 2.0, (1, 0): 1.0}
    assert v.shape == (2, 3) and v.var_type == ex.VarType.CONTINUOUS and v.name == "x"
    odd = ex.SparseVarValues.from_array("y", np.array([-0.0, NAN, np.inf, 0.0]), ex.VarType.INTEGER)
    assert list(odd.values) == [(1,), (2,)] and odd.values[(2,)] == np.inf
    assert odd.var_type == ex.VarType.INTEGER
    zeros = ex.SparseVarValues.from_array("z", np.zeros((2, 0, 3)))
    assert zeros.values == {} and zeros.shape == (2, 0, 3)
    scalar = ex.SparseVarValues.from_array("s", np.array(3.0))
    assert scalar.values == {(): 3.0} and scalar.shape == ()
    dense = scalar.to_dense()
    assert dense.shape == () and dense.dtype == np.float64 and float(dense) == 3.0


@pytest.mark.parametrize("array", [
    np.array([[1.0, 0.0], [2.0, 3.0]]).T,  # column-major
    np.arange(12, dtype=np.float64).reshape(3, 4)[::2, ::-1],  # strided
    np.array([0.0, 1.5, 0.0, -2.0]),
])
def test_from_array_and_to_dense_round_trip(array):
    v = ex.SparseVarValues.from_array("x", array)
    np.testing.assert_array_equal(v.to_dense(), array)


@pytest.mark.parametrize("array", [np.array([1, 2]), [1.0, 2.0], np.array([True]), 1.0,
                                   np.array([1.0], dtype=">f8")])
def test_from_array_refuses_other_than_float64_arrays(array):
    with pytest.raises(TypeError, match="^argument 'array': "):
        ex.SparseVarValues.from_array("x", array)


def test_var_type_none_is_refused():
    with pytest.raises(TypeError, match="argument 'var_type': 'NoneType' object cannot be "
                                        "converted to 'VarType'"):
        ex.SparseVarValues("x", {}, (), None)
    with pytest.raises(TypeError, match="argument 'var_type'"):
        ex.SparseVarValues.from_array("x", np.zeros(1), None)


def test_sparse_var_values_text_and_attributes():
    v = ex.SparseVarValues("x", {(1, 0): 2.5, (0, 1): 1.0}, [2, 3], ex.VarType.BINARY)
    assert str(v) == repr(v) == (
        'SparseVarValues(name="x", values={(0, 1): 1, (1, 0): 2.5}, shape=(2, 3), '
        "var_type=VarType.BINARY)")
    assert str(ex.SparseVarValues("s", {(): 1e-8}, ())) == (
        'SparseVarValues(name="s", values={(): 0.00000001}, shape=(), var_type=VarType.CONTINUOUS)')
    assert str(ex.SparseVarValues("v", {}, (4,))).endswith("values={}, shape=(4,), var_type=VarType.CONTINUOUS)")
    got = v.values
    got[(9, 9)] = 1.0
    assert (9, 9) not in v.values
    assert v != ex.SparseVarValues("x", {(1, 0): 2.5, (0, 1): 1.0}, [2, 3], ex.VarType.BINARY)


@pytest.mark.parametrize("key, shape", [((3,), (2,)), ((0,), (2, 2)), ((0, 0), (2,)), ((), (1,))])
def test_to_dense_refuses_keys_outside_the_shape(key, shape):
    v = ex.SparseVarValues("x", {key: 1.0}, shape)
    with pytest.raises(IndexError) as info:
        v.to_dense()
    assert str(info.value) == (
        f"Failed to index dense array by sparse index TupleKey({list(key)}). This is likely due "
        f"to a shape mismatch. Array shape was: {list(shape)}")


def test_to_dense_of_huge_shapes_fails_orderly():
    with pytest.raises((MemoryError, ValueError)):
        ex.SparseVarValues("x", {}, (2 ** 40, 2 ** 40)).to_dense()
    with pytest.raises((MemoryError, ValueError)):
        ex.SparseVarValues("x", {}, (2 ** 62, 4, 4)).to_dense()
    with pytest.raises((MemoryError, ValueError)):
        ex.SparseVarValues("x", {}, (1,) * 65).to_dense()


def test_to_dense_writes_only_the_entries():
    # A large, mostly empty array costs only the pages written.
    v = ex.SparseVarValues("x", {(10 ** 8 - 1,): 5.0}, (10 ** 8,))
    dense = v.to_dense()
    assert dense[-1] == 5.0 and dense[0] == 0.0 and dense.dtype == np.float64


@pytest.mark.parametrize("shape, error", [
    ([-1], OverflowError), ("ab", TypeError), ([1.5], TypeError), (3, TypeError),
])
def test_shape_argument_errors(shape, error):
    with pytest.raises(error):
        ex.SparseVarValues("x", {}, shape)


# ---- info values --------------------------------------------------------------


@pytest.mark.parametrize("value, back", [
    (None, None), ("", ""), (True, 1), (2 ** 63 - 1, 2 ** 63 - 1),
    (2 ** 63, 9223372036854775808.0), (np.int32(5), 5), (np.float32(0.5), 0.5),
    ((1, "a"), [1, "a"]), (b"ab", [97, 98]), (range(3), [0, 1, 2]),
    ({"a": [1, None, "x"]}, {"a": [1, None, "x"]}), (np.array([[1.0], [2.0]]), [[1.0], [2.0]]),
])
def test_info_values_from_python(value, back):
    got = ex.SampleSet(set_info={"k": value}).set_info["k"]
    assert got == back and type(got) is type(back)


@pytest.mark.parametrize("value, message", [
    (2 ** 2000, "Unsupported type: int"), ({1: 2}, "Unsupported type: dict"),
    ({1, 2}, "Unsupported type: set"), ([1, object()], "Unsupported type: list"),
    ({"a": {"b": {3}}}, "Unsupported type: dict"),
])
def test_info_value_errors_name_the_outer_type(value, message):
    with pytest.raises(TypeError) as info:
        ex.SampleSet(set_info={"k": value})
    assert str(info.value) == "argument 'set_info': " + message


@pytest.mark.parametrize("info, message", [
    ([], "'list' object cannot be converted to 'PyDict'"),
    ({1: 1}, "'int' object cannot be converted to 'PyString'"),
])
def test_info_map_errors(info, message):
    with pytest.raises(TypeError) as error:
        ex.SampleSet(run_info=info)
    assert str(error.value) == "argument 'run_info': " + message


class OutOfMemory(MemoryError):
    """An allocation that fails inside a value's own methods."""


class ItemsOutOfMemory:
    def __len__(self):
        return 1

    def __getitem__(self, i):
        raise OutOfMemory


class IndexOutOfMemory:
    def __index__(self):
        raise OutOfMemory


class FloatOutOfMemory:
    def __float__(self):
        raise OutOfMemory


@pytest.mark.parametrize("value", [
    ItemsOutOfMemory(), IndexOutOfMemory(), FloatOutOfMemory(), [1, ItemsOutOfMemory()],
    {"a": [IndexOutOfMemory()]},
], ids=["items", "index", "float", "in a list", "in a dict"])
def test_info_values_pass_the_memory_errors_of_their_methods(value):
    with pytest.raises(OutOfMemory):
        ex.SampleSet(set_info={"k": value})


def test_info_values_that_cannot_be_held_raise_memory_error():
    # The list of n items (8n bytes) fits in the room; the tuple of its items
    # that the conversion makes beside it does not.
    n = 8_000_000
    script = f"""
info = {{"big": [0] * {n}}}
for name in ("set_info", "run_info"):
    try:
        qn.experimental.SampleSet(**{{name: info}})
    except MemoryError as e:
        print(name, e)
"""
    message = "cannot allocate the memory this call needs: more than the memory available holds"
    assert run_under_address_space_limit(script, 12 * n) == [
        "set_info " + message, "run_info " + message]


def test_info_value_nesting_is_bounded():
    deep = []
    for _ in range(5000):
        deep = [deep]
    with pytest.raises(RecursionError):
        ex.SampleSet(set_info={"deep": deep})
    ok = []
    for _ in range(500):
        ok = [ok]
    assert len(str(ex.SampleSet(set_info={"ok": ok}))) > 1000


@pytest.mark.parametrize("value, text", [
    (3.0, "3"), (-0.0, "-0"), ([], "[]"), ({}, "{}"), ("", '""'), (None, "null"), (-12, "-12"),
    ({"a": [1, None, "x"]}, '{"a": [1, null, "x"]}'), ('q"q', '"q"q"'),
])
def test_info_value_text(value, text):
    assert f'set_info={{"k": {text}}}' in str(ex.SampleSet(set_info={"k": value}))


def test_info_values_compare_by_kind_and_value():
    def same(a, b):
        return ex.SampleSet(set_id="s", set_info={"k": a}) == ex.SampleSet(set_id="s", set_info={"k": b})

    assert same(1, 1) and same([1, "a"], (1, "a")) and same(0.0, -0.0)
    assert not same(1, 1.0) and not same(NAN, NAN) and not same({"a": 1}, {"a": 1, "b": 1})


def test_signatures():
    assert str(inspect.signature(ex.EvaluationResult)) == (
        "(objective=0.0, constraints=Ellipsis, penalties=Ellipsis)")
    assert str(inspect.signature(ex.SparseVarValues.from_array)) == (
        "(name, array, var_type=Ellipsis)")
    assert ex.SparseVarValues.__doc__ in ("", None) and ex.Violation.__doc__ in ("", None)
