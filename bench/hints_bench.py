"""Times Interpreter.eval_problem with the default hints against hints=[], to
show what one-hot detection costs: on the travelling-salesman model, whose two
families are one-hot, on an n-queens model, whose four families (rows,
columns and the two kinds of diagonals) are all `<= 1` and get no hint, and on
one-hot rows added one at a time, as a model built in a loop has them.

Run by hand: python3 bench/hints_bench.py [cities] [repetitions] [board] [rows]
(100 cities, an 8-by-8 board, and 500 and 4 times as many rows by default; the
times are processor times; the detector's own per-form figures:
build/bench-<name>/quennic_hints_bench)
"""

import pathlib
import statistics
import sys
import time

import numpy as np
import quennic as qn

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "examples"))
from tsp import build as tsp  # noqa: E402  (the example's model)


def queens():
    """At most one queen in each row, column and diagonal; as many queens as can be.
    A diagonal is the cells whose i + j (or i - j + N - 1) is the forall element's value."""
    N = qn.Placeholder("N", dtype=qn.DataType.INTEGER)
    x = qn.BinaryVar("x", shape=[N, N])
    i = qn.Element("i", belong_to=(0, N))
    j = qn.Element("j", belong_to=(0, N))
    s = qn.Element("s", belong_to=(0, 2 * N - 1))
    d = qn.Element("d", belong_to=(0, 2 * N - 1))
    problem = qn.Problem("queens", sense=qn.ProblemSense.MAXIMIZE)
    problem += qn.sum([i, j], x[i, j])
    problem += qn.Constraint("row", qn.sum(j, x[i, j]) <= 1, forall=i)
    problem += qn.Constraint("column", qn.sum(i, x[i, j]) <= 1, forall=j)
    problem += qn.Constraint("diagonal", qn.sum([i, (j, i + j == s)], x[i, j]) <= 1, forall=s)
    problem += qn.Constraint("anti-diagonal", qn.sum([i, (j, i - j + N - 1 == d)], x[i, j]) <= 1,
                             forall=d)
    return problem


def rows(n):
    """One constraint per row k, `qn.sum(i, x[k, i]) == 1`, each added with +=."""
    c = qn.Placeholder("c", ndim=2)
    x = qn.BinaryVar("x", shape=[c.len_at(0), c.len_at(1)])
    i = qn.Element("i", belong_to=c.len_at(1))
    problem = qn.Problem("rows")
    for k in range(n):
        problem += qn.Constraint(f"row {k}", qn.sum(i, x[k, i]) == 1)
    return problem, {"c": np.zeros((n, 10))}


def compare(title, problem, data, reps):
    times = {"default hints": [], "hints=[]": []}
    hints = None
    for _ in range(reps):  # alternate, so that both see the same machine load
        for label, kwargs in (("default hints", {}), ("hints=[]", {"hints": []})):
            start = time.process_time()
            instance = qn.Interpreter(data).eval_problem(problem, **kwargs)
            times[label].append(time.process_time() - start)
            if label == "default hints":
                hints = len(instance.constraint_hints.one_hot_constraints)
    with_hints = statistics.median(times["default hints"])
    without = statistics.median(times["hints=[]"])
    print(f"{title}: {len(instance.constraints)} constraints, {hints} one-hot hints")
    print(f"{'default hints':>14}: {with_hints * 1e3:.2f} ms (median of {reps})")
    print(f"{'hints=[]':>14}: {without * 1e3:.2f} ms")
    print(f"{'ratio':>14}: {with_hints / without:.3f}")


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    board = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    row_count = int(sys.argv[4]) if len(sys.argv) > 4 else 500
    distances = np.random.default_rng(0).integers(1, 100, size=(n, n)).astype(np.float64)
    compare(f"TSP n={n}", tsp(), {"d": distances}, reps)
    compare(f"{board}-queens", queens(), {"N": board}, reps)
    for count in (row_count, 4 * row_count):
        compare(f"{count} rows added one at a time", *rows(count), reps)


if __name__ == "__main__":
    main()
