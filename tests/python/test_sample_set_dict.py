"""The dict forms of samples and sample sets: every layout written and read
back, and the exact refusals of malformed dicts."""

import copy

import numpy as np
import pytest

from quennic import experimental as ex

NAN = float("nan")


def full_sample(run_id="r1"):
    x = ex.SparseVarValues("x", {(2,): 1.0}, (3,), ex.VarType.BINARY)
    y = ex.SparseVarValues("y", {(0, 1): -2.5, (1, 0): 1e-9}, (2, 2), ex.VarType.INTEGER)
    s = ex.SparseVarValues("s", {(): 3.0}, ())
    evaluation = ex.EvaluationResult(
        1.5, {"c": ex.Violation("c", 0.5, {(0,): 0.5, (1,): 0.0})},
        {"p": ex.Violation("other", 2.0, {})})
    return ex.Sample(2, run_id, {"n": 1, "f": 0.5, "s": "t", "l": [1, [2.0]], "d": {"a": "b"}},
                     {"x": x, "y": y, "s": s}, evaluation)


def full_set():
    times = ex.MeasuringTime(ex.SolvingTime(1, 2, 3, 4, 5, -0.0),
                             ex.SystemTime(1.5, None, 2.5, None, 0.0))
    return ex.SampleSet([full_sample("r1"), full_sample("r2"), ex.Sample(run_id="r1")],
                        set_id="set", set_info={"name": "knapsack", "n": [1, 2]},
                        run_info={"r1": {"solver": "highs"}}, measuring_time=times,
                        run_times={"r1": times, "r2": ex.MeasuringTime()})


def sample_dict(**changes):
    d = {"run_id": "r1", "num_occurrences": 2, "run_info": {},
         "var_values": {"x": {"name": "x", "values": [((2,), 1.0)], "shape": (3,),
                              "var_type": "BINARY"}},
         "eval": {"objective": 0.0, "constraints": {}, "penalties": {}}}
    d.update(changes)
    return d


def set_dict(**changes):
    d = ex.SampleSet([ex.Sample(run_id="r")], set_id="s").to_dict()
    d.update(changes)
    return d


def test_sample_dict_layout():
    x = ex.SparseVarValues("x", {(2,): 1.0}, (3,), ex.VarType.BINARY)
    s = ex.Sample(2, "r1", var_values={"x": x},
                  eval=ex.EvaluationResult(1.0, {"c": ex.Violation("c", 0.5, {(0,): 0.5})}))
    d = s.to_dict()
    assert d == {
        "run_id": "r1", "num_occurrences": 2, "run_info": {},
        "var_values": {"x": {"name": "x", "values": [((2,), 1.0)], "shape": (3,), "var_type": "BINARY"}},
        "eval": {"objective": 1.0,
                 "constraints": {"c": {"name": "c", "total_violation": 0.5, "expr_values": [((0,), 0.5)]}},
                 "penalties": {}},
    }
    assert list(d) == ["run_id", "num_occurrences", "run_info", "var_values", "eval"]
    assert list(d["var_values"]["x"]) == ["name", "values", "shape", "var_type"]
    assert list(d["eval"]) == ["objective", "constraints", "penalties"]


def test_sample_set_dict_layout():
    d = full_set().to_dict()
    assert list(d) == ["data", "set_id", "set_info", "run_info", "measuring_time", "run_times"]
    assert d["measuring_time"] == {
        "solving_time": {"compiling_time": 1.0, "transpiling_time": 2.0, "preprocess_time": 3.0,
                         "solving_time": 4.0, "decoding_time": 5.0, "postprocess_time": -0.0},
        "system_time": {"posting_time": 1.5, "request_queuing_time": None,
                        "fetching_problem_time": 2.5, "fetching_result_time": None,
                        "deserialize_time": 0.0},
    }
    assert list(d["measuring_time"]["solving_time"]) == [
        "compiling_time", "transpiling_time", "preprocess_time", "solving_time", "decoding_time",
        "postprocess_time"]
    assert d["run_times"]["r2"]["system_time"] == dict.fromkeys(
        ["posting_time", "request_queuing_time", "fetching_problem_time", "fetching_result_time",
         "deserialize_time"])
    assert d["data"][0] == full_sample("r1").to_dict() and d["set_info"] == {"name": "knapsack", "n": [1, 2]}


@pytest.mark.parametrize("make", [full_sample, lambda: ex.Sample(run_id="r")])
def test_sample_round_trip(make):
    s = make()
    d = s.to_dict()
    assert ex.Sample.from_dict(d) == s
    assert ex.Sample.from_dict(copy.deepcopy(d)).to_dict() == d
    assert ex.Sample.from_dict({"PySample": d}) == s


@pytest.mark.parametrize("make", [full_set, lambda: ex.SampleSet(set_id="empty")])
def test_sample_set_round_trip(make):
    s = make()
    d = s.to_dict()
    back = ex.SampleSet.from_dict(d)
    assert back == s and back.set_id == s.set_id
    assert back.to_dict() == d
    d["data"].append(1)
    assert len(s) == len(back)


def test_null_info_values_survive_the_dict_form():
    s = ex.SampleSet([ex.Sample(run_id="r", run_info={"none": None})], set_id="s",
                     set_info={"a": None, "b": [None, {"c": None}]}, run_info={"r": None})
    d = s.to_dict()
    assert d["set_info"] == {"a": None, "b": [None, {"c": None}]}
    back = ex.SampleSet.from_dict(d)
    assert back == s and back.set_info == {"a": None, "b": [None, {"c": None}]}
    assert back.run_info == {"r": None} and back[0].run_info == {"none": None}
    # A Null written as () by an earlier version reads as an empty list.
    d["set_info"]["a"] = ()
    assert ex.SampleSet.from_dict(d).set_info["a"] == []


def test_nan_survives_the_dict_form_but_not_equality():
    s = ex.SampleSet([ex.Sample(run_id="r", eval=ex.EvaluationResult(NAN))], set_id="s")
    back = ex.SampleSet.from_dict(s.to_dict())
    assert back != s and np.isnan(back[0].eval.objective)


@pytest.mark.parametrize("value, info", [
    (7, 7), (7.0, 7.0), ([1.5], [1.5]), ((1, "a"), [1, "a"]), ({"a": {"b": None}}, {"a": {"b": None}}),
    (np.float64(0.5), 0.5),
])
def test_info_values_read_from_dicts(value, info):
    got = ex.Sample.from_dict(sample_dict(run_info={"k": value})).run_info["k"]
    assert got == info and type(got) is type(info)


@pytest.mark.parametrize("value", [True, [1, False], {"a": [True]}, {1: 2}, {"a": {3: 1}}])
def test_info_values_refuse_bools_and_other_keys(value):
    with pytest.raises(RuntimeError, match="^data did not match any variant of untagged enum InfoValue$"):
        ex.Sample.from_dict(sample_dict(run_info={"k": value}))


@pytest.mark.parametrize("change, message", [
    # records
    ({"eval": None}, "invalid type: Option value, expected struct PyEvaluation"),
    ({"eval": "x"}, 'invalid type: string "x", expected struct PyEvaluation'),
    ({"eval": {}}, "missing field `objective`"),
    ({"eval": {"objective": 1, "constraints": {}}}, "missing field `penalties`"),
    ({"eval": [1.0, {}]}, "invalid length 2, expected struct PyEvaluation with 3 elements"),
    ({"eval": {"objective": True, "constraints": {}, "penalties": {}}},
     "invalid type: boolean `true`, expected f64"),
    ({"eval": {"objective": None, "constraints": {}, "penalties": {}}},
     "invalid type: Option value, expected f64"),
    ({"eval": {"objective": 1, "constraints": [], "penalties": {}}},
     "invalid type: sequence, expected a map"),
    ({"eval": {"objective": 1, "constraints": {"c": ["c", 0.5, {}]}, "penalties": {}}},
     "invalid type: map, expected failed to parse sparse var values -- key must be a tuple of unsigned integers"),
    ({"eval": {"objective": 1, "constraints": {"c": {}}, "penalties": {}}}, "missing field `name`"),
    ({"eval": {"objective": 1, "constraints": {"c": ["c", 0.5]}, "penalties": {}}},
     "invalid length 2, expected struct PyViolation with 3 elements"),
    ({"eval": {0: 1}}, "invalid type: integer `0`, expected field identifier"),
    # sample fields
    ({"run_id": 5}, "invalid type: integer `5`, expected a string"),
    ({"num_occurrences": -1}, "invalid value: integer `-1`, expected u64"),
    ({"num_occurrences": 1.0}, "invalid type: floating point `1.0`, expected u64"),
    ({"num_occurrences": True}, "invalid type: boolean `true`, expected u64"),
    ({"run_info": []}, "invalid type: sequence, expected a map"),
    ({"run_info": {1: 2}}, "invalid type: integer `1`, expected a string"),
    ({"var_values": []}, "invalid type: sequence, expected a map"),
    # variable values
    ({"var_values": {"x": {"name": "x", "values": [], "shape": [-1], "var_type": "BINARY"}}},
     "invalid value: integer `-1`, expected usize"),
    ({"var_values": {"x": {"name": "x", "values": [], "shape": [2], "var_type": "binary"}}},
     "unknown variant `binary`, expected one of `CONTINUOUS`, `INTEGER`, `BINARY`"),
    ({"var_values": {"x": {"name": "x", "values": [], "shape": [2], "var_type": 0}}},
     "invalid type: integer `0`, expected enum PyVarType"),
    ({"var_values": {"x": {"name": "x", "values": [], "shape": [2], "var_type": {"A": 1, "B": 2}}}},
     "invalid type: map, expected enum PyVarType"),
    ({"var_values": {"x": {"name": "x", "values": [], "shape": [2]}}}, "missing field `var_type`"),
    ({"var_values": {"x": ["x", [], [2]]}}, "invalid length 3, expected struct PyVarValue with 4 elements"),
    ({"var_values": {"x": 1.5}}, "invalid type: floating point `1.5`, expected struct PyVarValue"),
    ({"var_values": {"x": {"name": "x", "values": [([0], 1, "extra"), 3], "shape": [2],
                           "var_type": "BINARY"}}},
     "invalid type: integer `3`, expected a tuple of size 2"),
    ({"var_values": {"x": {"name": "x", "values": [[[0]]], "shape": [2], "var_type": "BINARY"}}},
     "invalid length 1, expected a tuple of size 2"),
    ({"var_values": {"x": {"name": "x", "values": [[]], "shape": [2], "var_type": "BINARY"}}},
     "invalid length 0, expected a tuple of size 2"),
    ({"var_values": {"x": {"name": "x", "values": [(3, 1.0)], "shape": [2], "var_type": "BINARY"}}},
     "invalid type: integer `3`, expected a sequence"),
    ({"var_values": {"x": {"name": "x", "values": [((-1,), 1.0)], "shape": [2], "var_type": "BINARY"}}},
     "invalid value: integer `-1`, expected usize"),
    ({"var_values": {"x": {"name": "x", "values": [((0,), "1")], "shape": [2], "var_type": "BINARY"}}},
     'invalid type: string "1", expected f64'),
])
def test_sample_dict_errors(change, message):
    with pytest.raises(RuntimeError) as info:
        ex.Sample.from_dict(sample_dict(**change))
    assert str(info.value) == message


@pytest.mark.parametrize("change, message", [
    ({"data": {}}, "invalid type: map, expected a sequence"),
    ({"data": [1]}, "invalid type: integer `1`, expected struct PySample"),
    ({"data": [["r", 1, {}]]}, "invalid length 3, expected struct PySample with 5 elements"),
    ({"set_id": 5}, "invalid type: integer `5`, expected a string"),
    ({"set_info": []}, "invalid type: sequence, expected a map"),
    ({"measuring_time": {"solving_time": {}, "system_time": {}}}, "missing field `compiling_time`"),
    ({"measuring_time": {"solving_time": [1, 2], "system_time": {}}},
     "invalid length 2, expected struct PySolvingTime with 6 elements"),
    ({"measuring_time": {"solving_time": [1, 2, 3, 4, 5, 6], "system_time": None}},
     "invalid type: Option value, expected struct PySystemTime"),
    ({"measuring_time": {"solving_time": [1, 2, 3, 4, 5, 6], "system_time": [None] * 4}},
     "invalid length 4, expected struct PySystemTime with 5 elements"),
    ({"measuring_time": {"solving_time": [1, 2, 3, 4, 5, 6]}}, "missing field `system_time`"),
    ({"measuring_time": []}, "invalid length 0, expected struct PyMeasuringTime with 2 elements"),
    ({"run_times": {"r": 1}}, "invalid type: integer `1`, expected struct PyMeasuringTime"),
])
def test_sample_set_dict_errors(change, message):
    with pytest.raises(RuntimeError) as info:
        ex.SampleSet.from_dict(set_dict(**change))
    assert str(info.value) == message


def test_a_key_that_is_no_str():
    d = sample_dict()
    d[7] = 1
    with pytest.raises(RuntimeError, match="^invalid type: integer `7`, expected field identifier$"):
        ex.Sample.from_dict(d)


def test_missing_fields_in_field_order():
    d = set_dict()
    del d["run_times"]
    with pytest.raises(RuntimeError, match="^missing field `run_times`$"):
        ex.SampleSet.from_dict(d)
    del d["data"]
    with pytest.raises(RuntimeError, match="^missing field `data`$"):
        ex.SampleSet.from_dict(d)
    with pytest.raises(RuntimeError, match="^missing field `eval`$"):
        ex.Sample.from_dict({k: v for k, v in sample_dict().items() if k != "eval"})


def test_the_fault_nearest_the_end_is_reported():
    d = sample_dict(run_id=1, eval=None)
    with pytest.raises(RuntimeError, match="expected struct PyEvaluation"):
        ex.Sample.from_dict(d)
    d = {"eval": None, "run_id": 1}
    with pytest.raises(RuntimeError, match="expected a string"):
        ex.Sample.from_dict(d)


def test_unreadable_types_are_refused_even_under_ignored_keys():
    with pytest.raises(TypeError, match=r"^Unsupported type: <class 'set'>$"):
        ex.Sample.from_dict(sample_dict(note={1, 2}))
    with pytest.raises(TypeError, match=r"^Unsupported type: <class 'numpy.int64'>$"):
        ex.Sample.from_dict(sample_dict(note=[{"a": np.int64(1)}]))
    with pytest.raises(OverflowError):
        ex.Sample.from_dict(sample_dict(note=2 ** 64))
    with pytest.raises(OverflowError):
        ex.Sample.from_dict(sample_dict(num_occurrences=2 ** 63))


def test_lenient_forms():
    s = ex.Sample.from_dict(sample_dict(note=1))  # extra keys are ignored
    assert s.run_id == "r1"
    as_list = ex.SampleSet.from_dict(set_dict(data=[["r", 1, {}, {}, [0.0, {}, {}], "sixth"]]))
    assert as_list[0] == ex.Sample(1, "r")
    x = ex.Sample.from_dict(sample_dict(var_values={"k": {
        "name": "x", "values": [[[0], 1], ([0], 2)], "shape": [2, 3], "var_type": {"INTEGER": None},
        "note": 1, "PyVarValue_not": 2}})).var_values["k"]
    assert (x.name, x.values, x.shape, x.var_type) == ("x", {(0,): 2.0}, (2, 3), ex.VarType.INTEGER)
    ev = ex.Sample.from_dict(sample_dict(eval={"PyEvaluation": {
        "objective": 1, "constraints": {"c": ["c", 0.5, []]}, "penalties": {}}, "other": 1})).eval
    assert ev.objective == 1.0 and ev.constraints["c"].total_violation == 0.5
    times = ex.SampleSet.from_dict(set_dict(measuring_time={
        "PyMeasuringTime": {"solving_time": [1, 2, 3, 4, 5, 6, 7], "system_time": {}}})).measuring_time
    assert times.total() == 21.0 and times.view_system_time().posting_time is None


def test_dict_argument_must_be_a_dict():
    with pytest.raises(TypeError, match="^argument 'dict': 'list' object cannot be converted to 'PyDict'$"):
        ex.SampleSet.from_dict([])
    with pytest.raises(TypeError, match="^argument 'dict'"):
        ex.Sample.from_dict(None)


def test_large_counts_are_refused_before_the_dict_form():
    # What `to_dict` writes, `from_dict` reads back: a count is below 2**63.
    s = ex.Sample(2 ** 63 - 1, "r")
    assert ex.Sample.from_dict(s.to_dict()) == s


@pytest.mark.parametrize("make", [
    lambda n: ex.Sample(var_values={"x": ex.SparseVarValues("x", {(0, n): 1.0}, (1, n))}),
    lambda n: ex.Sample(var_values={"x": ex.SparseVarValues("x", {}, (n,))}),
    lambda n: ex.Sample(eval=ex.EvaluationResult(constraints={"c": ex.Violation("c", 0, {(n,): 1})})),
], ids=["key", "shape", "expr-values"])
def test_large_indices_are_refused_before_the_dict_form(make):
    # Indices up to 2**63 - 1 read back; larger ones are refused when the
    # record is made, as the dict form could not read them back: like a
    # negative index, at the end of the key's chain of causes.
    s = make(2 ** 63 - 1)
    assert ex.Sample.from_dict(s.to_dict()) == s
    with pytest.raises((OverflowError, TypeError)) as info:
        make(2 ** 63)
    last = info.value
    while last.__cause__ is not None:
        last = last.__cause__
    assert type(last) is OverflowError
    assert str(last).endswith("9223372036854775808 is too large (at most 2**63 - 1)")


def test_writing_leaves_the_garbage_collector_as_it_was():
    import gc

    s = full_set()
    try:
        for enabled in (True, False):
            gc.enable() if enabled else gc.disable()
            s.to_dict()
            s[0].to_dict()
            assert gc.isenabled() is enabled
    finally:
        gc.enable()
