"""Times a model built one part at a time, the way PuLP and Pyomo users write
it, at two sizes four times apart, and prints the growth from one size to the
other (4 for a cost linear in the parts):

- `Problem +=`: n constraints of ten terms each and 2n objective terms,
  added one at a time. Three figures: building the constraint objects and
  the objective terms alone, the `+=` calls alone on those objects, and the
  whole loop that builds and adds each part in turn. The same model is
  built with PuLP in the same run (its variables made beforehand, outside
  the loop, as quennic's one array variable is), where PuLP is importable
  or can be installed into a private virtual environment under build/
  (never a dependency of the project).
- `Interpreter(data).eval_problem(problem)` of an assignment model built in
  a loop, one constraint per row (`qn.sum(i, x[k, i]) == 1`), with the
  default one-hot hints and with `hints=[]`.
- a `+=` refused because its part clashes with the problem on k names (k
  scalar placeholders in the objective, the same names with one dimension
  in the part), at k and 4k.
- the legacy `concatenate` of n one-sample sets that carry
  `constraint_forall` and `constraint_values`, all naming one constraint,
  and each naming its own.

Each figure is the best of up to five runs, fewer once they have taken five
seconds, with the cyclic garbage collector paused during each run.

Run by hand: python3 bench/problem_build_bench.py [--quick] [--no-pulp]
"""

import argparse
import gc
import json
import subprocess
import sys
import time

from peer_python import peer_python

TERMS = 10


def best(work, repeat=5, budget=5.0):
    """The best time of `work` over up to `repeat` runs, fewer once the runs
    have taken `budget` seconds, with the cyclic garbage collector paused (as
    timeit does); its result is freed after the clock stops."""
    times = []
    while len(times) < repeat and sum(times) < budget:
        gc.collect()
        gc.disable()
        try:
            start = time.perf_counter()
            result = work()
            times.append(time.perf_counter() - start)
        finally:
            gc.enable()
        del result
    return min(times)


def coefficient(k, j):
    return 1 + (k * 7 + j * 3) % 10


# ---- Problem += ---------------------------------------------------------------


def quennic_parts(n):
    import quennic as qn

    x = qn.BinaryVar("x", shape=[n, TERMS])
    constraint = lambda k: qn.Constraint(  # noqa: E731
        f"c{k}", sum(coefficient(k, j) * x[k, j] for j in range(TERMS)) <= 5)
    objective = lambda k, j: coefficient(k, j) * x[k, j]  # noqa: E731
    return qn, constraint, objective


def quennic_build(n):
    _, constraint, objective = quennic_parts(n)
    parts = []
    for k in range(n):
        parts.append(constraint(k))
        parts.append(objective(k, 0))
        parts.append(objective(k, 1))
    return parts


def quennic_add(parts):
    import quennic as qn

    problem = qn.Problem("loop")
    for part in parts:
        problem += part
    return problem


def quennic_loop(n):
    qn, constraint, objective = quennic_parts(n)
    problem = qn.Problem("loop")
    for k in range(n):
        problem += constraint(k)
        problem += objective(k, 0)
        problem += objective(k, 1)
    return problem


def run_pulp(n):
    """PuLP's figures: making the variables, then the loop."""
    import pulp

    def variables():
        return pulp.LpVariable.dicts("x", (range(n), range(TERMS)), cat="Binary")

    def loop(x):
        problem = pulp.LpProblem("loop", pulp.LpMinimize)
        problem.setObjective(pulp.LpAffineExpression())
        for k in range(n):
            problem += (pulp.lpSum(coefficient(k, j) * x[k][j] for j in range(TERMS)) <= 5, f"c{k}")
            problem.objective += coefficient(k, 0) * x[k][0]
            problem.objective += coefficient(k, 1) * x[k][1]
        return problem

    made = variables()
    return {"variables": best(variables), "loop": best(lambda: loop(made))}


def pulp_figures(python, n):
    if python is None:
        return None
    out = subprocess.run([python, __file__, "--pulp-worker", str(n)], capture_output=True,
                         text=True)
    if out.returncode != 0:
        sys.stderr.write(out.stderr)
        return None
    return json.loads(out.stdout.strip().splitlines()[-1])


def bench_add(sizes, pulp):
    print(f"Problem +=: n constraints of {TERMS} terms and 2n objective terms, one at a time")
    print(f"{'n':>6} {'build s':>8} {'+= s':>8} {'+=/build':>8} {'loop s':>8} "
          f"{'PuLP loop':>9} {'loop/PuLP':>9} {'PuLP vars':>9}")
    rows = []
    for n in sizes:
        built = quennic_build(n)
        t_build = best(lambda: quennic_build(n))
        t_add = best(lambda: quennic_add(built))
        t_loop = best(lambda: quennic_loop(n))
        del built
        peer = pulp_figures(pulp, n) or {"loop": float("nan"), "variables": float("nan")}
        rows.append((t_build, t_add, t_loop, peer["loop"]))
        print(f"{n:>6} {t_build:>8.3f} {t_add:>8.3f} {t_add / t_build:>8.2f} {t_loop:>8.3f} "
              f"{peer['loop']:>9.3f} {t_loop / peer['loop']:>9.2f} {peer['variables']:>9.3f}")
    growth(sizes, rows, ["build", "+=", "loop", "PuLP loop"])


def growth(sizes, rows, names):
    ratios = ", ".join(f"{name} {b / a:.1f}x" for name, a, b in zip(names, rows[0], rows[-1]))
    print(f"growth from {sizes[0]} to {sizes[-1]}: {ratios}\n")


# ---- eval_problem of a model built in a loop -------------------------------------


def assignment(n):
    import quennic as qn

    C = qn.Placeholder("C", ndim=2)
    x = qn.BinaryVar("x", shape=[C.len_at(0), C.len_at(1)])
    i = qn.Element("i", belong_to=C.len_at(1))
    a = qn.Element("a", belong_to=C.len_at(0))
    problem = qn.Problem("assignment")
    problem += qn.sum([a, i], C[a, i] * x[a, i])
    for k in range(n):
        problem += qn.Constraint(f"c{k}", qn.sum(i, x[k, i]) == 1)
    data = {"C": [[float(coefficient(k, j)) for j in range(TERMS)] for k in range(n)]}
    return problem, data


def bench_eval(sizes):
    import ommx.v1  # noqa: F401 (imported before the clock starts)
    import quennic as qn

    print(f"eval_problem: an assignment model of n rows of {TERMS}, one constraint per row")
    print(f"{'n':>6} {'hints s':>8} {'no hints s':>10} {'ratio':>6}")
    rows = []
    for n in sizes:
        problem, data = assignment(n)
        t_hints = best(lambda: qn.Interpreter(data).eval_problem(problem))
        t_plain = best(lambda: qn.Interpreter(data).eval_problem(problem, hints=[]))
        rows.append((t_hints, t_plain))
        print(f"{n:>6} {t_hints:>8.3f} {t_plain:>10.3f} {t_hints / t_plain:>6.1f}")
    growth(sizes, rows, ["hints", "no hints"])


# ---- a refusal on many names --------------------------------------------------------


def bench_refusal(sizes):
    import quennic as qn

    print("Problem += refused: a part that clashes with the problem on k names")
    print(f"{'k':>7} {'refusal s':>10}")
    rows = []
    for k in sizes:
        problem = qn.Problem("clash")
        problem += sum(qn.Placeholder(f"p{n}") for n in range(k))
        clash = sum(qn.Placeholder(f"p{n}", ndim=1)[0] for n in range(k))

        def refused():
            try:
                problem.__iadd__(clash)
            except qn.ModelingError as err:
                return err
            raise AssertionError("the part was accepted")

        rows.append((best(refused),))
        print(f"{k:>7} {rows[-1][0]:>10.4f}")
    growth(sizes, rows, ["refusal"])


# ---- legacy concatenate -------------------------------------------------------------


def one_sample_set(k, constraint):
    import quennic as qn

    record = qn.Record({"x": [(([k % 3],), [1.0], (3,))]}, [1])
    evaluation = qn.Evaluation(
        energy=[float(k)],
        objective=[float(k)],
        constraint_violations={constraint: [0.0]},
        constraint_forall={constraint: [[0], [1]]},
        constraint_values=[{constraint: [float(k), 0.5]}],
        penalty={},
    )
    return qn.SampleSet(record, evaluation, qn.MeasuringTime(), {})


def bench_concatenate(shared_sizes, own_sizes):
    import quennic as qn

    print("legacy concatenate of n one-sample sets with constraint_forall and constraint_values")
    print(f"{'sets':>6} {'one constraint s':>16}")
    rows = []
    for n in shared_sizes:
        sets = [one_sample_set(k, "c") for k in range(n)]
        rows.append((best(lambda: qn.concatenate(sets)),))
        print(f"{n:>6} {rows[-1][0]:>16.3f}")
    growth(shared_sizes, rows, ["one constraint"])
    print(f"{'sets':>6} {'own constraints s':>17}")
    rows = []
    for n in own_sizes:
        sets = [one_sample_set(k, f"c{k}") for k in range(n)]
        rows.append((best(lambda: qn.concatenate(sets)),))
        print(f"{n:>6} {rows[-1][0]:>17.3f}")
    growth(own_sizes, rows, ["own constraints"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--no-pulp", action="store_true")
    parser.add_argument("--pulp-worker", type=int)
    args = parser.parse_args()
    if args.pulp_worker:
        print(json.dumps(run_pulp(args.pulp_worker)))
        return
    quick = args.quick
    pulp = None if args.no_pulp else peer_python("pulp")
    bench_add([250, 1000] if quick else [1000, 4000], pulp)
    bench_eval([125, 500] if quick else [500, 2000])
    bench_refusal([8000, 32000] if quick else [32000, 128000])
    bench_concatenate([500, 2000] if quick else [2000, 8000], [50, 200] if quick else [100, 400])


if __name__ == "__main__":
    main()
