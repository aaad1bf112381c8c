"""Times the legacy SampleSet on sets of binary solutions, dense and sparse,
beside floors measured in the same run on the same data:

- to_dict and to_json: orjson.dumps of the plain dict form (what to_json
  itself calls after to_dict);
- from_json: orjson.loads of the same text (what from_json itself calls);
- to_pandas: pandas.DataFrame built from the same columns made beforehand
  (pandas alone), and built with its columns made in Python from the same
  arrays (the second row);
- feasible(): NumPy selecting the feasible rows of the same arrays.

Each figure is the best of a few runs. The growth table shows the time per
sample at growing sizes (flat when the growth is linear).

The last table times `concatenate` of many one-sample sets, as when the
results of many solver runs are joined in one call, at two sizes 4x apart:
sets that share one constraint with forall rows and constraint values, and
sets that each name a constraint of their own, whose join holds n x n
violations and constraint values (so 4x the sets make 16x the output).

Run by hand: python3 bench/legacy_sample_set_bench.py [--quick] [--concatenate]
(--concatenate runs the last table alone).
"""

import sys
import time

import numpy as np
import orjson
import pandas as pd

import quennic as qn

VARIABLES = 1000
CONSTRAINT_ROWS = 10


def best(f, repeat=3):
    """The best time of `f`, its result freed after the clock stops."""
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        result = f()
        times.append(time.perf_counter() - start)
        del result
    return min(times)


def columns(samples, seed=0):
    rng = np.random.default_rng(seed)
    x = (rng.random((samples, VARIABLES)) < 0.5).astype(np.float64)
    violations = np.where(rng.random(samples) < 0.5, 0.0, 1.0)
    return {
        "x": x,
        "counts": np.ones(samples, dtype=np.uint64),
        "energy": rng.random(samples),
        "objective": rng.random(samples),
        "violations": violations,
        "values": rng.random((samples, CONSTRAINT_ROWS)),
        "penalty": rng.random(samples),
    }


def evaluation(c):
    return qn.Evaluation(
        energy=c["energy"],
        objective=c["objective"],
        constraint_violations={"c": c["violations"]},
        constraint_forall={"c": np.arange(CONSTRAINT_ROWS, dtype=np.uint64).reshape(-1, 1)},
        constraint_values=[{"c": row} for row in c["values"]],
        penalty={"p": c["penalty"]},
    )


def dense_set(c):
    record = qn.Record({"x": list(c["x"])}, c["counts"])
    return qn.SampleSet(record, evaluation(c), qn.MeasuringTime(), {"solver": "bench"})


def sparse_entries(c):
    entries = []
    for row in c["x"]:
        (idx,) = np.nonzero(row)
        entries.append(((idx.tolist(),), row[idx].tolist(), (VARIABLES,)))
    return entries


def sparse_set(c):
    record = qn.Record({"x": sparse_entries(c)}, c["counts"])
    return qn.SampleSet(record, evaluation(c), qn.MeasuringTime(), {"solver": "bench"})


def plain_dict(c, dense):
    """The dict form built in Python from the same arrays."""
    solution = list(c["x"]) if dense else sparse_entries(c)
    return {
        "record": {"solution": {"x": solution}, "num_occurrences": c["counts"].tolist()},
        "evaluation": {
            "energy": c["energy"],
            "objective": c["objective"],
            "constraint_violations": {"c": c["violations"]},
            "constraint_forall": {"c": np.arange(CONSTRAINT_ROWS, dtype=np.uint64).reshape(-1, 1)},
            "constraint_values": [{"c": row} for row in c["values"]],
            "penalty": {"p": c["penalty"]},
        },
        "measuring_time": qn.MeasuringTime().to_dict(),
        "metadata": {"solver": "bench"},
    }


def plain_columns(c, dense):
    solution = list(c["x"]) if dense else sparse_entries(c)
    return {
        "solution[x]": solution,
        "num_occurrences": c["counts"],
        "energy": c["energy"],
        "objective": c["objective"],
        "constraint_forall": [{"c": [[i] for i in range(CONSTRAINT_ROWS)]}
                              for _ in range(len(c["energy"]))],
        "constraint_values": [{"c": row.tolist()} for row in c["values"]],
        "constraint_violation[c]": c["violations"],
        "penalty[p]": c["penalty"],
    }


def numpy_feasible(c):
    v = c["violations"]
    keep = np.abs(v) * 1e-5 + 1e-8 >= np.abs(v)
    return [c[k][keep] for k in ("x", "counts", "energy", "objective", "violations", "values",
                                 "penalty")]


def dump(d):
    return orjson.dumps(d, option=orjson.OPT_SERIALIZE_NUMPY).decode()


def measure(samples, dense):
    c = columns(samples)
    s = dense_set(c) if dense else sparse_set(c)
    text = s.to_json()
    plain = plain_dict(c, dense)
    serialized = best(lambda: dump(plain))
    table = plain_columns(c, dense)
    rows = [
        ("to_dict", best(s.to_dict), serialized),
        ("to_json", best(s.to_json), serialized),
        ("from_json", best(lambda: qn.SampleSet.from_json(text)), best(lambda: orjson.loads(text))),
        ("to_pandas", best(s.to_pandas), best(lambda: pd.DataFrame(table))),
        ("  (columns)", best(s.to_pandas),
         best(lambda: pd.DataFrame(plain_columns(c, dense)))),
        ("feasible()", best(s.feasible), best(lambda: numpy_feasible(c))),
    ]
    return rows


def one_sample_set(k, constraint):
    """A sparse set of one sample: the variable x, the constraint
    `constraint` with three forall rows, their values and its violation, the
    penalty p."""
    record = qn.Record({"x": [(([k % VARIABLES],), [1.0], (VARIABLES,))]}, [1])
    evaluation = qn.Evaluation(
        energy=[float(k)],
        objective=[float(k)],
        constraint_violations={constraint: [float(k % 2)]},
        constraint_forall={constraint: [[0], [1], [2]]},
        constraint_values=[{constraint: [0.0, 1.0, float(k)]}],
        penalty={"p": [0.5]},
    )
    return qn.SampleSet(record, evaluation, qn.MeasuringTime())


def concatenate_workloads(quick):
    shared = (2_000, 8_000) if quick else (8_000, 32_000)
    own = (200, 800) if quick else (400, 1_600)
    print("\nconcatenate of n one-sample sets (seconds; the output grows 4x for shared, 16x for own)")
    print(f"{'constraint':<12}{'n':>8}{'time':>10}{'n':>8}{'time':>10}{'ratio':>8}")
    for label, sizes, name in (("shared", shared, lambda k: "c"),
                               ("own", own, lambda k: f"c{k}")):
        times = []
        for n in sizes:
            sets = [one_sample_set(k, name(k)) for k in range(n)]
            times.append(best(lambda: qn.concatenate(sets), repeat=2))
        print(f"{label:<12}{sizes[0]:>8}{times[0]:>10.3f}{sizes[1]:>8}{times[1]:>10.3f}"
              f"{times[1] / times[0]:>8.1f}")


def main():
    quick = "--quick" in sys.argv
    if "--concatenate" in sys.argv:
        concatenate_workloads(quick)
        return
    samples = 2_000 if quick else 10_000
    for dense in (True, False):
        kind = "dense" if dense else "sparse"
        print(f"\n{samples} samples x {VARIABLES} binary variables, {kind}")
        print(f"{'operation':<12}{'ours (ms)':>12}{'floor (ms)':>12}{'ratio':>8}")
        for name, ours, floor in measure(samples, dense):
            print(f"{name:<12}{ours * 1e3:>12.1f}{floor * 1e3:>12.1f}{ours / floor:>8.2f}")
    print("\ngrowth: microseconds per sample")
    sizes = [samples // 4, samples // 2, samples]
    print(f"{'operation':<22}" + "".join(f"{n:>10}" for n in sizes))
    for dense in (True, False):
        kind = "dense" if dense else "sparse"
        per_size = [measure(n, dense) for n in sizes]
        for i, (name, _, _) in enumerate(per_size[0]):
            if name.startswith(" "):
                continue
            cells = "".join(f"{rows[i][1] / n * 1e6:>10.2f}" for n, rows in zip(sizes, per_size))
            print(f"{kind + ' ' + name:<22}{cells}")
    concatenate_workloads(quick)


if __name__ == "__main__":
    main()
