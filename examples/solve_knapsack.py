"""Compiles the knapsack model with instance data into an OMMX instance and
solves it with HiGHS through the OMMX adapter."""

from ommx_highs_adapter import OMMXHighsAdapter

import quennic as qn
from knapsack import build

data = {
    "v": [10, 13, 18, 31, 7, 15],
    "w": [11, 15, 20, 35, 10, 33],
    "W": 47,
}
instance = qn.Interpreter(data).eval_problem(build())
solution = OMMXHighsAdapter.solve(instance)

print("decision variables:", len(instance.decision_variables))
print("optimal value:", solution.objective)
print("items taken:", [
    v.subscripts[0] for v in solution.decision_variables if v.value > 0.5
])
