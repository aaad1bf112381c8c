"""Times Interpreter.eval_problem on the travelling-salesman model with the
default hints against hints=[], to show what one-hot detection costs.

Run by hand: python3 bench/hints_bench.py [n] [repetitions]
(the detector's own per-form figures: build/bench-<name>/quennic_hints_bench)
"""

import pathlib
import statistics
import sys
import time

import numpy as np
import quennic as qn

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "examples"))
from tsp import build as tsp  # noqa: E402  (the example's model)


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
