"""Samples and sample sets of quennic.experimental: construction, indexing,
iteration, text forms, equality, feasibility and the set operations; and
solver results of a knapsack model carried through them end to end."""

import inspect
import re

import numpy as np
import pytest

from quennic import experimental as ex

NAN = float("nan")
UUID4 = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")


def sample(objective=0.0, violations=(), run_id="r", count=1, penalties=()):
    constraints = {f"c{i}": ex.Violation(f"c{i}", v, {}) for i, v in enumerate(violations)}
    penalty = {f"p{i}": ex.Violation(f"p{i}", v, {}) for i, v in enumerate(penalties)}
    return ex.Sample(count, run_id, eval=ex.EvaluationResult(objective, constraints, penalty))


def time(solving=0.0, posting=None):
    return ex.MeasuringTime(ex.SolvingTime(solving_time=solving), ex.SystemTime(posting))


# ---- Sample ----------------------------------------------------------------


def test_sample_defaults():
    a, b = ex.Sample(), ex.Sample(run_id=None)
    assert UUID4.match(a.run_id) and UUID4.match(b.run_id) and a.run_id != b.run_id
    assert a != b and a.num_occurrences == 1 and a.run_info == {} and a.var_values == {}
    assert str(a.eval) == "EvaluationResult(objective=0, constraints={}, penalties={})"


@pytest.mark.parametrize("kwargs, error, message", [
    ({"num_occurrences": None}, TypeError,
     "argument 'num_occurrences': 'NoneType' object cannot be interpreted as an integer"),
    ({"num_occurrences": -1}, OverflowError, "can't convert negative int to unsigned"),
    ({"num_occurrences": 2 ** 63}, OverflowError,
     "num_occurrences 9223372036854775808 is too large (at most 2**63 - 1)"),
    ({"run_id": 1}, TypeError, "argument 'run_id': 'int' object cannot be converted to 'PyString'"),
    ({"var_values": {"x": 1}}, TypeError,
     "argument 'var_values': 'int' object cannot be converted to 'SparseVarValues'"),
    ({"eval": {}}, TypeError, "argument 'eval': 'dict' object cannot be converted to 'EvaluationResult'"),
])
def test_sample_argument_errors(kwargs, error, message):
    with pytest.raises(error) as info:
        ex.Sample(**kwargs)
    assert str(info.value) == message


def test_sample_counts_up_to_the_dict_forms_limit():
    assert ex.Sample(2 ** 63 - 1).num_occurrences == 2 ** 63 - 1
    with pytest.raises(OverflowError):
        ex.Sample.from_dense_arrays({}, num_occurrences=2 ** 64 - 1)


@pytest.mark.parametrize("violations, penalties, epsilon, feasible", [
    ((), (), 1e-8, True),
    ((), (), 0.0, True),
    ((), (), -1.0, False),
    ((1e-9,), (), 1e-8, True),
    ((2e-8,), (), 1e-8, False),
    ((0.0,), (5.0,), 1e-8, True),
    ((NAN,), (), 1e-8, False),
    ((1.0, -1.0), (), 0.0, True),
    ((), (), NAN, False),
    ((0.5,), (), 0.5, True),
])
def test_is_feasible(violations, penalties, epsilon, feasible):
    assert sample(0.0, violations, penalties=penalties).is_feasible(epsilon) is feasible


def test_is_feasible_default_and_argument():
    assert sample(0, (1e-9,)).is_feasible() and not sample(0, (2e-8,)).is_feasible()
    assert sample(0, (1,)).is_feasible(epsilon=1)
    with pytest.raises(TypeError, match="argument 'epsilon'"):
        sample().is_feasible(None)


def test_from_dense_arrays():
    s = ex.Sample.from_dense_arrays({"x": [0.0, 1.0, 1.0], "y": np.array([[0.0, 2.0]])},
                                    num_occurrences=3, run_id="r", meta_info={"a": 1},
                                    var_types={"x": ex.VarType.BINARY, "z": ex.VarType.INTEGER})
    x, y = s.var_values["x"], s.var_values["y"]
    assert x.values == {(1,): 1.0, (2,): 1.0} and x.shape == (3,) and x.var_type == ex.VarType.BINARY
    assert y.values == {(0, 1): 2.0} and y.var_type == ex.VarType.CONTINUOUS
    assert (s.num_occurrences, s.run_id, s.run_info) == (3, "r", {"a": 1})
    assert UUID4.match(ex.Sample.from_dense_arrays({}).run_id)


def test_from_dense_arrays_errors():
    # The variable and the dtype expected are named.
    with pytest.raises(TypeError) as info:
        ex.Sample.from_dense_arrays({"w": [1.0], "x": [0, 1, 1]})  # NumPy makes an int64 array
    assert str(info.value) == (
        "variable 'x': the 'ndarray' object of dtype int64 that numpy.array made of the list "
        "cannot be converted to an array of dtype float64")
    with pytest.raises(TypeError) as info:
        ex.Sample.from_dense_arrays({"x": np.array([0, 1])})
    assert str(info.value) == (
        "argument 'dict': failed to extract enum ArrayUnion ('NdArray | List')\n"
        "- variant NdArray (NdArray): TypeError: type mismatch:\n from=int64, to=float64\n"
        "- variant List (List): TypeError: 'ndarray' object cannot be converted to 'PyList'\n"
        "(the value of the variable 'x' must be a NumPy array of dtype float64 or a list)")
    with pytest.raises(ValueError):
        ex.Sample.from_dense_arrays({"x": [[1.0], [1.0, 2.0]]})  # numpy.array's own error
    with pytest.raises(TypeError, match="argument 'var_types'"):
        ex.Sample.from_dense_arrays({}, var_types={"x": 1})


def test_sample_to_dense():
    s = ex.Sample(var_values={"x": ex.SparseVarValues("x", {(1,): 2.0}, (3,))})
    dense = s.to_dense()
    assert list(dense) == ["x"]
    np.testing.assert_array_equal(dense["x"], [0.0, 2.0, 0.0])
    bad = ex.Sample(var_values={"x": ex.SparseVarValues("x", {(3,): 1.0}, (2,))})
    with pytest.raises(IndexError, match="TupleKey"):
        bad.to_dense()


def test_sample_equality_and_copies():
    x = ex.SparseVarValues("x", {(0,): 1.0}, (2,), ex.VarType.BINARY)
    a = ex.Sample(2, "r", {"k": [1]}, {"x": x}, ex.EvaluationResult(1.0))
    b = ex.Sample(2, "r", {"k": [1]}, {"x": ex.SparseVarValues("x", {(0,): 1.0}, (2,), ex.VarType.BINARY)},
                  ex.EvaluationResult(1.0))
    assert a == b and not (a != b)
    assert a != ex.Sample(2, "r", {"k": [1]}, {"x": x}, ex.EvaluationResult(2.0))
    assert a != ex.Sample(2, "r", {"k": [1]}, {"x": ex.SparseVarValues("x", {(0,): 1.0}, (2,))},
                          ex.EvaluationResult(1.0))
    assert (a == 1) is False and (a != 1) is True
    nan = sample(NAN)
    assert nan != nan and not (nan == nan)
    with pytest.raises(TypeError):
        a < b
    with pytest.raises(TypeError):
        hash(a)
    a.run_info["k"].append(2)
    a.var_values["y"] = x
    assert a.run_info == {"k": [1]} and list(a.var_values) == ["x"]
    assert a.var_values["x"] is not a.var_values["x"]


def test_sample_text_forms():
    x = ex.SparseVarValues("x", {(1,): 1.0}, (2,), ex.VarType.BINARY)
    s = ex.Sample(2, "r1", {"b": 1, "B": None, "a": 0.5}, {"y": x, "x": x},
                  ex.EvaluationResult(1, {"c": ex.Violation("c", 0.5, {(0,): 0.5})}))
    var = 'SparseVarValues(name="x", values={(1,): 1}, shape=(2,), var_type=VarType.BINARY)'
    head = f'Sample(run_id="r1", num_occurrences=2, run_info={{"B": null, "a": 0.5, "b": 1}}, ' \
           f'var_values={{"x": {var}, "y": {var}}}, eval='
    assert str(s) == head + str(s.eval) + ")"
    assert repr(s) == head + repr(s.eval) + ")"
    assert str(s.eval) != repr(s.eval)


# ---- SampleSet -----------------------------------------------------------------


def test_sample_set_defaults():
    s = ex.SampleSet()
    assert len(s) == 0 and s.data == [] and UUID4.match(s.set_id)
    assert s.set_info == s.run_info == s.run_times == {}
    assert str(s.measuring_time) == str(ex.MeasuringTime())
    assert ex.SampleSet() != ex.SampleSet()
    assert ex.SampleSet(set_id=None).set_id != ex.SampleSet(set_id=None).set_id


@pytest.mark.parametrize("kwargs, message", [
    ({"data": None}, "argument 'data': 'NoneType' object cannot be converted to 'Sequence'"),
    ({"data": "ab"}, "argument 'data': a str cannot be read as a list"),
    ({"data": [1]}, "argument 'data': 'int' object cannot be converted to 'Sample'"),
    ({"measuring_time": None},
     "argument 'measuring_time': 'NoneType' object cannot be converted to 'MeasuringTime'"),
    ({"run_times": None}, "argument 'run_times': 'NoneType' object cannot be converted to 'PyDict'"),
    ({"run_times": {"r": 1}}, "argument 'run_times': 'int' object cannot be converted to 'MeasuringTime'"),
    ({"set_id": 1}, "argument 'set_id': 'int' object cannot be converted to 'PyString'"),
])
def test_sample_set_argument_errors(kwargs, message):
    with pytest.raises(TypeError) as info:
        ex.SampleSet(**kwargs)
    assert str(info.value) == message


def test_sample_set_positional_data_only():
    with pytest.raises(TypeError):
        ex.SampleSet([], "id")
    assert len(ex.SampleSet((sample(), sample()))) == 2


def test_indexing_and_iteration():
    samples = [sample(i, run_id=f"r{i}") for i in range(3)]
    s = ex.SampleSet(samples)
    assert s[2] == samples[2] and s[True] == samples[1]
    assert s[0] is not s[0]
    with pytest.raises(IndexError, match="^SampleSet index out of range$"):
        s[3]
    with pytest.raises(OverflowError):
        s[-1]
    with pytest.raises(TypeError, match="argument 'idx'"):
        s[0:1]
    with pytest.raises(TypeError, match="argument 'idx'"):
        s[1.0]
    with pytest.raises(TypeError):
        reversed(s)  # a mapping subscript only: not a sequence
    it = iter(s)
    assert iter(it) is it
    assert [x.run_id for x in it] == ["r0", "r1", "r2"]
    for _ in range(2):
        with pytest.raises(StopIteration, match="No more samples"):
            next(it)
    first, second = list(s), list(s)
    assert first == second and first[0] is not second[0]


def test_sample_set_attributes_are_copies():
    s = ex.SampleSet([sample()], set_info={"a": 1})
    s.data.append(sample())
    s.set_info["b"] = 2
    assert len(s.data) == 1 and s.set_info == {"a": 1}
    assert s.measuring_time is not s.measuring_time


def test_sample_set_text_forms():
    s = ex.SampleSet([sample(1.0, (0.5,), run_id="r")], set_id="id",
                     set_info={"b": 1, "B": 2, "a": 3, "ab": 4},
                     run_info={"r": "x"}, run_times={"r": time(1.5)})
    one = s[0]
    tail = (f', set_id="id", set_info={{"B": 2, "a": 3, "ab": 4, "b": 1}}, run_info={{"r": "x"}}, '
            f"measuring_time={ex.MeasuringTime()}, run_times={{\"r\": {time(1.5)}}})")
    assert str(s) == f"SampleSet(data=[{one}]" + tail
    assert repr(s) == f"SampleSet(data=[{one!r}]" + tail
    empty = str(ex.SampleSet(set_id="e"))
    assert empty.startswith('SampleSet(data=[], set_id="e", set_info={}, run_info={}, ')
    assert empty.endswith("run_times={})")


def test_sample_set_equality():
    def make(**kw):
        return ex.SampleSet([sample(1.0, run_id="r")], set_id="s", **kw)

    assert make() == make() and not (make() != make())
    assert make(set_info={"a": 1}) != make()
    assert make(run_times={"r": time(1.0)}) == make(run_times={"r": time(1.0)})
    assert make(run_times={"r": time(posting=1.0)}) != make(run_times={"r": time()})
    assert make(measuring_time=time(-0.0)) == make(measuring_time=time(0.0))
    assert make(measuring_time=time(NAN)) != make(measuring_time=time(NAN))
    assert (make() == 1) is False and (make() != 1) is True
    nan = ex.SampleSet([sample(NAN)])
    assert nan != nan and nan != ex.SampleSet.concat([nan])
    with pytest.raises(TypeError):
        make() < make()
    with pytest.raises(TypeError):
        hash(make())


# ---- operations -------------------------------------------------------------------


def test_from_array():
    s = ex.SampleSet.from_array([{"x": [0.0, 1.0]}, {"x": np.array([2.0, 0.0]), "y": [[1.5]]}])
    assert len(s) == 2 and s.set_info == s.run_info == s.run_times == {}
    a, b = s
    assert a.run_id == b.run_id and UUID4.match(a.run_id) and a.run_id != s.set_id
    assert a.var_values["x"].values == {(1,): 1.0} and b.var_values["y"].values == {(0, 0): 1.5}
    assert str(a.eval) == str(ex.EvaluationResult()) and a.num_occurrences == 1
    again = ex.SampleSet.from_array([{"x": [1.0]}])
    assert again[0].run_id != a.run_id and again.set_id != s.set_id
    empty = ex.SampleSet.from_array([])
    assert len(empty) == 0 and UUID4.match(empty.set_id)


@pytest.mark.parametrize("samples, error", [
    ("ab", TypeError), ([{"x": 1}], TypeError), ([1], TypeError), ([{"x": [1, 2]}], TypeError),
])
def test_from_array_errors(samples, error):
    with pytest.raises(error):
        ex.SampleSet.from_array(samples)


def test_concat_joins_samples_and_runs():
    a = ex.SampleSet([sample(1, run_id="r"), sample(2, run_id="q")], set_info={"a": 1},
                     run_info={"k": 1, "r": "a"}, measuring_time=time(5.0),
                     run_times={"r": time(1.0, posting=1.0), "q": time(2.0)})
    b = ex.SampleSet([sample(3, run_id="r")], run_info={"k": 2},
                     run_times={"r": time(0.5, posting=2.0), "s": time(posting=None)})
    c = ex.SampleSet.concat([a, b])
    assert [x.eval.objective for x in c] == [1, 2, 3]
    assert c.set_info == {} and c.run_info == {"k": 2, "r": "a"}
    assert str(c.measuring_time) == str(ex.MeasuringTime())
    assert c.set_id not in (a.set_id, b.set_id)
    r = c.run_times["r"]
    assert r.view_solving_time().solving_time == 1.5 and r.view_system_time().posting_time == 3.0
    assert sorted(c.run_times) == ["q", "r", "s"]
    one_sided = ex.SampleSet.concat([ex.SampleSet(run_times={"r": time(posting=1.0)}),
                                     ex.SampleSet(run_times={"r": time()})])
    assert one_sided.run_times["r"].view_system_time().posting_time == 1.0
    twice = ex.SampleSet.concat([a, a])
    assert len(twice) == 4 and twice.run_times["r"].view_system_time().posting_time == 2.0
    assert twice.run_times["q"].view_solving_time().solving_time == 4.0
    assert twice.run_times["q"].view_system_time().posting_time is None
    alone = ex.SampleSet.concat([a])
    assert alone.data == a.data and alone.run_info == a.run_info and alone.set_id != a.set_id
    assert len(ex.SampleSet.concat([])) == 0 and len(ex.SampleSet.concat(())) == 0
    with pytest.raises(TypeError, match="argument 'family'"):
        ex.SampleSet.concat([a, 1])
    with pytest.raises(TypeError, match="argument 'family'"):
        ex.SampleSet.concat("ab")


def test_separate_and_concat_are_inverse_on_run_ids():
    s = ex.SampleSet([sample(1, run_id="r1"), sample(2, run_id="r2"), sample(3, run_id="r1")],
                     set_info={"i": 1}, run_info={"r1": "one", "other": 0},
                     measuring_time=time(9.0), run_times={"r2": time(2.0), "zz": time()})
    parts = s.separate()
    assert sorted(parts) == ["r1", "r2"]
    r1, r2 = parts["r1"], parts["r2"]
    assert [x.eval.objective for x in r1] == [1, 3] and [x.eval.objective for x in r2] == [2]
    assert r1.set_info == r2.set_info == {"i": 1}
    assert r1.run_info == {"r1": "one"} and r2.run_info == {} and r1.run_times == {}
    assert list(r2.run_times) == ["r2"] and str(r1.measuring_time) == str(ex.MeasuringTime())
    assert len({r1.set_id, r2.set_id, s.set_id}) == 3
    joined = ex.SampleSet.concat(list(parts.values()))
    assert sorted(x.eval.objective for x in joined) == [1, 2, 3]
    assert {x.run_id for x in joined} == {"r1", "r2"}
    for run, part in joined.separate().items():
        assert part.data == parts[run].data
    assert ex.SampleSet().separate() == {}


def test_keys_keep_their_whole_text():
    # A NUL inside a variable name or run id ends no key early.
    key = "a\0b"
    s = ex.Sample(run_id=key, var_values={key: ex.SparseVarValues("x", {(0,): 1.0}, (1,))})
    assert list(s.var_values) == list(s.to_dense()) == [key]
    sets = ex.SampleSet([s], run_times={key: time(1.0)})
    assert list(sets.run_times) == list(sets.separate()) == [key]


def test_feasibles_keeps_every_other_field():
    s = ex.SampleSet([sample(1, (0.0,)), sample(2, (1.0,)), sample(3, (1e-8,))], set_id="id",
                     set_info={"a": 1}, run_info={"r": 1}, measuring_time=time(1.0),
                     run_times={"r": time(2.0)})
    f = s.feasibles()
    assert [x.eval.objective for x in f] == [1, 3]
    assert (f.set_id, f.set_info, f.run_info) == ("id", {"a": 1}, {"r": 1})
    assert str(f.measuring_time) == str(time(1.0)) and list(f.run_times) == ["r"]
    assert [x.eval.objective for x in s.feasibles(epsilon=1.0)] == [1, 2, 3]
    assert len(s.feasibles(NAN)) == 0 and s.feasibles(NAN).set_id == "id"
    all_feasible = ex.SampleSet([sample(1)], set_id="id")
    assert all_feasible.feasibles() == all_feasible


@pytest.mark.parametrize("objectives, violations, epsilon, expected", [
    ([1.0, NAN, 1.0 + 5e-9], None, 1e-8, [0, 2]),
    ([1.0, 1.0 + 2e-8], None, 1e-8, [0]),
    ([NAN, 2.0, 1.0], None, 1e-8, [2]),
    ([NAN, NAN], None, 1e-8, []),
    ([0.0, -5.0, -5.0], [0, 1, 0], 1e-8, [2]),
    ([0.0, -5.0], [1, 1], 1e-8, []),
    ([3.0, 1.0, 1.0], None, 1e-8, [1, 2]),
    ([1.0, 1.5], None, 0.5, [0, 1]),
    ([1.0], None, NAN, []),
    ([], None, 1e-8, []),
])
def test_lowest(objectives, violations, epsilon, expected):
    violations = violations or [0] * len(objectives)
    s = ex.SampleSet([sample(o, (v,), run_id=str(i))
                      for i, (o, v) in enumerate(zip(objectives, violations))])
    found = s.lowest(epsilon)
    assert [x.run_id for x in found] == [str(i) for i in expected]
    assert isinstance(found, list)


def test_operation_signatures():
    sig = {name: str(inspect.signature(getattr(ex.SampleSet, name)))
           for name in ["from_array", "concat", "from_dict", "to_dict", "feasibles", "separate", "lowest"]}
    assert sig == {"from_array": "(samples)", "concat": "(family)", "from_dict": "(dict)",
                   "to_dict": "(self, /)", "feasibles": "(self, /, epsilon=1e-08)",
                   "separate": "(self, /)", "lowest": "(self, /, epsilon=1e-08)"}
    assert ex.SampleSet.from_array.__doc__.startswith(
        "Builds a SampleSet from a list of dictionaries, where each entry is interpreted as a sample.")
    assert ex.SampleSet.lowest.__doc__.startswith(
        "Returns a list of the feasible samples which have the lowest objective value.")
    assert ex.Sample.__doc__.startswith(
        "A Sample representing an individual solution found by running the mathematical "
        "optimization model.")


# ---- end to end: solver results of a knapsack model ---------------------------


KNAPSACK = {"v": [10, 13, 18, 31, 7, 15], "w": [11, 15, 20, 35, 10, 33], "W": 47}


def knapsack_instance():
    import quennic as qn

    v, w, W = qn.Placeholder("v", ndim=1), qn.Placeholder("w", ndim=1), qn.Placeholder("W")
    x = qn.BinaryVar("x", shape=[v.len_at(0)])
    i = qn.Element("i", belong_to=v.len_at(0))
    problem = qn.Problem("knapsack", sense=qn.ProblemSense.MAXIMIZE)
    problem += qn.sum(i, v[i] * x[i])
    problem += qn.Constraint("weight", qn.sum(i, w[i] * x[i]) <= W)
    return qn.Interpreter(KNAPSACK).eval_problem(problem)


def as_sample(instance, state, run_id):
    """A sample of an OMMX solution: the values of x, and the objective and
    violations that `Instance.evaluate` gives, the objective negated so that
    the lowest sample is the best of the maximisation."""
    solution = instance.evaluate(state)
    x = np.zeros(len(KNAPSACK["v"]))
    for var in solution.decision_variables:
        x[var.subscripts[0]] = var.value
    constraints = {}
    for c in solution.constraints:
        constraints[c.name] = ex.Violation(c.name, c.violation(), {tuple(c.subscripts): c.evaluated_value})
    evaluation = ex.EvaluationResult(-solution.objective, constraints)
    return ex.Sample(run_id=run_id, var_values={"x": ex.SparseVarValues.from_array(
        "x", x, ex.VarType.BINARY)}, eval=evaluation), solution


def test_knapsack_results_end_to_end():
    from ommx_highs_adapter import OMMXHighsAdapter

    instance = knapsack_instance()
    optimum = OMMXHighsAdapter.solve(instance)
    ids = [v.id for v in instance.decision_variables]
    states = {
        "optimum": {v.id: v.value for v in optimum.decision_variables},
        "one item": {i: float(i == ids[0]) for i in ids},
        "all items": {i: 1.0 for i in ids},
    }
    samples, solutions = {}, {}
    for run, state in states.items():
        samples[run], solutions[run] = as_sample(instance, state, run)
    assert [s.feasible for s in solutions.values()] == [True, True, False]

    results = ex.SampleSet(list(samples.values()), set_info={"problem": "knapsack"})
    feasible = results.feasibles()
    assert [s.run_id for s in feasible] == ["optimum", "one item"]
    best = results.lowest()
    assert [s.run_id for s in best] == ["optimum"]
    assert -best[0].eval.objective == optimum.objective == 41.0
    np.testing.assert_array_equal(best[0].to_dense()["x"],
                                  [optimum.state.entries[i] for i in ids])
    weight = results[2].eval.constraints["weight"]
    assert weight.total_violation == sum(KNAPSACK["w"]) - KNAPSACK["W"]
    assert weight.expr_values == {(): sum(KNAPSACK["w"]) - KNAPSACK["W"]}

    # The results survive their dict form and a split by run.
    assert ex.SampleSet.from_dict(results.to_dict()) == results
    parts = results.separate()
    assert sorted(parts) == sorted(states) and parts["optimum"].lowest() == best

    # The same results in the legacy form convert into the same samples.
    import quennic as qn

    dense = [samples[run].to_dense()["x"] for run in states]
    old = qn.SampleSet(
        qn.Record({"x": dense}, [1, 1, 1]),
        qn.Evaluation(
            objective=[-s.objective for s in solutions.values()],
            constraint_violations={"weight": [s.eval.constraints["weight"].total_violation
                                              for s in samples.values()]},
            constraint_forall={"weight": [[]]},
            constraint_values=[{"weight": [s.eval.constraints["weight"].expr_values[()]]}
                               for s in samples.values()]),
        qn.MeasuringTime(), {"problem": "knapsack"})
    converted = ex.from_old_sampleset(old)
    assert converted.set_info == {"problem": "knapsack"}
    for new, direct in zip(converted, samples.values()):
        assert new.var_values["x"].values == direct.var_values["x"].values
        assert new.var_values["x"].shape == direct.var_values["x"].shape
        assert repr(new.eval) == repr(direct.eval)
    assert [s.eval.objective for s in converted.lowest()] == [-41.0]
