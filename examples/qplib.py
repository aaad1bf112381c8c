"""Loads QPLIB instance 0067 with the starting point its file gives, compiles
it into an OMMX instance and evaluates the objective at that point with
ommx."""

import pathlib

import quennic as qn

DATA = pathlib.Path(__file__).resolve().parent / "data"
PUBLISHED_OPTIMUM = -110942  # QPLIB's solution of the instance

problem, data, extra = qn.load_qplib(str(DATA / "QPLIB_0067.qplib"), load_extra_data=True)
print(f"problem {problem.name!r}, {problem.sense}")
print(f"binary, integer, real variables: {data['nb']}, {data['ni']}, {data['nr']}")
print("quadratic objective terms:", len(data["q0_bb"]))

instance = qn.Interpreter(data).eval_problem(problem)
print(f"decision variables: {len(instance.decision_variables)},"
      f" constraints: {len(instance.constraints)}")

# The starting point: a default value and the values the file lists, keyed by
# the file's 0-based variable index. Every variable of this file is binary, so
# variable k of the file is xb[k] of the model.
default, listed = extra["default_starting_x"], extra["starting_x"]
print(f"starting point: default {default:g}, {len(listed)} values listed")
state = {
    v.id: listed.get(v.subscripts[0], default)
    for v in instance.decision_variables
    if v.name == "xb"
}
solution = instance.evaluate(state)
print(f"objective at the starting point: {solution.objective:g}, feasible: {solution.feasible}")
print("published optimum:", PUBLISHED_OPTIMUM)
