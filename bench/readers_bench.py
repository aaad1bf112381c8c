"""Times the MPS and QPLIB readers on generated files of 10^5 and 10^6
non-zeros: our reader alone (a small C++ driver, bench/read_bench.cpp), then
load_mps / load_qplib, then those plus Interpreter(data).eval_problem, beside
ommx's own Instance.load_mps / load_qplib and HiGHS reading the same MPS file.
Last, a file that ranges one row again and again (each range row named with
one more "_" than the last), with 1,000 and 8,000 RANGES lines: the ratio of
the two times, about 8 where reading is linear.

Run by hand: python3 bench/readers_bench.py [--quick]
"""

import gc
import gzip
import importlib
import math
import os
import pathlib
import random
import subprocess
import sys
import tempfile
import time

import ommx.v1
import quennic as qn

ROOT = pathlib.Path(__file__).resolve().parents[1]


def highspy():
    """HiGHS for the benchmark only: installed here when missing."""
    try:
        return importlib.import_module("highspy")
    except ImportError:
        subprocess.check_call([sys.executable, "-m", "pip", "install", "-q", "highspy"])
        return importlib.import_module("highspy")


def write_mps(path, nnz, seed=0):
    """A MIP in free MPS: 10 coefficients per column, a quarter of the
    columns integer, every row type, right-hand sides and upper bounds."""
    rng = random.Random(seed)
    n = nnz // 10
    m = max(10, n // 2)
    out = ["NAME          BENCH", "ROWS", " N  obj"]
    out += [f" {'LEG'[r % 3]}  R{r}" for r in range(m)]
    out.append("COLUMNS")
    integer = False
    for c in range(n):
        if (c % 4 == 0) != integer:
            integer = not integer
            out.append(f"    M  'MARKER'  '{'INTORG' if integer else 'INTEND'}'")
        out.append(f"    C{c}  obj  {rng.randint(-50, 50)}")
        out += [f"    C{c}  R{r}  {rng.uniform(-10, 10):.6g}" for r in rng.sample(range(m), 10)]
    if integer:
        out.append("    M  'MARKER'  'INTEND'")
    out.append("RHS")
    out += [f"    RHS  R{r}  {rng.uniform(1, 100):.6g}" for r in range(m)]
    out.append("BOUNDS")
    out += [f" UP BND  C{c}  {rng.randint(1, 20)}" for c in range(n)]
    out.append("ENDATA")
    with gzip.open(path, "wt", compresslevel=6) as f:
        f.write("\n".join(out) + "\n")


def write_qplib(path, nnz, seed=0):
    """A QML file: a tenth of the non-zeros in the quadratic objective, the
    rest in linear constraints of 10 terms, binaries and bounded reals."""
    rng = random.Random(seed)
    n = nnz // 10
    m = (nnz - nnz // 10) // 10
    out = ["BENCH", "QML", "minimize", str(n), str(m)]
    quadratic = sorted({(rng.randrange(n), rng.randrange(n)) for _ in range(nnz // 10)})
    out.append(str(len(quadratic)))
    out += [f"{max(i, j) + 1} {min(i, j) + 1} {rng.uniform(-5, 5):.6g}" for i, j in quadratic]
    out += ["0.0", str(n)] + [f"{i + 1} {rng.uniform(-5, 5):.6g}" for i in range(n)]
    out += ["0.0", str(m * 10)]
    for c in range(m):
        out += [f"{c + 1} {i + 1} {rng.uniform(-10, 10):.6g}" for i in sorted(rng.sample(range(n), 10))]
    out += ["1e30", "-1e30", "0", "1e30", str(m)]
    out += [f"{c + 1} {rng.uniform(1, 100):.6g}" for c in range(m)]
    out += ["0", "0", "10", "0"]
    out += ["0", str(n // 2)] + [f"{i + 1} 2" for i in range(0, n, 2)]
    out += ["0", "0", "0", "0", "0", "0", "0", "0"]
    pathlib.Path(path).write_text("\n".join(out) + "\n")


def build_driver(directory):
    """Our readers alone, compiled with the flags of a release build."""
    exe = os.path.join(directory, "read_bench")
    sources = sorted(str(p) for p in (ROOT / "src" / "readers").glob("*.cpp"))
    subprocess.check_call(
        ["g++", "-O2", "-DNDEBUG", "-std=c++20", f"-I{ROOT / 'src'}", *sources,
         str(ROOT / "bench" / "read_bench.cpp"), "-lz", "-o", exe]  # fmt: skip
    )
    return exe


def best_of(repeats, f):
    best = None
    for _ in range(repeats):
        start = time.perf_counter()
        result = f()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def reader_alone(exe, path, repeats):
    times = []
    for _ in range(repeats):
        line = subprocess.check_output([exe, path], text=True).split()
        times.append(float(line[1]))
    return min(times)


def write_ranges(path, n):
    """One row ranged `n` times."""
    text = "ROWS\n N obj\n L r\nCOLUMNS\n x r 1\nRANGES\n" + " R r 1\n" * n
    with gzip.open(path, "wt") as f:
        f.write(text)


def ranges_ratio(exe, directory, repeats=20):
    """The lines that report the times of the two files and their ratio. The
    files are loaded in turn, so that each sees the machine alike, and the
    cyclic collector is paused while load_mps is timed: its full passes fall
    on one load or another."""
    paths = []
    for n in (1000, 8000):
        paths.append(os.path.join(directory, f"ranges_{n}.mps.gz"))
        write_ranges(paths[-1], n)
    reader = [reader_alone(exe, path, repeats) for path in paths]
    load = [math.inf] * len(paths)
    gc.disable()
    try:
        for _ in range(repeats):
            for k, path in enumerate(paths):
                start = time.perf_counter()
                loaded = qn.load_mps(path)
                load[k] = min(load[k], time.perf_counter() - start)
                del loaded
    finally:
        gc.enable()
    return [
        f"repeated RANGES on one row, {what}: 1,000 lines {small * 1e3:.2f} ms, "
        f"8,000 lines {large * 1e3:.2f} ms, ratio {large / small:.1f}"
        for what, (small, large) in [("mps reader", reader), ("load_mps", load)]
    ]


def main():
    quick = "--quick" in sys.argv
    sizes = [10**5] if quick else [10**5, 10**6]
    hs = highspy()
    with tempfile.TemporaryDirectory() as tmp:
        exe = build_driver(tmp)
        rows = []
        for nnz in sizes:
            repeats = 3 if nnz <= 10**5 else 1
            mps = os.path.join(tmp, f"bench_{nnz}.mps.gz")
            qplib = os.path.join(tmp, f"bench_{nnz}.qplib")
            write_mps(mps, nnz)
            write_qplib(qplib, nnz)

            def eval_mps():
                problem, data = qn.load_mps(mps)
                return qn.Interpreter(data).eval_problem(problem)

            def eval_qplib():
                problem, data = qn.load_qplib(qplib)
                return qn.Interpreter(data).eval_problem(problem)

            def highs_read():
                h = hs.Highs()
                h.setOptionValue("output_flag", False)
                return h.readModel(mps)

            row = {"nnz": nnz}
            row["mps reader"] = reader_alone(exe, mps, repeats)
            row["load_mps"] = best_of(repeats, lambda: qn.load_mps(mps))[0]
            row["load_mps+eval"], ours = best_of(repeats, eval_mps)
            row["ommx load_mps"], theirs = best_of(repeats, lambda: ommx.v1.Instance.load_mps(mps))
            row["highs readModel"] = best_of(repeats, highs_read)[0]
            row["qplib reader"] = reader_alone(exe, qplib, repeats)
            row["load_qplib"] = best_of(repeats, lambda: qn.load_qplib(qplib))[0]
            row["load_qplib+eval"], q_ours = best_of(repeats, eval_qplib)
            row["ommx load_qplib"], q_theirs = best_of(
                repeats, lambda: ommx.v1.Instance.load_qplib(qplib)
            )
            assert len(ours.decision_variables) == len(theirs.decision_variables)
            assert len(q_ours.decision_variables) == len(q_theirs.decision_variables)
            rows.append(row)
        ranges = ranges_ratio(exe, tmp)

    columns = [k for k in rows[0] if k != "nnz"]
    print(f"{'seconds':<18}" + "".join(f"{r['nnz']:>12,}" for r in rows))
    for c in columns:
        print(f"{c:<18}" + "".join(f"{r[c]:>12.3f}" for r in rows))
    for r in rows:
        print(
            f"nnz {r['nnz']:,}: mps reader / HiGHS {r['mps reader'] / r['highs readModel']:.2f}, "
            f"load_mps+eval / ommx {r['load_mps+eval'] / r['ommx load_mps']:.2f}, "
            f"load_qplib+eval / ommx {r['load_qplib+eval'] / r['ommx load_qplib']:.2f}"
        )
    if len(rows) == 2:
        growth = {c: rows[1][c] / rows[0][c] for c in columns}
        print("growth for 10x the non-zeros: " + ", ".join(f"{c} {g:.1f}x" for c, g in growth.items()))
    print("\n".join(ranges))


if __name__ == "__main__":
    main()
