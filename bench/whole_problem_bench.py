"""Times the calls that take a whole problem and only read it, or build a new
one from it, on a problem read back from bytes, at two sizes four times apart:
`from_protobuf`, `qn.replace` with a replacer that keeps every node,
`qn.extract_variables`, `qn.extract_nodes`, `qn.is_same` of the problem with
itself and `Interpreter.eval_problem` with `hints=[]`; and the first `+=` on
the problem read, which makes the index of its names. Each is printed beside
`to_protobuf` of the same problem in the same run, as the ratio of the two, so
that builds compare on any machine. The problem holds n constraints
`a[k] * x[k] + b[k] * x[k + 1] <= C` and an objective of n terms `a[k] * x[k]`,
added one at a time with `+=`, so that each part uses a few names; its
bytes are kept in build/whole_problem_bench/, so that another build (run with
its package first on PYTHONPATH) reads the same problem without building it.

Each figure is the best of up to five runs, fewer once they have taken five
seconds, with the cyclic garbage collector paused during each run.

Run by hand: python3 bench/whole_problem_bench.py [--quick]
"""

import argparse
import pathlib

from problem_build_bench import best


def problem_bytes(qn, n):
    kept = pathlib.Path(__file__).resolve().parent.parent / "build" / "whole_problem_bench"
    path = kept / f"{n}.pb"
    if path.exists():
        return path.read_bytes()
    a, b, C = qn.Placeholder("a", ndim=1), qn.Placeholder("b", ndim=1), qn.Placeholder("C")
    x = qn.BinaryVar("x", shape=[n + 1])
    problem = qn.Problem("loop")
    for k in range(n):
        problem += qn.Constraint(f"c{k}", a[k] * x[k] + b[k] * x[k + 1] <= C)
        problem += a[k] * x[k]
    data = qn.to_protobuf(problem)
    kept.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    return data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    import ommx.v1  # noqa: F401 (imported before the clock starts)
    import quennic as qn

    sizes = [1250, 5000] if args.quick else [5000, 20000]
    calls = {
        "from_protobuf": lambda p, b: qn.from_protobuf(b),
        "replace": lambda p, b: qn.replace(p, lambda node: node),
        "extract_variables": lambda p, b: qn.extract_variables(p),
        "extract_nodes": lambda p, b: qn.extract_nodes(p, qn.Placeholder),
        "is_same": lambda p, b: qn.is_same(p, p),
        "eval_problem": lambda p, b: qn.Interpreter(data).eval_problem(p, hints=[]),
    }
    print("whole-problem calls on a problem read back from bytes: seconds, and the ratio to "
          "to_protobuf of the same problem")
    print(f"{'n':>6} {'call':>18} {'s':>8} {'/ to_protobuf':>13}")
    for n in sizes:
        problem = qn.from_protobuf(problem_bytes(qn, n))
        data = {"a": [1 + k % 7 for k in range(n)], "b": [1 + k % 5 for k in range(n)], "C": 1}
        saved = qn.to_protobuf(problem)
        t_write = best(lambda: qn.to_protobuf(problem))
        print(f"{n:>6} {'to_protobuf':>18} {t_write:>8.4f} {1:>13.2f}")
        for name, call in calls.items():
            t = best(lambda: call(problem, saved))
            print(f"{n:>6} {name:>18} {t:>8.4f} {t / t_write:>13.2f}")
        t = min(first_addition(qn, saved, n) for _ in range(5))
        print(f"{n:>6} {'first +=':>18} {t:>8.4f} {t / t_write:>13.2f}")


def first_addition(qn, saved, n):
    problem = qn.from_protobuf(saved)
    part = qn.Constraint("added", qn.BinaryVar("x", shape=[n + 1])[0] <= qn.Placeholder("C"))
    return best(lambda: problem.__iadd__(part), repeat=1)


if __name__ == "__main__":
    main()
