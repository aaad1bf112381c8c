"""from_old_sampleset: legacy sample sets of the top module in the current
form of quennic.experimental."""

import re

import numpy as np
import pytest

import quennic as qn
from quennic import experimental as ex
from helpers import run_under_address_space_limit

UUID4 = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")


def legacy(solution, counts, metadata=None, **evaluation):
    return qn.SampleSet(qn.Record(solution, counts), qn.Evaluation(**evaluation),
                        qn.MeasuringTime(), metadata)


def dense_set(**changes):
    args = dict(solution={"x": [np.array([[0.0, 1.0], [2.0, 0.0]])]}, counts=[3],
                objective=[5.0], constraint_values=[{}])
    args.update(changes)
    return legacy(**args)


def test_dense_sample():
    s = ex.from_old_sampleset(dense_set())
    assert len(s) == 1 and UUID4.match(s.set_id) and s.set_info == {} and s.run_info == {}
    assert s.run_times == {} and str(s.measuring_time) == str(ex.MeasuringTime())
    (one,) = s
    assert one.num_occurrences == 3 and UUID4.match(one.run_id) and one.run_info == {}
    x = one.var_values["x"]
    assert (x.values, x.shape, x.var_type) == ({(0, 1): 1.0, (1, 0): 2.0}, (2, 2), ex.VarType.CONTINUOUS)
    assert one.eval.objective == 5.0 and one.eval.constraints == {} and one.eval.penalties == {}


def test_sparse_samples_keep_explicit_zeros():
    s = ex.from_old_sampleset(legacy(
        {"x": [(([0, 1], [1, 0]), [1.0, 0.0], (2, 2)), (([1], [1]), [4.0], (2, 2))],
         "s": [((), [], ())] * 2, "t": [((), [2.5], ())] * 2, "none": []},
        [1, 2], objective=[1.0, 2.0], constraint_values=[{}, {}]))
    a, b = s
    assert a.var_values["x"].values == {(0, 1): 1.0, (1, 0): 0.0}
    assert a.var_values["s"].values == {(): 0.0} and a.var_values["t"].values == {(): 2.5}
    # A variable without entries is one the samples lack.
    assert b.var_values["x"].values == {(1, 1): 4.0} and sorted(b.var_values) == ["s", "t", "x"]
    assert (a.num_occurrences, b.num_occurrences) == (1, 2) and a.run_id != b.run_id


def test_constraints_and_penalties():
    s = ex.from_old_sampleset(dense_set(
        solution={}, counts=[1, 1], objective=[0.0, 1.0],
        constraint_violations={"c": [0.5, 0.0]}, constraint_forall={"c": [[0], [1], [1]]},
        constraint_values=[{"c": [1.0, 2.0, 3.0]}, {"c": [4.0]}], penalty={"p": [0.25, 0.0]}))
    a, b = s
    c = a.eval.constraints["c"]
    assert (c.name, c.total_violation, c.expr_values) == ("c", 0.5, {(0,): 1.0, (1,): 3.0})
    assert b.eval.constraints["c"].expr_values == {(0,): 4.0}
    p = a.eval.penalties["p"]
    assert (p.name, p.total_violation, p.expr_values) == ("p", 0.25, {})
    assert [x.run_id for x in s.feasibles()] == [b.run_id]


def test_a_current_set_comes_back_as_a_copy():
    current = ex.SampleSet([ex.Sample(run_id="r")], set_info={"a": 1})
    back = ex.from_old_sampleset(current)
    assert back == current and back is not current and back.set_id == current.set_id
    assert ex.from_old_sampleset(sampleset=current) == current


def test_metadata_becomes_set_info():
    assert ex.from_old_sampleset(dense_set(metadata={"a": 1, "b": "x"})).set_info == {"a": 1, "b": "x"}
    assert ex.from_old_sampleset(dense_set(metadata=None)).set_info == {}


def test_metadata_that_cannot_be_held_raises_memory_error():
    # The conversion makes the metadata's list of n items (8n bytes) again,
    # then a tuple of its items beside it, which the room does not hold.
    n = 8_000_000
    setup = ("old = qn.SampleSet(qn.Record({}, []), qn.Evaluation(), qn.MeasuringTime(), "
             f'{{"big": [0] * {n}, "small": 1}})')
    script = """
try:
    print(sorted(qn.experimental.from_old_sampleset(old).set_info))
except MemoryError as e:
    print(e)
"""
    assert run_under_address_space_limit(script, 12 * n, setup) == [
        "cannot allocate the memory this call needs: more than the memory available holds"]


def test_fresh_ids_per_call():
    old = dense_set()
    a, b = ex.from_old_sampleset(old), ex.from_old_sampleset(old)
    assert a.set_id != b.set_id and a[0].run_id != b[0].run_id


def test_empty_legacy_set():
    assert len(ex.from_old_sampleset(legacy({}, []))) == 0


@pytest.mark.parametrize("changes, error, message", [
    # Samples without an evaluation are refused, not dropped.
    ({"objective": [], "constraint_values": []}, ValueError,
     "holds 1 samples but no evaluation"),
    ({"solution": {"x": [np.ones(2), np.zeros(2)]}, "constraint_values": [{}, {}]}, ValueError,
     "holds 2 samples but objective values for only 1"),
    ({"counts": [1, 2]}, ValueError, "holds 2 samples but objective values for only 1"),
    # Evaluation entries count as samples too, as when sets are joined or
    # filtered.
    ({"counts": [1], "constraint_violations": {"c": [0.0, 1.0]}, "constraint_forall": {"c": [[0]]},
      "constraint_values": [{"c": [1.0]}, {"c": [2.0]}], "penalty": {"p": [0.0, 1.0]}}, ValueError,
     "the legacy sample set holds 2 samples but objective values for only 1: they cannot be "
     "converted without objective values"),
    ({"penalty": {"p": [0.0, 1.0]}}, ValueError,
     "holds 2 samples but objective values for only 1"),
    ({"constraint_values": [{}, {}]}, ValueError,
     "holds 2 samples but objective values for only 1"),
    ({"energy": [0.0, 1.0, 2.0]}, ValueError, "holds 3 samples but objective values for only 1"),
    # So are samples that would lose a variable.
    ({"solution": {"x": [np.ones(2)] * 3, "y": [np.ones(2)] * 2}, "counts": [1] * 3,
      "objective": [0.0] * 3, "constraint_values": [{}] * 3}, ValueError,
     "the legacy sample set holds 3 samples but solutions of the variable `y` for only 2: they "
     "cannot be converted without solutions of `y`"),
    ({"solution": {"y": [((), [1.0], ())]}, "counts": [1, 1], "objective": [0.0, 1.0],
      "constraint_values": [{}] * 2}, ValueError,
     "holds 2 samples but solutions of the variable `y` for only 1"),
    ({"counts": []}, ValueError, "occurrence counts have no entry for sample 0"),
    ({"constraint_values": []}, ValueError, "constraint values have no entry for sample 0"),
    ({"constraint_violations": {"c": [0.0]}}, ValueError, "constraint `c` has no forall rows"),
    ({"constraint_violations": {"c": [0.0]}, "constraint_forall": {"c": [[0]]}}, ValueError,
     "constraint `c` has no values in sample 0"),
    ({"constraint_violations": {"c": []}, "constraint_forall": {"c": [[0]]},
      "constraint_values": [{"c": [1.0]}]}, ValueError, "constraint `c` has no value for sample 0"),
    ({"penalty": {"p": []}}, ValueError, "penalty `p` has no value for sample 0"),
    # Values of instances without forall rows are refused, not dropped.
    ({"constraint_violations": {"c": [0.0]}, "constraint_forall": {"c": [[0]]},
      "constraint_values": [{"c": [1.0, 2.0]}]}, ValueError,
     "constraint `c` has 2 values in sample 0 but 1 forall rows"),
    ({"solution": {"x": [(([0, 1],), [1.0, 2.0, 3.0], (4,))]}}, ValueError,
     "variable `x` of sample 0 has 3 values but an axis of 2 indices"),
    ({"counts": [2 ** 63]}, OverflowError, "num_occurrences 9223372036854775808 is too large"),
    # Indices that the dict form could not read back are refused.
    ({"solution": {"x": [(([2 ** 63],), [1.0], (4,))]}}, OverflowError,
     "index 9223372036854775808 is too large"),
    ({"solution": {"x": [(([0],), [1.0], (2 ** 63 + 1,))]}}, OverflowError,
     "shape size 9223372036854775809 is too large"),
    ({"constraint_violations": {"c": [0.0]}, "constraint_forall": {"c": [[2 ** 63]]},
      "constraint_values": [{"c": [1.0]}]}, OverflowError, "index 9223372036854775808 is too large"),
])
def test_inconsistent_legacy_sets_are_refused(changes, error, message):
    with pytest.raises(error, match=re.escape(message)):
        ex.from_old_sampleset(dense_set(**changes))


def test_dense_shapes_beyond_the_dict_form_are_refused():
    # NumPy makes no such shape, but the JSON form of a Record does.
    old = dense_set()
    old.record = qn.Record.from_json(
        '{"solution":{"Dense":{"x":[{"v":1,"dim":[0,9223372036854775808],"data":[]}]}},'
        '"num_occurrences":[1]}')
    with pytest.raises(OverflowError, match=r"^shape size 9223372036854775808 is too large"):
        ex.from_old_sampleset(old)


@pytest.mark.parametrize("obj, name", [({}, "dict"), (None, "NoneType"), (1, "int")])
def test_other_objects_are_refused(obj, name):
    with pytest.raises(TypeError, match=f"^Input type must be SampleSet, but was {name}$"):
        ex.from_old_sampleset(obj)


def test_argument_errors():
    with pytest.raises(TypeError):
        ex.from_old_sampleset()
    with pytest.raises(TypeError):
        ex.from_old_sampleset(dense_set(), sampleset=dense_set())
    assert ex.from_old_sampleset.__module__ is None and ex.from_old_sampleset.__doc__ in ("", None)
