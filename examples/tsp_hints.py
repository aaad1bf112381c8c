"""Compiles the travelling-salesman model for three cities and prints the
one-hot constraint hints that the compiler found: each constraint instance
says that exactly one of its binary variables is 1, which solvers and QUBO
converters use to encode the variables more compactly."""

import quennic as qn
from tsp import build

distances = [[0, 3, 4], [3, 0, 1], [4, 1, 0]]
instance = qn.Interpreter({"d": distances}).eval_problem(build())

constraints = {c.id: c for c in instance.constraints}
variables = {v.id: v for v in instance.decision_variables}
for hint in instance.constraint_hints.one_hot_constraints:
    c = constraints[hint.id]
    members = " ".join(f"x{variables[v].subscripts}" for v in hint.variables)
    print(f"{c.name} {c.subscripts}: one of {members}")
