"""Times Interpreter.eval_problem against linopy on three model families, each
library in its own process, and prints for every model and size:

- ours: our own work (evaluation and encoding), with ommx.v1.Instance.from_bytes
  stubbed out so that only the bytes are made;
- ommx: ommx.v1.Instance.from_bytes on the same bytes (the floor a caller pays);
- total: eval_problem as a user calls it, ommx's reader included;
- linopy: linopy's model build plus `to_file` of an LP file;
- the peak memory above the process's baseline (after the imports) of our
  work, of ommx's reader alone, of the whole eval_problem and of linopy, the
  size of the instance bytes, and the memory target (twice the bytes plus the
  reader's peak) that the whole eval_problem is held to.

linopy is a peer for this benchmark only: when it is not importable, it is
installed into a private virtual environment under build/ (which sees the
system packages), never into the project's dependencies.

Run by hand: python3 bench/interpreter_bench.py [--quick] [--models dense,tsp,small]
"""

import argparse
import gc
import json
import os
import pathlib
import resource
import subprocess
import sys
import tempfile
import time

from peer_python import peer_python


SIZES = {
    "dense": ([100, 300], [100, 300, 1000]),
    "tsp": ([20, 50], [20, 50, 100]),
    # Non-zeros of the model of many small constraints: 3 per variable.
    "small": ([10**5], [10**5, 10**6]),
}


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def peak_bytes():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


# ---- quennic models ---------------------------------------------------------


def quennic_model(name, n):
    import numpy as np
    import quennic as qn

    if name == "dense":
        N = qn.Placeholder("N")
        x = qn.ContinuousVar("x", shape=[N, N], lower_bound=0, upper_bound=10)
        y = qn.ContinuousVar("y", shape=[N, N], lower_bound=0, upper_bound=10)
        i = qn.Element("i", belong_to=(1, N))
        j = qn.Element("j", belong_to=(1, N))
        p = qn.Problem("dense_lp")
        p += qn.sum([i, j], 2 * x[i, j] + y[i, j])
        p += qn.Constraint("diff", x[i, j] - y[i, j] >= i, forall=[i, j])
        p += qn.Constraint("sum", x[i, j] + y[i, j] >= 0, forall=[i, j])
        return p, {"N": n + 1}
    if name == "tsp":
        d = qn.Placeholder("d", ndim=2)
        m = d.len_at(0, latex="n")
        x = qn.BinaryVar("x", shape=[m, m])
        i = qn.Element("i", belong_to=m)
        j = qn.Element("j", belong_to=m)
        t = qn.Element("t", belong_to=m)
        p = qn.Problem("tsp")
        p += qn.sum([i, j, t], d[i, j] * x[i, t] * x[j, (t + 1) % m])
        p += qn.Constraint("one_city", qn.sum(i, x[i, t]) == 1, forall=t)
        p += qn.Constraint("one_time", qn.sum(t, x[i, t]) == 1, forall=i)
        rng = np.random.default_rng(0)
        return p, {"d": rng.integers(1, 100, size=(n, n)).astype(np.float64)}
    # Many small constraints: a chain x[i] - x[i + 1] <= d[i] and a linear
    # objective, about n / 3 variables and rows for n non-zeros.
    count = n // 3
    c = qn.Placeholder("c", ndim=1)
    dd = qn.Placeholder("dd", ndim=1)
    N = c.len_at(0, latex="N")
    x = qn.ContinuousVar("x", shape=[N], lower_bound=0, upper_bound=10)
    i = qn.Element("i", belong_to=N)
    k = qn.Element("k", belong_to=dd.len_at(0, latex="M"))
    p = qn.Problem("small")
    p += qn.sum(i, c[i] * x[i])
    p += qn.Constraint("chain", x[k] - x[k + 1] <= dd[k], forall=k)
    rng = np.random.default_rng(0)
    return p, {"c": rng.random(count), "dd": rng.random(count - 1)}


def run_quennic(name, n, path):
    """Our work with the reader stubbed; the bytes are saved to `path`."""
    from unittest import mock

    import ommx.v1
    import quennic as qn

    problem, data = quennic_model(name, n)
    gc.collect()
    base = rss_bytes()
    interpreter = qn.Interpreter(data)
    captured = {}

    def capture(b):
        captured["bytes"] = b

    with mock.patch.object(ommx.v1.Instance, "from_bytes", capture):
        start = time.perf_counter()
        interpreter.eval_problem(problem)
        ours = time.perf_counter() - start
    ours_peak = peak_bytes() - base
    pathlib.Path(path).write_bytes(captured["bytes"])
    return {"ours": ours, "ours_peak": ours_peak, "bytes": len(captured["bytes"])}


def run_ommx(path):
    """ommx's reader alone on the bytes: its time, its peak and what it keeps."""
    import ommx.v1

    data_bytes = pathlib.Path(path).read_bytes()
    gc.collect()
    base = rss_bytes()
    start = time.perf_counter()
    instance = ommx.v1.Instance.from_bytes(data_bytes)
    reader = time.perf_counter() - start
    return {"ommx": reader, "ommx_peak": peak_bytes() - base, "ommx_held": rss_bytes() - base,
            "check": len(instance.decision_variables)}


def run_quennic_total(name, n):
    """eval_problem as a user calls it: the instance as ommx holds it."""
    import ommx.v1  # noqa: F401 (imported before the baseline, as in the other workers)
    import quennic as qn

    problem, data = quennic_model(name, n)
    gc.collect()
    base = rss_bytes()
    start = time.perf_counter()
    instance = qn.Interpreter(data).eval_problem(problem)
    total = time.perf_counter() - start
    return {"total": total, "total_peak": peak_bytes() - base, "vars": len(instance.decision_variables)}


# ---- linopy models ----------------------------------------------------------


def run_linopy(name, n):
    import numpy as np
    import pandas as pd
    import xarray as xr
    import linopy

    gc.collect()
    base = rss_bytes()
    start = time.perf_counter()
    m = linopy.Model()
    if name == "dense":
        idx = pd.RangeIndex(1, n + 1)
        coords = [idx.rename("i"), idx.rename("j")]
        x = m.add_variables(lower=0, upper=10, coords=coords, name="x")
        y = m.add_variables(lower=0, upper=10, coords=coords, name="y")
        m.add_objective((2 * x + y).sum())
        i = xr.DataArray(np.arange(1, n + 1, dtype=float), coords=[coords[0]])
        m.add_constraints(x - y >= i, name="diff")
        m.add_constraints(x + y >= 0, name="sum")
    elif name == "tsp":
        rng = np.random.default_rng(0)
        d = rng.integers(1, 100, size=(n, n)).astype(np.float64)
        r = pd.RangeIndex(n)
        x = m.add_variables(binary=True, coords=[r.rename("i"), r.rename("t")], name="x")
        xj = m.variables["x"].rename({"i": "j"}).roll(t=-1)
        dist = xr.DataArray(d, coords=[r.rename("i"), r.rename("j")])
        m.add_objective((dist * x * xj).sum())
        m.add_constraints(x.sum("i") == 1, name="one_city")
        m.add_constraints(x.sum("t") == 1, name="one_time")
    else:
        count = n // 3
        rng = np.random.default_rng(0)
        c, dd = rng.random(count), rng.random(count - 1)
        r = pd.RangeIndex(count, name="i")
        x = m.add_variables(lower=0, upper=10, coords=[r], name="x")
        m.add_objective((xr.DataArray(c, coords=[r]) * x).sum())
        k = pd.RangeIndex(count - 1, name="i")
        lhs = x.isel(i=slice(None, -1)) - x.shift(i=-1).isel(i=slice(None, -1))
        m.add_constraints(lhs <= xr.DataArray(dd, coords=[k]), name="chain")
    with tempfile.TemporaryDirectory() as tmp:
        m.to_file(pathlib.Path(tmp) / "model.lp")
        elapsed = time.perf_counter() - start
    return {"linopy": elapsed, "linopy_peak": peak_bytes() - base}


WORKERS = {"quennic": run_quennic, "ommx": run_ommx, "total": run_quennic_total,
           "linopy": run_linopy}


# ---- driver -----------------------------------------------------------------


def worker(python, kind, *args):
    out = subprocess.run([python, __file__, "--worker", kind, *map(str, args)],
                         capture_output=True, text=True)
    if out.returncode != 0:
        sys.stderr.write(out.stderr)
        return None
    return json.loads(out.stdout.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--models", default="dense,tsp,small")
    parser.add_argument("--no-linopy", action="store_true")
    parser.add_argument("--worker", nargs="+")
    args = parser.parse_args()
    if args.worker:
        kind, *rest = args.worker
        rest = [int(a) if a.isdigit() else a for a in rest]
        print(json.dumps(WORKERS[kind](*rest)))
        return

    peer = None if args.no_linopy else peer_python("linopy")
    mib = 2**20
    print(f"{'model':6} {'size':>8} {'ours s':>8} {'ommx s':>8} {'total s':>8} {'linopy s':>8} "
          f"{'ours/ommx':>9} {'ours/lin':>8} {'bytes MiB':>9} {'ommx pk':>8} {'ommx kept':>9} "
          f"{'peak ours':>9} {'peak total':>10} {'mem limit':>9} {'peak lin':>8}")
    for name in args.models.split(","):
        for n in SIZES[name][0 if args.quick else 1]:
            r = {}
            with tempfile.TemporaryDirectory() as tmp:
                path = pathlib.Path(tmp) / "instance.bin"
                r.update(worker(sys.executable, "quennic", name, n, path) or {})
                r.update(worker(sys.executable, "ommx", path) or {})
            r.update(worker(sys.executable, "total", name, n) or {})
            if peer:
                r.update(worker(peer, "linopy", name, n) or {})
            lin = r.get("linopy", float("nan"))
            # The memory target: twice the bytes plus what ommx's reader takes.
            limit = 2 * r["bytes"] + r["ommx_peak"]
            print(f"{name:6} {n:>8} {r['ours']:>8.3f} {r['ommx']:>8.3f} {r['total']:>8.3f} "
                  f"{lin:>8.3f} {r['ours'] / r['ommx']:>9.2f} {r['ours'] / lin:>8.2f} "
                  f"{r['bytes'] / mib:>9.1f} {r['ommx_peak'] / mib:>8.0f} {r['ommx_held'] / mib:>9.0f} "
                  f"{r['ours_peak'] / mib:>9.0f} {r['total_peak'] / mib:>10.0f} "
                  f"{limit / mib:>9.0f} {r.get('linopy_peak', float('nan')) / mib:>8.0f}", flush=True)


if __name__ == "__main__":
    main()
