"""Times sums built term by term in a Python loop (`e = e + x[k]`, the way
many models are written) against `quennic.sum` over the same terms, each built
and then evaluated into an OMMX function, and prints the ratios.

Two loop figures: the whole loop, which also subscripts `x[k]` anew at every
step, and the additions alone, over terms subscripted beforehand. The growth
from 10^4 to 10^5 terms shows the cost of one addition: a copy of every term
at every step would make it grow a hundredfold.

Run by hand: python3 bench/sum_loop_bench.py [--quick]
"""

import sys
import time

import quennic as qn


def best_of(work, repeat=3):
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        result = work()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return result, best


def loop(first, step, n):
    e = first(0)
    for k in range(1, n):
        e = step(e, k)
    return e


def run(n, label, op):
    N = qn.Placeholder("N")
    x = qn.BinaryVar("x", shape=[N])
    i = qn.Element("i", belong_to=N)
    interpreter = qn.Interpreter({"N": n})
    interpreter.eval_expr(x[0])  # registers x and imports ommx.v1 before timing

    terms = [x[k] for k in range(n)]
    whole, t_whole = best_of(lambda: loop(lambda k: x[k], lambda e, k: op(e, x[k]), n))
    _, t_adds = best_of(lambda: loop(lambda k: terms[k], lambda e, k: op(e, terms[k]), n))
    _, t_eval = best_of(lambda: interpreter.eval_expr(whole))
    _, t_sum = best_of(lambda: interpreter.eval_expr(qn.sum(i, x[i])))
    print(
        f"{label} {n:>7} terms: whole loop {t_whole:6.3f} s, additions alone {t_adds:6.3f} s,"
        f" evaluation {t_eval:6.3f} s | qn.sum built and evaluated {t_sum:6.3f} s"
        f" | ratio {(t_whole + t_eval) / t_sum:5.1f}x whole, {(t_adds + t_eval) / t_sum:5.1f}x"
        " additions"
    )


def main():
    sizes = [10_000] if "--quick" in sys.argv else [10_000, 100_000]
    for n in sizes:
        run(n, "e + x[k]", lambda e, t: e + t)
    for n in sizes:
        run(n, "e - x[k]", lambda e, t: e - t)
    # Products of decision variables beyond a small degree are refused by the
    # evaluator: products of placeholders are timed by building alone.
    for n in sizes:
        a = qn.Placeholder("a", ndim=1)
        terms = [a[k] for k in range(n)]
        _, t_mul = best_of(lambda: loop(lambda k: terms[k], lambda e, k: e * terms[k], n))
        print(f"e * a[k] {n:>7} factors: multiplications alone {t_mul:6.3f} s")


if __name__ == "__main__":
    main()
