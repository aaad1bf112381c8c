"""Saves the knapsack model to a file with `to_protobuf`, reads it back with
`from_protobuf`, and shows that the two models are the same and compile to
the same OMMX instance."""

import pathlib
import tempfile

import quennic as qn
from knapsack import build

problem = build()
data = {"v": [10, 13, 18, 31, 7, 15], "w": [11, 15, 20, 35, 10, 33], "W": 47}

with tempfile.TemporaryDirectory() as folder:
    path = pathlib.Path(folder) / "knapsack.pb"
    path.write_bytes(qn.to_protobuf(problem))
    print(f"saved {path.name}: {path.stat().st_size} bytes")
    loaded = qn.from_protobuf(path.read_bytes())

print("read back:", type(loaded).__name__, repr(loaded.name))
print("objective:", loaded.sense, loaded.objective)
for constraint in loaded.constraints.values():
    print(constraint)
print("is_same:", qn.is_same(problem, loaded))

# Descriptions and LaTeX texts are not saved; the compiled instances agree.
before = qn.Interpreter(data).eval_problem(problem)
after = qn.Interpreter(data).eval_problem(loaded)
print("same instance:", before.to_bytes() == after.to_bytes())
