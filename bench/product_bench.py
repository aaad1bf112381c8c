"""Times products of polynomials compiled by `Interpreter.eval_problem`
(`hints=[]`), each beside ommx's `Instance.from_bytes` of the same instance in
the same run, as the ratio of the two, with the peak memory of the process.
The compile's own part, without its hand-over of the bytes to ommx.v1, is
timed apart.

Large products:
- nested: `prod(i, prod(i2, sum(k, x[i2, k]) - 2.5)) == 1` over i, i2 below N
  and k from 1 to N - 1. Its last product pairs 160,000 terms with 256 at
  N = 4 into 1.5 million terms: most pairs meet others in one term.
- apart: `sum(i, x[i]) ** 3 * sum(j, y[j])` over 60 and 120 variables, the
  objective. Every pair of its last product is a term of its own (4.5
  million).
- square: `(sum(i, x[i]) - 1) ** 2` over 3,000 variables, the objective:
  9 million pairs of linear terms, x y and y x making one of its 4.5
  million terms.

Small products, one in each of 20,000 rows of the objective:
- cube: `sum(i, (x[i % 3] - 0.5) ** 3)`;
- pair: `sum(i, (x[i] + 1) * (x[(i + 1) % N] - 1))`;
- onehot: `sum(i, (sum(j, z[i, j]) - 1) ** 2)`, 3 terms a row;
- times: `sum(i, sum(j, z[i, j]) * x[i])`, 3 terms a row.
Where the work is small, what each call costs beside it shows: the small
cases also run under an address-space limit (RLIMIT_AS) of 1 TB, which they
never reach (--limit runs every case under it alone).

Each case runs in a process of its own, so that its peak is its own: the peak
resident size at the end of its first compile, of which the imports take
about 120 MB. The figures are the best of three runs (one with --quick; the
small cases take the best of five times as many). To time another build, run
the script with that build's package first on PYTHONPATH.

Run by hand: python3 bench/product_bench.py [--quick] [--case NAME]... [--limit]
"""

import argparse
import json
import subprocess
import sys

LARGE = ["nested", "apart", "square"]
SMALL = ["cube", "pair", "onehot", "times"]

CHILD = """
import json, resource, sys, time
import ommx.v1
import quennic as qn

case, runs, limit = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
if limit:
    hard = resource.getrlimit(resource.RLIMIT_AS)[1]
    soft = 1 << 40 if hard == resource.RLIM_INFINITY else min(1 << 40, hard)
    resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
p = qn.Problem(case)
rows = 20_000
if case == "nested":
    N = qn.Placeholder("N")
    x = qn.BinaryVar("x", shape=[N, N])
    i, i2 = qn.Element("i", belong_to=N), qn.Element("i2", belong_to=N)
    k = qn.Element("k", belong_to=(1, N))
    p += qn.Constraint("c", qn.prod(i, qn.prod(i2, qn.sum(k, x[i2, k]) - 2.5)) == 1)
    data = {"N": 4}
elif case == "square":
    n = qn.Placeholder("n")
    x = qn.BinaryVar("x", shape=[n])
    i = qn.Element("i", belong_to=n)
    p += (qn.sum(i, x[i]) - 1) ** 2
    data = {"n": 3000}
elif case == "apart":
    A, B = qn.Placeholder("A"), qn.Placeholder("B")
    x, y = qn.BinaryVar("x", shape=[A]), qn.BinaryVar("y", shape=[B])
    i, j = qn.Element("i", belong_to=A), qn.Element("j", belong_to=B)
    p += qn.sum(i, x[i]) ** 3 * qn.sum(j, y[j])
    data = {"A": 60, "B": 120}
else:
    N = qn.Placeholder("N")
    i = qn.Element("i", belong_to=N)
    j = qn.Element("j", belong_to=3)
    data = {"N": rows}
    if case == "cube":
        x = qn.BinaryVar("x", shape=[3])
        p += qn.sum(i, (x[i % 3] - 0.5) ** 3)
    elif case == "pair":
        x = qn.BinaryVar("x", shape=[N])
        p += qn.sum(i, (x[i] + 1) * (x[(i + 1) % N] - 1))
    else:
        x = qn.BinaryVar("x", shape=[N])
        z = qn.BinaryVar("z", shape=[N, 3])
        if case == "onehot":
            p += qn.sum(i, (qn.sum(j, z[i, j]) - 1) ** 2)
        else:
            p += qn.sum(i, qn.sum(j, z[i, j]) * x[i])
compile_s = own_s = read_s = float("inf")
peak = None
from_bytes = ommx.v1.Instance.from_bytes
for _ in range(runs):
    start = time.perf_counter()
    instance = qn.Interpreter(data).eval_problem(p, hints=[])
    compile_s = min(compile_s, time.perf_counter() - start)
    if peak is None:  # of the first compile, its hand-over to ommx.v1 included
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    data_bytes = instance.to_bytes()
    del instance
    # The compile without the hand-over: the bytes, not ommx's reading of them.
    ommx.v1.Instance.from_bytes = staticmethod(lambda b: b)
    start = time.perf_counter()
    qn.Interpreter(data).eval_problem(p, hints=[])
    own_s = min(own_s, time.perf_counter() - start)
    ommx.v1.Instance.from_bytes = from_bytes
    start = time.perf_counter()
    ommx.v1.Instance.from_bytes(data_bytes)
    read_s = min(read_s, time.perf_counter() - start)
print(json.dumps({"compile": compile_s, "own": own_s, "read": read_s, "bytes": len(data_bytes),
                  "peak": peak}))
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--case", choices=LARGE + SMALL, action="append")
    parser.add_argument("--limit", action="store_true",
                        help="run every case under an address-space limit of 1 TB only")
    args = parser.parse_args()
    runs = 1 if args.quick else 3
    print("products compiled by eval_problem, beside ommx's Instance.from_bytes of the same "
          "instance")
    print(f"{'case':>7} {'limit':>5} {'MB':>6} {'compile s':>10} {'own ms':>8} {'read s':>7} "
          f"{'ratio':>6} {'peak GB':>8}")
    for case in args.case or LARGE + SMALL:
        small = case in SMALL
        limits = [True] if args.limit else [False, True] if small else [False]
        for limit in limits:
            out = subprocess.run(
                [sys.executable, "-c", CHILD, case, str(runs * 5 if small else runs),
                 "1" if limit else "0"], check=True, capture_output=True, text=True).stdout
            r = json.loads(out)
            print(f"{case:>7} {'1 TB' if limit else '-':>5} {r['bytes'] / 1e6:>6.1f} "
                  f"{r['compile']:>10.3f} {r['own'] * 1e3:>8.1f} {r['read']:>7.3f} "
                  f"{r['compile'] / r['read']:>6.2f} {r['peak'] / 2**30:>8.2f}")


if __name__ == "__main__":
    main()
