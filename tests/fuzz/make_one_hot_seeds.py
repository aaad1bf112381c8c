"""Writes the seeds of the one_hot harness: constraints in the harness's byte
language (tests/fuzz/one_hot_check.hpp), the one-hot forms the detector
recognises and those where rounding, overflow and NaN set the compiled
constraint apart from real numbers.

Run: python3 tests/fuzz/make_one_hot_seeds.py
"""

import math
import pathlib

OUT = pathlib.Path(__file__).resolve().parent / "seeds"

# The constant table of the harness, in its order.
TABLE = [0, 1, -1, 2, 3, 0.5, -0.5, 0.1, 0.2, 0.1 + 0.2, 2.3, 1e16, 2.0**52, 2.0**53, 2.0**54,
         1 / 3, 1e300, 1e-300, 5e-324, "-0", math.inf, -math.inf, "nan", 4, -2]


def index(v):
    return TABLE.index("nan" if isinstance(v, float) and math.isnan(v) else v)


def k(v):
    return bytes([0, index(v)])


C, N, I = b"\x02", b"\x03", b"\x04"
S = b"\x0e"  # sum over i in [0, N) of x[i]


def x(e):
    return b"\x05" + e


def y(e):
    return b"\x06" + e


def add(a, b):
    return b"\x08" + a + b


def sub(a, b):
    return b"\x09" + a + b


def mul(a, b):
    return b"\x0a" + a + b


def div(a, b):
    return b"\x0b" + a + b


def sum_to(end, body):
    return b"\x0d" + end + body


def sum_if(op, left, right):  # op: 0 ==, 1 !=, 2 <, 3 <=, 4 >, 5 >=
    return b"\x0f" + bytes([op]) + left + right


def equal(left, right, n=3, c=0, sense=0):
    return bytes([sense]) + left + right + bytes([n, index(c)])


def seeds():
    yield "sum", equal(S, k(1))
    yield "reversed", equal(k(1), S)
    yield "moved", equal(sub(S, k(1)), k(0))
    yield "scaled", equal(mul(k(2), S), k(2))
    yield "halved", equal(div(S, k(2)), k(0.5))
    yield "less_or_equal", equal(S, k(1), sense=3)
    yield "empty", equal(S, k(1), n=0)
    yield "repeated", equal(sum_to(N, x(k(0))), k(1))
    # x[i * i * 0.2] over i < 4 names x[0] three times and x[1] once
    # (subscripts are truncated); three times a decimal factor rounds.
    squares = sum_to(k(4), x(mul(mul(I, I), k(0.2))))
    for factor, word in ((0.1, ""), (1 / 3, "_third"), (0.1 + 0.2, "_sum"), (2.3, "_2_3")):
        yield "repeated_rounded" + word, equal(mul(k(factor), squares), k(factor))
    yield "repeated_rounded_only", equal(mul(k(0.1), sum_to(k(3), x(k(0)))), k(0.1))
    yield "placeholder_both_sides", equal(add(S, C), add(k(1), C), c=1e16)
    yield "scaled_variable_both_sides", equal(add(S, mul(k(1e16), x(k(0)))),
                                              add(k(1), mul(k(1e16), x(k(0)))))
    yield "condition", equal(sum_if(0, add(I, k(1e16)), k(1e16)), k(1))
    yield "condition_inf", equal(sum_if(0, add(I, C), add(k(1), C)), k(1), c=math.inf)
    yield "condition_nan", equal(sum_if(0, add(I, C), add(k(1), C)), k(1), c=math.nan)
    yield "condition_rounds", equal(sum_if(0, add(add(I, k(0.1)), k(0.2)), k(2.3)), k(1))
    yield "subscript", equal(sum_to(N, x(sub(add(I, C), C))), k(1), c=1e16)
    yield "range", equal(sum_to(sub(add(N, C), C), x(I)), k(1), c=1e16)
    for big, word in ((2.0**52, "2p52"), (2.0**53, "2p53"), (2.0**54, "2p54"), (1e16, "1e16")):
        name = f"rounded_cycle_{word}"
        yield name, equal(add(mul(k(0.5), add(S, x(k(0)))), k(big)),
                          mul(k(0.5), add(x(k(0)), k(1))))
        yield name + "_negative", equal(add(mul(k(-0.5), add(S, y(k(0)))), k(big)),
                                        mul(k(-0.5), add(y(k(0)), k(1))))
        yield name + "_divided", equal(add(div(add(S, C), k(-2)), k(big)),
                                       div(add(C, k(1)), k(-2)), c=2)


def main():
    for name, data in seeds():
        (OUT / f"{name}.onehot").write_bytes(data)


if __name__ == "__main__":
    main()
