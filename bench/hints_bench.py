"""Times Interpreter.eval_problem on the travelling-salesman model with the
default hints against hints=[], to show what one-hot detection costs.

Run by hand: python3 bench/hints_bench.py [n] [repetitions]
(the detector's own per-form figures: build/cpp-<name>/quennic_hints_bench)
"""

import statistics
import sys
import time

import numpy as np
import quennic as qn


def tsp():
    d = qn.Placeholder("d", ndim=2)
    n = d.len_at(0, latex="n")
    x = qn.BinaryVar("x", shape=[n, n])
    i, j, t = (qn.Element(s, belong_to=n) for s in "ijt")
    p = qn.Problem("tsp")
    p += qn.sum([i, j, t], d[i, j] * x[i, t] * x[j, (t + 1) % n])
    p += qn.Constraint("one city a step", qn.sum(i, x[i, t]) == 1, forall=t)
    p += qn.Constraint("one step a city", qn.sum(t, x[i, t]) == 1, forall=i)
    return p


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    problem = tsp()
    data = {"d": np.random.default_rng(0).integers(1, 100, size=(n, n)).astype(np.float64)}
    times = {"default hints": [], "hints=[]": []}
    hints = None
    for _ in range(reps):  # alternate, so that both see the same machine load
        for label, kwargs in (("default hints", {}), ("hints=[]", {"hints": []})):
            start = time.perf_counter()
            instance = qn.Interpreter(data).eval_problem(problem, **kwargs)
            times[label].append(time.perf_counter() - start)
            if label == "default hints":
                hints = len(instance.constraint_hints.one_hot_constraints)
    with_hints = statistics.median(times["default hints"])
    without = statistics.median(times["hints=[]"])
    print(f"TSP n={n}: {hints} one-hot hints")
    print(f"{'default hints':>14}: {with_hints:.3f} s (median of {reps})")
    print(f"{'hints=[]':>14}: {without:.3f} s")
    print(f"{'ratio':>14}: {with_hints / without:.3f}")


if __name__ == "__main__":
    main()
