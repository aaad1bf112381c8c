"""Times Interpreter.eval_problem on two model families and compares our own
work (evaluation and encoding) with ommx.v1.Instance.from_bytes on the same
bytes.

Run by hand: python3 bench/interpreter_bench.py [--quick]
"""

import resource
import sys
import time
from unittest import mock

import numpy as np
import ommx.v1
import quennic as qn


def dense_lp():
    N = qn.Placeholder("N")
    x = qn.ContinuousVar("x", shape=[N, N], lower_bound=0, upper_bound=10)
    y = qn.ContinuousVar("y", shape=[N, N], lower_bound=0, upper_bound=10)
    i = qn.Element("i", belong_to=(1, N))
    j = qn.Element("j", belong_to=(1, N))
    p = qn.Problem("dense_lp")
    p += qn.sum([i, j], 2 * x[i, j] + y[i, j])
    p += qn.Constraint("diff", x[i, j] - y[i, j] >= i, forall=[i, j])
    p += qn.Constraint("sum", x[i, j] + y[i, j] >= 0, forall=[i, j])
    return p


def tsp():
    d = qn.Placeholder("d", ndim=2)
    n = d.len_at(0, latex="n")
    x = qn.BinaryVar("x", shape=[n, n])
    i = qn.Element("i", belong_to=n)
    j = qn.Element("j", belong_to=n)
    t = qn.Element("t", belong_to=n)
    p = qn.Problem("tsp")
    p += qn.sum([i, j, t], d[i, j] * x[i, t] * x[j, (t + 1) % n])
    p += qn.Constraint("one_city", qn.sum(i, x[i, t]) == 1, forall=t)
    p += qn.Constraint("one_time", qn.sum(t, x[i, t]) == 1, forall=i)
    return p


def measure(problem, data):
    interpreter = qn.Interpreter(data)
    captured = {}
    real = ommx.v1.Instance.from_bytes

    def capture(b):
        captured["bytes"] = b
        return None

    with mock.patch.object(ommx.v1.Instance, "from_bytes", capture):
        start = time.perf_counter()
        interpreter.eval_problem(problem)
        ours = time.perf_counter() - start
    start = time.perf_counter()
    real(captured["bytes"])
    theirs = time.perf_counter() - start
    return ours, theirs, len(captured["bytes"])


def main():
    quick = "--quick" in sys.argv
    cases = [("dense LP", dense_lp(), lambda n: {"N": n + 1}, [100, 300] if quick else [100, 300, 1000])]
    rng = np.random.default_rng(0)
    cases.append(("TSP", tsp(), lambda n: {"d": rng.integers(1, 100, size=(n, n)).astype(np.float64)},
                  [20, 50] if quick else [20, 50, 100]))
    print(f"{'model':10} {'size':>6} {'ours [s]':>10} {'ommx [s]':>10} {'ratio':>6} {'MiB':>8} {'peak RSS MiB':>12}")
    for name, problem, data, sizes in cases:
        for n in sizes:
            ours, theirs, size = measure(problem, data(n))
            peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
            print(f"{name:10} {n:>6} {ours:>10.3f} {theirs:>10.3f} {ours / theirs:>6.2f} "
                  f"{size / 2**20:>8.1f} {peak:>12.0f}")


if __name__ == "__main__":
    main()
