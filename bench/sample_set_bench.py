"""Times the experimental sample sets on solver-sized results: `from_array`
with n samples of one variable of 1,000 entries (about half of them zero),
then `to_dict`, `from_dict`, `feasibles()` and `lowest()`. Each time is
printed beside the floor: building the same nested dict (the layout that
`to_dict` writes) in plain Python from the same arrays.

Run by hand: python3 bench/sample_set_bench.py [--quick]
"""

import gc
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


def main():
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
