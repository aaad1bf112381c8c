"""Times the experimental sample sets on solver-sized results: `from_array`
with n samples of one variable of 1,000 entries (about half of them zero),
then `to_dict`, `from_dict`, `feasibles()` and `lowest()`. Each time is
printed beside the floor: building the same nested dict (the layout that
`to_dict` writes) in plain Python from the same arrays.

With --memory it measures instead what a set holds: n samples of 1,000
scalar variables (0-dimensional float64 arrays, none of them zero) through
`from_array`, each step in a fresh process:

- held: the bytes the set keeps (malloc'd bytes in use after the call, less
  before), and the resident memory it adds, per value and in all;
- peak: the highest resident memory during the call, above what the process
  held before it (the input dicts included in neither), and the process's
  own peak (interpreter, input and all);
- feasibles() (every sample kept), feasibles(-1.0) (none kept) and lowest()
  (every sample kept) on that set: what their result holds and their peak;
- the floor: the same values in one float64 NumPy array (8 bytes a value,
  which is all it holds and its peak).

Run by hand: python3 bench/sample_set_bench.py [--quick]
             python3 bench/sample_set_bench.py --memory [--samples N]
"""

import ctypes
import gc
import os
import subprocess
import sys
import time
import uuid

import numpy as np
from quennic import experimental as ex

VARIABLES = 1000


def arrays(samples, seed=0):
    rng = np.random.default_rng(seed)
    return [rng.integers(0, 2, VARIABLES).astype(np.float64) for _ in range(samples)]


def floor(rows):
    """The dict form of the set, built in plain Python from the arrays."""
    zero_time = {
        "solving_time": dict.fromkeys(["compiling_time", "transpiling_time", "preprocess_time",
                                       "solving_time", "decoding_time", "postprocess_time"], 0.0),
        "system_time": dict.fromkeys(["posting_time", "request_queuing_time",
                                      "fetching_problem_time", "fetching_result_time",
                                      "deserialize_time"]),
    }
    run_id = str(uuid.uuid4())
    data = []
    for row in rows:
        values = [((i,), v) for i, v in enumerate(row.tolist()) if v != 0.0]
        data.append({
            "run_id": run_id, "num_occurrences": 1, "run_info": {},
            "var_values": {"x": {"name": "x", "values": values, "shape": (VARIABLES,),
                                 "var_type": "CONTINUOUS"}},
            "eval": {"objective": 0.0, "constraints": {}, "penalties": {}},
        })
    return {"data": data, "set_id": str(uuid.uuid4()), "set_info": {}, "run_info": {},
            "measuring_time": zero_time, "run_times": {}}


def best_of(f, repeat):
    best, result = float("inf"), None
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        result = f()
        best = min(best, time.perf_counter() - start)
    return best, result


def measure(samples, repeat):
    rows = arrays(samples)
    dicts = [{"x": row} for row in rows]
    t_floor, layout = best_of(lambda: floor(rows), repeat)
    t_from_array, s = best_of(lambda: ex.SampleSet.from_array(dicts), repeat)
    t_to_dict, d = best_of(s.to_dict, repeat)
    t_from_dict, back = best_of(lambda: ex.SampleSet.from_dict(d), repeat)
    t_feasibles, f = best_of(s.feasibles, repeat)
    t_lowest, low = best_of(s.lowest, repeat)
    # The floor builds what to_dict writes (but for the ids).
    assert d["data"][0]["var_values"] == layout["data"][0]["var_values"]
    assert back == s and len(f) == samples and len(low) == samples
    return t_floor, {"from_array": t_from_array, "to_dict": t_to_dict, "from_dict": t_from_dict,
                     "feasibles": t_feasibles, "lowest": t_lowest}


# ---- memory ------------------------------------------------------------------

SCALARS = 1000


def malloc_in_use():
    """Bytes malloc has handed out and not taken back (glibc's mallinfo2)."""

    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in (
            "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
            "fordblks", "keepcost")]

    libc = ctypes.CDLL("libc.so.6")
    libc.mallinfo2.restype = MallInfo2
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd


def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def reset_peak():
    """Starts the process's resident peak (VmHWM) again from its current size."""
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")


def peak():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmHWM")


def scalar_dicts(samples):
    """`samples` dicts of SCALARS 0-dimensional arrays, none of them zero. The
    arrays come from a pool and the names are shared, so that the input costs
    little beside what is measured."""
    rng = np.random.default_rng(0)
    pool = [np.array(v) for v in rng.uniform(1.0, 2.0, 4096)]
    names = [f"x{j}" for j in range(SCALARS)]
    picks = rng.integers(0, len(pool), (samples, SCALARS))
    return [{name: pool[k] for name, k in zip(names, row)} for row in picks]


def measure_step(step, samples):
    """One step in this process: what it holds and its peak, in bytes."""
    dicts = scalar_dicts(samples)
    s = None
    if step != "from_array":
        s = ex.SampleSet.from_array(dicts)
        del dicts
    gc.collect()
    held_before, rss_before = malloc_in_use(), rss()
    reset_peak()
    if step == "from_array":
        result = ex.SampleSet.from_array(dicts)
        assert len(result) == samples
    elif step == "feasibles":
        result = s.feasibles()
        assert len(result) == samples
    elif step == "feasibles(-1.0)":
        result = s.feasibles(-1.0)
        assert len(result) == 0
    elif step == "lowest":
        result = s.lowest()
        assert len(result) == samples
    gc.collect()
    return {"held": malloc_in_use() - held_before, "rss": rss() - rss_before,
            "peak": peak() - rss_before, "process": peak()}


def memory(samples):
    values = samples * SCALARS
    print(f"{samples} samples x {SCALARS} scalar variables ({values} values), each step in a "
          "fresh process")
    print(f"{'step':>16} {'held MB':>9} {'B/value':>8} {'RSS MB':>8} {'peak MB':>8} "
          f"{'process MB':>11}")
    # The floor: one float64 array of the values, which is all it holds.
    floor = values * 8
    print(f"{'floor':>16} {floor / 1e6:9.1f} {8.0:8.1f} {floor / 1e6:8.1f} {floor / 1e6:8.1f}")
    for step in ("from_array", "feasibles", "feasibles(-1.0)", "lowest"):
        out = subprocess.run(
            [sys.executable, __file__, "--measure", step, str(samples)],
            check=True, capture_output=True, text=True).stdout
        m = eval(out)  # the dict printed by the child
        print(f"{step:>16} {m['held'] / 1e6:9.1f} {m['held'] / values:8.1f} "
              f"{m['rss'] / 1e6:8.1f} {m['peak'] / 1e6:8.1f} {m['process'] / 1e6:11.1f}")


def main():
    if "--measure" in sys.argv:
        i = sys.argv.index("--measure")
        print(measure_step(sys.argv[i + 1], int(sys.argv[i + 2])))
        return
    if "--memory" in sys.argv:
        samples = 10_000
        if "--samples" in sys.argv:
            samples = int(sys.argv[sys.argv.index("--samples") + 1])
        memory(samples)
        return
    quick = "--quick" in sys.argv
    sizes = [1000, 3000] if quick else [1000, 3000, 10000]
    repeat = 1 if quick else 3
    print(f"{VARIABLES} entries per sample, about half of them zero; best of {repeat} runs")
    print(f"{'samples':>8} {'operation':>10} {'seconds':>9} {'floor s':>9} {'ratio':>6} "
          f"{'us/sample':>10}")
    for n in sizes:
        t_floor, times = measure(n, repeat)
        for name, t in times.items():
            print(f"{n:>8} {name:>10} {t:9.4f} {t_floor:9.4f} {t / t_floor:6.2f} "
                  f"{1e6 * t / n:10.1f}")


if __name__ == "__main__":
    main()
