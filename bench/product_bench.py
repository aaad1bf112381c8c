"""Times products of polynomials compiled by `Interpreter.eval_problem`
(`hints=[]`), each beside ommx's `Instance.from_bytes` of the same instance in
the same run, as the ratio of the two, with the peak memory of the process.
The compile's own part, without its hand-over of the bytes to ommx.v1, is
timed apart.

- nested: `prod(i, prod(i2, sum(k, x[i2, k]) - 2.5)) == 1` over i, i2 below N
  and k from 1 to N - 1. Its last product pairs 160,000 terms with 256 at
  N = 4 into 1.5 million terms: most pairs meet others in one term.
- apart: `sum(i, x[i]) ** 3 * sum(j, y[j])` over 60 and 120 variables, the
  objective. Every pair of its last product is a term of its own (4.5
  million).
- square: `(sum(i, x[i]) - 1) ** 2` over 3,000 variables, the objective:
  9 million pairs of linear terms, x y and y x making one of its 4.5
  million terms.

Each case runs in a process of its own, so that its peak is its own: the peak
resident size at the end of its first compile, of which the imports take
about 120 MB. The figures are the
best of three runs (one with --quick). To time another build, run the script
with that build's package first on PYTHONPATH.

Run by hand: python3 bench/product_bench.py [--quick] [--case nested|apart|square]
"""

import argparse
import json
import subprocess
import sys

CHILD = """
import json, resource, sys, time
import ommx.v1
import quennic as qn

case, runs = sys.argv[1], int(sys.argv[2])
p = qn.Problem(case)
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
else:
    A, B = qn.Placeholder("A"), qn.Placeholder("B")
    x, y = qn.BinaryVar("x", shape=[A]), qn.BinaryVar("y", shape=[B])
    i, j = qn.Element("i", belong_to=A), qn.Element("j", belong_to=B)
    p += qn.sum(i, x[i]) ** 3 * qn.sum(j, y[j])
    data = {"A": 60, "B": 120}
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
    parser.add_argument("--case", choices=["nested", "apart", "square"], action="append")
    args = parser.parse_args()
    runs = 1 if args.quick else 3
    print("products compiled by eval_problem, beside ommx's Instance.from_bytes of the same "
          "instance")
    print(f"{'case':>7} {'MB':>6} {'compile s':>10} {'own s':>6} {'read s':>7} {'ratio':>6} "
          f"{'peak GB':>8}")
    for case in args.case or ["nested", "apart", "square"]:
        out = subprocess.run([sys.executable, "-c", CHILD, case, str(runs)], check=True,
                             capture_output=True, text=True).stdout
        r = json.loads(out)
        print(f"{case:>7} {r['bytes'] / 1e6:>6.1f} {r['compile']:>10.2f} {r['own']:>6.2f} "
              f"{r['read']:>7.2f} {r['compile'] / r['read']:>6.2f} {r['peak'] / 2**30:>8.2f}")


if __name__ == "__main__":
    main()
