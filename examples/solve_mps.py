"""Loads MIPLIB's p0033 from a gzip-compressed MPS file, compiles it into an
OMMX instance, solves it with HiGHS and prints the result beside the
published optimum."""

import pathlib

from ommx_highs_adapter import OMMXHighsAdapter

import quennic as qn

DATA = pathlib.Path(__file__).resolve().parent / "data"
PUBLISHED_OPTIMUM = 3089  # from the MIPLIB 3 header of the file

# The model is the same for every MPS file; the file's numbers fill `data`.
problem, data = qn.load_mps(str(DATA / "p0033.mps.gz"))
print(f"problem {problem.name!r}, {problem.sense}")
print("constraint families:", list(problem.constraints))
print(f"binary, integer, real columns: {data['nb']}, {data['ni']}, {data['nr']}")

instance = qn.Interpreter(data).eval_problem(problem)
print("decision variables:", len(instance.decision_variables))
print("constraints:", len(instance.constraints))

solution = OMMXHighsAdapter.solve(instance)
print(f"HiGHS objective: {solution.objective:g} (published optimum {PUBLISHED_OPTIMUM})")
print("variables at 1:", sorted(
    v.subscripts[0] for v in solution.decision_variables if v.value > 0.5))
