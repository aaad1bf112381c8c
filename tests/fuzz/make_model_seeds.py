"""Writes the seeds of the model_reader harness: the models of examples/ and a
few objects of every kind, serialised with to_protobuf.

Run with the package under test importable:
    PYTHONPATH=build/dev-<name>/pkg python3 tests/fuzz/make_model_seeds.py
"""

import pathlib
import runpy

import quennic as qn

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "tests" / "fuzz" / "seeds"


def objects():
    for name in ("knapsack", "tsp"):
        yield name, runpy.run_path(str(ROOT / "examples" / f"{name}.py"))["problem"]
    N = qn.Placeholder("N")
    a = qn.Placeholder("a", ndim=2)
    i = qn.Element("i", belong_to=N)
    r = qn.Element("r", belong_to=a)
    x = qn.IntegerVar("x", shape=[N], lower_bound=qn.Placeholder("l", ndim=1), upper_bound=N)
    y = qn.SemiContinuousVar("y", shape=[N, 2], lower_bound=a, upper_bound=a[0, 0])
    yield "expression", qn.sum((i, (i != 2) & (i < N)), x[i] * (qn.abs(r.len_at(0)) % 3) + y[i, 0])
    yield "condition", (N >= 1) ^ ((N % 2 == 0) | (N < 9))
    yield "constraint", qn.Constraint("c", x[i] ** 2 <= a[i, 0], forall=[(i, i > 0)])
    yield "penalty", qn.CustomPenaltyTerm("p", qn.min(N, 3) * x[i], forall=i)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for name, obj in objects():
        (OUT / f"{name}.pb").write_bytes(qn.to_protobuf(obj))


if __name__ == "__main__":
    main()
