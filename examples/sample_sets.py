"""Collects solver results in sample sets. A knapsack is solved with HiGHS,
and that solution and two hand-made ones (one of them too heavy) are
evaluated with ommx and gathered in a `quennic.experimental.SampleSet`; the
same results then go into the legacy `SampleSet` of the top module, which
`from_old_sampleset` turns into the current form."""

import numpy as np
from ommx_highs_adapter import OMMXHighsAdapter

import quennic as qn
from quennic import experimental as ex
from knapsack import build

# Sample sets rank samples by their lowest objective, so the knapsack is
# written as a minimisation of the negated value packed.
knapsack = build()
problem = qn.Problem("knapsack")
problem += -knapsack.objective
problem += knapsack.constraints["weight"]

data = {"v": [10, 13, 18, 31, 7, 15], "w": [11, 15, 20, 35, 10, 33], "W": 47}
N = len(data["v"])
instance = qn.Interpreter(data).eval_problem(problem)


def evaluate(items):
    """The ommx evaluation of the packing that takes `items`."""
    return instance.evaluate(
        {v.id: float(v.subscripts[0] in items) for v in instance.decision_variables})


def items(solution):
    return [v.subscripts[0] for v in solution.decision_variables if v.value > 0.5]


def weight(solution):
    """The evaluated weight constraint: the model's one constraint, without forall."""
    (constraint,) = solution.constraints
    return constraint


solutions = {
    "highs": [OMMXHighsAdapter.solve(instance)],
    "by hand": [evaluate({0, 1, 4}), evaluate({2, 3})],
}
for run, found in solutions.items():
    for solution in found:
        print(f"{run}: items {items(solution)}, objective {solution.objective:g},"
              f" feasible {solution.feasible}")


# ---- quennic.experimental.SampleSet: one Sample per solution -------------------

def sample(solution, run_id):
    x = np.zeros(N)
    for v in solution.decision_variables:
        x[v.subscripts[0]] = v.value
    c = weight(solution)
    constraints = {"weight": ex.Violation("weight", c.violation(), {(): c.evaluated_value})}
    return ex.Sample(
        run_id=run_id,
        var_values={"x": ex.SparseVarValues.from_array("x", x, ex.VarType.BINARY)},
        eval=ex.EvaluationResult(solution.objective, constraints),
    )


sample_set = ex.SampleSet(
    [sample(s, run) for run, found in solutions.items() for s in found],
    set_info={"problem": "knapsack"},
    run_info={"highs": {"solver": "HiGHS"}, "by hand": {"solver": "none"}},
)
print("\nsamples:", len(sample_set), "feasible:", len(sample_set.feasibles()))
for best in sample_set.lowest():
    print(f"lowest: run {best.run_id!r}, objective {best.eval.objective:g},"
          f" x = {best.var_values['x'].values}")
form = sample_set.to_dict()
print("dict form:", list(form))
print("  x of the first sample:", form["data"][0]["var_values"]["x"])
print("  reads back equal:", ex.SampleSet.from_dict(form) == sample_set)


# ---- the legacy SampleSet: columns with one entry per sample -------------------

def legacy(found):
    """A legacy set of the solutions of one run: one column entry per solution."""
    objective = [s.objective for s in found]
    return qn.SampleSet(
        qn.Record(  # sparse: the indices, values and shape of the items taken
            {"x": [((items(s),), [1.0] * len(items(s)), (N,)) for s in found]},
            [1] * len(found)),
        qn.Evaluation(
            energy=objective,  # the value the solver minimised: here the objective
            objective=objective,
            constraint_violations={"weight": [weight(s).violation() for s in found]},
            constraint_forall={"weight": [[]]},  # one instance, without forall indices
            constraint_values=[{"weight": [weight(s).evaluated_value]} for s in found]),
        qn.MeasuringTime())


joined = qn.concatenate([legacy(found) for found in solutions.values()])
print("\nlegacy objectives:", joined.evaluation.objective.tolist())
print("feasible:", joined.feasible().evaluation.objective.tolist())
print("lowest:", joined.lowest().record)
frame = joined.to_pandas()  # one row per sample
print(frame[["solution[x]", "objective", "constraint_violation[weight]"]].to_string())
converted = ex.from_old_sampleset(joined)
print("from_old_sampleset:", len(converted), "samples, lowest objective",
      [s.eval.objective for s in converted.lowest()])
