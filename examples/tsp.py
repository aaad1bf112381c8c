"""A travelling-salesman problem: x[i, t] is 1 when city i is visited at step
t of the tour; the objective is the length of the closed tour. Prints the
model as text and as LaTeX, and what the model queries say about it."""

import quennic as qn


def build():
    d = qn.Placeholder("d", ndim=2, description="distances between the cities")
    N = d.len_at(0, latex="N")
    x = qn.BinaryVar("x", shape=[N, N], description="1 when city i is visited at step t")
    i = qn.Element("i", belong_to=(0, N))
    j = qn.Element("j", belong_to=(0, N))
    t = qn.Element("t", belong_to=(0, N))

    problem = qn.Problem("tsp")
    problem += qn.sum([i, j, t], d[i, j] * x[i, t] * x[j, (t + 1) % N])
    problem += qn.Constraint("one city a step", qn.sum(i, x[i, t]) == 1, forall=t)
    problem += qn.Constraint("one step a city", qn.sum(t, x[i, t]) == 1, forall=i)
    return problem


problem = build()

# What the tests check the example against.
EXPECTED = {
    "name": "tsp",
    "constraints": ["one city a step", "one step a city"],
    "variables": ["i", "len(d, 0)", "d", "j", "t", "x"],
    "placeholders": ["d"],
    "objective degree": "quadratic",
}


if __name__ == "__main__":
    print("objective:", problem.sense, problem.objective)
    for constraint in problem.constraints.values():
        print(constraint)
    print("variables:", [str(v) for v in qn.extract_variables(problem)])
    print("placeholders:", [p.name for p in problem.used_placeholders()])
    print("quadratic objective:", qn.is_quadratic(problem.objective))
    print(problem._repr_latex_())
