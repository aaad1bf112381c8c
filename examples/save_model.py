"""Saves a model to a file with `to_protobuf`, reads it back with
`from_protobuf`, and shows that the two models are the same and compile to
the same OMMX instance."""

import pathlib
import tempfile

import quennic as qn


def build():
    """A knapsack whose items may conflict: items i < j with conflict[i, j]
    equal to 1 are not taken together (one constraint for each such pair)."""
    v = qn.Placeholder("v", ndim=1, description="values of the items")
    w = qn.Placeholder("w", ndim=1, description="weights of the items")
    W = qn.Placeholder("W", description="capacity of the knapsack")
    conflict = qn.Placeholder("conflict", ndim=2, description="1 for items that conflict")
    N = v.len_at(0, latex="N")
    x = qn.BinaryVar("x", shape=[N], description="1 when item i is taken")
    i = qn.Element("i", belong_to=(0, N))
    j = qn.Element("j", belong_to=(0, N))

    problem = qn.Problem("knapsack with conflicts", sense=qn.ProblemSense.MAXIMIZE)
    problem += qn.sum(i, v[i] * x[i])
    problem += qn.Constraint("weight", qn.sum(i, w[i] * x[i]) <= W)
    problem += qn.Constraint(
        "conflict", x[i] + x[j] <= 1, forall=[i, (j, (j > i) & (conflict[i, j] == 1))]
    )
    return problem


def content(instance):
    """What a compiled instance says, as plain values that compare equal when
    two instances hold the same problem. Compare these, not `to_bytes()`:
    ommx writes the entries of a map (such as the parameters of a constraint
    of a forall over two elements) in no fixed order, so one instance has
    several byte strings."""
    return {
        "sense": instance.sense,
        "variables": {
            v.id: (v.kind, v.lower, v.upper, v.name, v.subscripts)
            for v in instance.decision_variables
        },
        "objective": instance.objective.terms,
        "constraints": {
            c.id: (c.equality, c.function.terms, c.name, c.subscripts, c.parameters)
            for c in instance.constraints
        },
        "hints": {
            h.id: sorted(h.variables) for h in instance.constraint_hints.one_hot_constraints
        },
    }


problem = build()
data = {
    "v": [10, 13, 18, 31, 7, 15],
    "w": [11, 15, 20, 35, 10, 33],
    "W": 47,
    "conflict": [[1 if {a, b} in ({0, 3}, {2, 4}) else 0 for b in range(6)] for a in range(6)],
}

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
print("conflict constraints:", [c.subscripts for c in after.constraints if c.name == "conflict"])
print("same instance:", content(before) == content(after))
