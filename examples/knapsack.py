"""A knapsack problem: take the items of the largest total value whose
weights fit into the knapsack. Prints the model as text and as LaTeX, and
what the model queries say about it."""

import quennic as qn


def build():
    v = qn.Placeholder("v", ndim=1, description="values of the items")
    w = qn.Placeholder("w", ndim=1, description="weights of the items")
    W = qn.Placeholder("W", description="capacity of the knapsack")
    N = v.len_at(0, latex="N")
    x = qn.BinaryVar("x", shape=[N], description="1 when item i is taken")
    i = qn.Element("i", belong_to=(0, N))

    problem = qn.Problem("knapsack", sense=qn.ProblemSense.MAXIMIZE)
    problem += qn.sum(i, v[i] * x[i])
    problem += qn.Constraint("weight", qn.sum(i, w[i] * x[i]) <= W)
    return problem


problem = build()

# What the tests check the example against.
EXPECTED = {
    "name": "knapsack",
    "constraints": ["weight"],
    "variables": ["i", "len(v, 0)", "v", "x", "w", "W"],
    "placeholders": ["W", "v", "w"],
    "objective degree": "linear",
}


if __name__ == "__main__":
    print("objective:", problem.sense, problem.objective)
    for constraint in problem.constraints.values():
        print(constraint)
    print("variables:", [str(v) for v in qn.extract_variables(problem)])
    print("placeholders:", [p.name for p in problem.used_placeholders()])
    print("linear objective:", qn.is_linear(problem.objective))
    print(problem._repr_latex_())
