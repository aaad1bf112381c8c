import math
import re
import traceback

import numpy as np
import ommx.v1
import pytest
from ommx.v1 import constraint_pb2, decision_variables_pb2, function_pb2, instance_pb2

import quennic as qn
from helpers import run_under_address_space_limit


@pytest.fixture
def raw_bytes(monkeypatch):
    """Records the bytes handed to ommx.v1.<cls>.from_bytes, still calling it."""
    seen = []

    def spy(cls):
        real = cls.from_bytes

        def from_bytes(data):
            seen.append(data)
            return real(data)

        monkeypatch.setattr(cls, "from_bytes", staticmethod(from_bytes))

    for cls in (ommx.v1.Function, ommx.v1.Instance, ommx.v1.Constraint):
        spy(cls)
    return seen


# ---- instance data ---------------------------------------------------------


@pytest.mark.parametrize(
    "value, expected",
    [
        (np.array([1, 2], dtype=np.int64), np.array([1.0, 2.0])),
        (np.array([[1.5], [2.5]]), np.array([[1.5], [2.5]])),
        (np.array([[1, 2], [3, 4]])[:, 1], np.array([2.0, 4.0])),
        (3, 3.0),
        (True, 1.0),
        (np.float32(2.5), 2.5),
        ([1, 2], np.array([1.0, 2.0])),
        ([[1, 2], [3, 4]], np.array([[1.0, 2.0], [3.0, 4.0]])),
        ([[1, 2], [3]], qn.JaggedArray([[1, 2], [3]])),
        (qn.JaggedArray([[1, 2], [3, 4]]), qn.JaggedArray([[1, 2], [3, 4]])),
    ],
    ids=["int64", "float64", "strided", "int", "bool", "float32-scalar", "list", "rect", "jagged",
         "jagged-object-kept"],
)
def test_instance_data_conversion(value, expected):
    got = qn.Interpreter({"a": value}).get_instance_data("a")
    if isinstance(expected, np.ndarray):
        assert isinstance(got, np.ndarray) and got.dtype == np.float64
        np.testing.assert_array_equal(got, expected)
    else:
        assert type(got) is type(expected) and got == expected


@pytest.mark.parametrize(
    "value, error, message",
    [
        ("abc", TypeError, "Unsupported type for instance data: <class 'str'>"),
        (np.array([1.0, 2.0], dtype=np.float32), TypeError,
         "Unsupported type for instance data: <class 'numpy.ndarray'>"),
        ([[1], 2], qn.InterpreterError, "Depth cannot determined in JaggedArray"),
        ([{"a": 1}], TypeError, "Unsupported type for instance data: <class 'list'>"),
    ],
    ids=["str", "float32-array", "mixed-depth", "dict-inside"],
)
def test_instance_data_refused(value, error, message):
    with pytest.raises(error) as e:
        qn.Interpreter({"a": value})
    assert str(e.value) == message


def test_array_numpy_cannot_hold_is_refused_on_the_way_out():
    value = 1.0
    for _ in range(100):
        value = [value]
    interpreter = qn.Interpreter({"a": value})
    assert interpreter.eval_scalar(qn.Placeholder("a", ndim=100)[(0,) * 100]) == 1.0
    with pytest.raises(ValueError, match="^an array of 100 dimensions cannot be made a NumPy array"):
        interpreter.get_instance_data("a")


def test_interpreter_data_methods():
    with pytest.raises(TypeError, match="^argument 'instance_data': "):
        qn.Interpreter([1, 2])
    with pytest.raises(TypeError):
        qn.Interpreter({1: 2})
    interpreter = qn.Interpreter({"a": 1})
    interpreter.insert_instance_data("a", 3)
    interpreter.insert_instance_data("b", [[1, 2], [3]])
    assert interpreter.get_instance_data("a") == 3.0
    assert set(interpreter.instance_data()) == {"a", "b"}
    # A name keeps a NUL and what follows it.
    interpreter.insert_instance_data("a\0b", 4)
    assert set(interpreter.instance_data()) == {"a", "b", "a\0b"}
    with pytest.raises(TypeError, match="^argument 'key': "):
        interpreter.insert_instance_data(1, 2)
    with pytest.raises(TypeError, match="^argument 'value': Unsupported type"):
        interpreter.insert_instance_data("c", "text")
    with pytest.raises(qn.InterpreterError, match="^Unknown instance data name 'zz'$"):
        interpreter.get_instance_data("zz")


# ---- scalar evaluation -----------------------------------------------------

N = qn.Placeholder("N")
A = qn.Placeholder("A", ndim=1)
M = qn.Placeholder("M", ndim=2)
i = qn.Element("i", belong_to=N)
DATA = {"N": 3, "A": [10, 20, 30], "M": [[1, 2], [3, 4]], "S": 2.9, "Z": 0}


@pytest.mark.parametrize(
    "expr, value",
    [
        (N * 2 + 1, 7.0),
        (A[1.7], 20.0),
        (qn.sum(i, A[i]), 60.0),
        (qn.sum((i, i != 1), A[i]), 40.0),
        (qn.prod(i, i + 1), 6.0),
        (qn.sum(qn.Element("k", belong_to=(N, 1)), N), -0.0),
        (qn.prod(qn.Element("k", belong_to=(N, 1)), N), 1.0),
        (qn.sum(qn.Element("k", belong_to=qn.Placeholder("S")), 1), 2.0),
        (qn.sum(qn.Element("r", belong_to=M), 1), 2.0),
        (M.len_at(1), 2.0),
        (qn.min(N, 1.5), 1.5),
        (qn.max(N, float("nan")), 3.0),
        (-7 % N, -1.0),
        (N % qn.Placeholder("Z"), math.nan),
        (qn.ln(N - 3), -math.inf),
        (qn.floor(N / 2), 1.0),
        (qn.ceil(N / 2), 2.0),
        (qn.abs(N - 5), 2.0),
        (qn.log10(A[2] * 10 / 3), 2.0),
        (qn.log2(A[0] - 2), 3.0),
        (N ** 2, 9.0),
        (2**53, 2.0**53),
    ],
    ids=["arith", "fractional-subscript", "sum", "sum-cond", "prod", "empty-sum", "empty-prod",
         "scalar-set", "rows", "len-at", "min", "max-nan", "mod-sign", "mod-zero", "ln-zero",
         "floor", "ceil", "abs", "log10", "log2", "pow", "2^53"],
)
def test_eval_scalar(expr, value):
    got = qn.Interpreter(DATA).eval_scalar(expr)
    if math.isnan(value):
        assert math.isnan(got)
    else:
        assert got == value and math.copysign(1, got) == math.copysign(1, value)


x = qn.BinaryVar("x", shape=[N])


@pytest.mark.parametrize(
    "data, expr, message",
    [
        ({}, N, "Instance data 'N' not found"),
        ({"N": [1]}, N, "Dimension mismatch for placeholder 'N': expected 0, got 1"),
        ({"A": 1}, A[0], "Dimension mismatch for placeholder 'A': expected 1, got 0"),
        ({"A": [1, 2]}, A[2], "Index [2] is out of range for shape [2]"),
        ({"A": [1, 2]}, A[-1], "Subscript must be non-negative"),
        ({"A": [1, 2]}, A[float("nan")], "Subscript must be non-negative"),
        ({}, i, "Unbound element 'i' is used"),
        ({"N": 2}, x[0], "Interpreter tried to evaluate the decision variable 'x' as a determined scalar."),
        ({"M": [[1], [2, 3]]}, M[0, 1], "Index [0, 1] is out of range for jagged array"),
        ({"M": [[1, 2]]}, M.len_at(1) + qn.Placeholder("Q", ndim=1).len_at(0), "Instance data 'Q' not found"),
        ({}, 2**53 + 1, "ModelingError: Integer value '9007199254740993' cannot be represented as a 64-bit floating point number"),
        ({"N": 1}, qn.sum(qn.Element("r", belong_to=qn.Placeholder("R", ndim=2)), 1), "Instance data 'R' not found"),
    ],
    ids=["missing", "dim-mismatch", "dim-mismatch-array", "out-of-range", "negative", "nan",
         "unbound", "decision-var", "jagged-index", "len-at-missing", "int-to-float", "set-missing"],
)
def test_eval_scalar_errors(data, expr, message):
    with pytest.raises(qn.InterpreterError) as e:
        qn.Interpreter(data).eval_scalar(expr)
    assert str(e.value) == message


def test_conditions_are_not_short_circuited():
    cond = (N == 0) & (qn.Placeholder("missing") == 1)
    with pytest.raises(qn.InterpreterError, match="^Instance data 'missing' not found$"):
        qn.Interpreter({"N": 1}).eval_scalar(qn.sum((i, cond), 1))


def test_failed_call_leaves_no_binding():
    interpreter = qn.Interpreter({"N": 3, "A": [1, 2]})
    with pytest.raises(qn.InterpreterError):
        interpreter.eval_scalar(qn.sum(i, A[i]))  # fails at i = 2 with i bound
    with pytest.raises(qn.InterpreterError, match="^Unbound element 'i' is used$"):
        interpreter.eval_scalar(i)
    assert "element_stack: {}" in str(interpreter)


# ---- functions -------------------------------------------------------------

y = qn.BinaryVar("y")
z = qn.BinaryVar("z")


@pytest.mark.parametrize(
    "expr, form, terms",
    [
        (N + 1, "constant", {(): 4.0}),
        (2 * x[0] + 3, "linear", {(0,): 2.0, (): 3.0}),
        (x[0] - x[0], "linear", {}),
        (qn.sum(i, x[i]) * 0.5 - 1, "linear", {(0,): 0.5, (1,): 0.5, (2,): 0.5, (): -1.0}),
        (3 * (x[0] + x[1] + 0.1), "linear", {(0,): 3.0, (1,): 3.0, (): 3 * 0.1}),
        (x[2] * x[0], "quadratic", {(0, 2): 1.0}),
        ((x[0] + 1) * (x[1] - 1), "quadratic", {(0, 1): 1.0, (0,): -1.0, (1,): 1.0, (): -1.0}),
        (x[0] ** 2, "quadratic", {(0, 0): 1.0}),
        (x[0] * x[1] * x[2], "polynomial", {(0, 1, 2): 1.0}),
        (x[1] ** 3 + 2, "polynomial", {(1, 1, 1): 1.0, (): 2.0}),
        (qn.sum(qn.Element("k", belong_to=(N, 1)), x[0]), "constant", {}),
        (qn.prod(i, x[i]), "polynomial", {(0, 1, 2): 1.0}),
    ],
    ids=["constant", "linear", "cancel", "sum", "scaled-sum", "quadratic", "product", "square",
         "cubic", "power", "empty-sum", "prod"],
)
def test_eval_expr_forms(raw_bytes, expr, form, terms):
    f = qn.Interpreter({"N": 3}).eval_expr(expr)
    assert isinstance(f, ommx.v1.Function)
    message = function_pb2.Function()
    message.ParseFromString(raw_bytes[-1])
    assert message.WhichOneof("function") == form
    got = {k: v for k, v in f.terms.items() if v != 0.0}
    assert got.keys() == terms.keys()
    for k, v in terms.items():
        assert got[k] == pytest.approx(v, rel=0, abs=0)


@pytest.mark.parametrize("n", [10, 100, 3000], ids=["short", "long", "longer"])
def test_long_functions_encode_as_protobuf_does(raw_bytes, n):
    # Lengths of one, two and three bytes, written before what they measure.
    X = qn.BinaryVar("X", shape=[N])
    a = qn.Element("a", belong_to=N)
    linear = qn.sum(a, (a + 0.5) * X[a])
    quadratic = qn.sum(a, X[a] * X[(a + 1) % N]) + linear + 1
    interpreter = qn.Interpreter({"N": n})
    for expr in (linear, quadratic):
        interpreter.eval_expr(expr)
        assert function_pb2.Function.FromString(raw_bytes[-1]).SerializeToString() == raw_bytes[-1]
    interpreter.eval_constraints(qn.Constraint("c", quadratic <= 2))
    assert constraint_pb2.Constraint.FromString(raw_bytes[-1]).SerializeToString() == raw_bytes[-1]
    p = qn.Problem("p")
    p += quadratic
    assert len(interpreter.eval_problem(p).objective.terms) == 2 * n + 1


# ---- products of polynomials ------------------------------------------------

X2 = qn.BinaryVar("X2", shape=[N, N])
I2 = qn.Element("i2", belong_to=N)
K1 = qn.Element("k", belong_to=(1, N))


class Poly:
    """A polynomial expanded directly: sorted id tuples to coefficients."""

    def __init__(self, terms):
        self.terms = {k: v for k, v in terms.items() if v != 0}

    @staticmethod
    def of(value):
        return value if isinstance(value, Poly) else Poly({(): float(value)})

    def __add__(self, other):
        out = dict(self.terms)
        for k, v in Poly.of(other).terms.items():
            out[k] = out.get(k, 0.0) + v
        return Poly(out)

    __radd__ = __add__

    def __sub__(self, other):
        return self + Poly.of(other) * -1

    def __mul__(self, other):
        out = {}
        for a, u in self.terms.items():
            for b, v in Poly.of(other).terms.items():
                key = tuple(sorted(a + b))
                out[key] = out.get(key, 0.0) + u * v
        return Poly(out)

    __rmul__ = __mul__

    def __pow__(self, n):
        return math.prod([self] * n, start=Poly.of(1))


class PolyVars:
    """X2[a, b] as a Poly of the id the interpreter gives it (row-major)."""

    def __init__(self, n):
        self.n = n

    def __getitem__(self, ab):
        return Poly({(ab[0] * self.n + ab[1],): 1.0})


# Each case as quennic writes it and as its direct expansion, at N = 3: the
# coefficients (integers and halves) are exact in any order of addition.
PRODUCTS = {
    "power-of-a-sum": (
        (X2[0, 0] + X2[0, 1] + X2[0, 2] - 2.5) ** 5,
        lambda v: (v[0, 0] + v[0, 1] + v[0, 2] - 2.5) ** 5),
    "nested-products": (
        qn.prod(i, qn.prod(I2, qn.sum(K1, X2[I2, K1]) - 2.5)),
        lambda v: math.prod([v[a, 1] + v[a, 2] - 2.5 for a in range(3)], start=Poly.of(1)) ** 3),
    "sums-sharing-some-variables": (
        (X2[0, 0] + 2 * X2[0, 1] + 1) ** 2 * (X2[0, 0] * X2[1, 1] - 0.5 * X2[0, 1] + 3),
        lambda v: (v[0, 0] + 2 * v[0, 1] + 1) ** 2 * (v[0, 0] * v[1, 1] - 0.5 * v[0, 1] + 3)),
    "sums-apart": (
        (X2[0, 0] + X2[0, 1] + 1) ** 3 * (X2[1, 0] - X2[1, 1] * X2[2, 2] - 2),
        lambda v: (v[0, 0] + v[0, 1] + 1) ** 3 * (v[1, 0] - v[1, 1] * v[2, 2] - 2)),
    "linear-sums": (
        (qn.sum(i, X2[0, i]) + 1) * (qn.sum(i, X2[0, i]) - 0.5),
        lambda v: (v[0, 0] + v[0, 1] + v[0, 2] + 1) * (v[0, 0] + v[0, 1] + v[0, 2] - 0.5)),
}


@pytest.mark.parametrize("case", list(PRODUCTS))
def test_products_equal_their_direct_expansion(case):
    expr, expand = PRODUCTS[case]
    interpreter = qn.Interpreter({"N": 3})
    assert interpreter.eval_expr(X2[1, 2]).terms == {(5,): 1.0}  # the ids PolyVars gives
    got = {k: v for k, v in interpreter.eval_expr(expr).terms.items() if v != 0.0}
    assert got == expand(PolyVars(3)).terms


# The product of three sums over n variables: the first two make n (n + 1) / 2
# terms, the third meets them in C(n + 2, 3) terms, far more than the room
# left by the address-space limit holds.
CUBE_OF_A_SUM = """
N = qn.Placeholder("N")
x = qn.BinaryVar("x", shape=[N])
i = qn.Element("i", belong_to=3)
k = qn.Element("k", belong_to=N)
try:
    qn.Interpreter({"N": 400}).eval_expr(qn.prod(i, qn.sum(k, x[k])))
except MemoryError as error:
    print(error)
"""


def test_a_product_that_outgrows_the_memory_left_is_refused_by_its_check():
    [message] = run_under_address_space_limit(CUBE_OF_A_SUM, 256 << 20)
    assert re.fullmatch(
        r"cannot hold \d+ terms of a product: more than the memory of this machine allows", message)


def test_ctrl_c_stops_a_long_product_and_the_interpreter_works_on():
    import signal
    import time

    data = {"N": 4}
    long = qn.Problem("long")
    long += qn.Constraint("c", qn.prod(i, qn.prod(I2, qn.sum(K1, X2[I2, K1]) - 2.5)) == 1)
    short = qn.Problem("short")
    short += qn.Constraint("c", qn.prod(I2, qn.sum(K1, X2[I2, K1]) - 2.5) == 1)

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    interpreter = qn.Interpreter(data)
    old = signal.signal(signal.SIGALRM, interrupt)
    # Seconds of products of a million terms, the longest the last. The
    # signal comes at half a second; the time this thread then spends is
    # its CPU time (a busy machine stretches only the wall time).
    start = time.thread_time()
    signal.setitimer(signal.ITIMER_REAL, 0.5)
    try:
        with pytest.raises(KeyboardInterrupt):
            interpreter.eval_problem(long, hints=[])
        spent = time.thread_time() - start
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    # Taken within a few thousand pairs, not at the end of the product (a
    # minute on, when every pair was held before they were merged).
    assert spent < 1.5
    fresh = qn.Interpreter(data).eval_problem(short, hints=[])
    assert interpreter.eval_problem(short, hints=[]).to_bytes() == fresh.to_bytes()


@pytest.mark.parametrize(
    "expr, message",
    [
        (x[0] ** 2.5, "The exponent of the power operator must be a non-negative integer when the base contains decision variables, but got 2.5 on the base `x[0]`"),
        (x[3], "Subscript for decision variable 'x' out of range: Subscript([3]) not in Shape([3])"),
        (qn.BinaryVar("w", shape=[N - 4])[0], "Subscript must be non-negative"),
    ],
    ids=["fractional-power", "out-of-range", "negative-shape"],
)
def test_eval_expr_errors(expr, message):
    with pytest.raises(qn.InterpreterError) as e:
        qn.Interpreter({"N": 3}).eval_expr(expr)
    assert str(e.value) == message


@pytest.mark.parametrize(
    "count, message",
    [
        (math.inf, "Decision variable 'w' has a shape entry of inf, "
                   "more entries than 64-bit ids can number"),
        (2.0**64, "Decision variable 'w' has a shape entry of 18446744073709552000, "
                  "more entries than 64-bit ids can number"),
        (math.nan, "Subscript must be non-negative"),
        (-math.inf, "Subscript must be non-negative"),
        (2.5, "Subscript for decision variable 'w' out of range: Subscript([2]) not in Shape([2])"),
    ],
    ids=["inf", "2**64", "nan", "-inf", "fractional-truncated"],
)
def test_shape_entries_that_are_not_counts(count, message):
    w = qn.BinaryVar("w", shape=[N])
    interpreter = qn.Interpreter({"N": count})
    with pytest.raises(qn.InterpreterError) as e:
        interpreter.eval_expr(w[0] + w[1] + w[2])
    assert str(e.value) == message


def test_huge_shape_is_refused():
    big = qn.BinaryVar("big", shape=[2**40, 2**40])
    interpreter = qn.Interpreter({})
    with pytest.raises(qn.InterpreterError, match="more entries than 64-bit ids can number"):
        interpreter.eval_expr(big[0, 0])
    assert interpreter.num_decision_variables == 0


def test_decision_variable_registration_and_bounds():
    U = qn.Placeholder("U", ndim=1)
    v = qn.IntegerVar("v", shape=[2, 3], lower_bound=0, upper_bound=N)
    u = qn.ContinuousVar("u", shape=[3], lower_bound=-1.5, upper_bound=U)
    interpreter = qn.Interpreter({"N": 10, "U": [1, 2, 3]})
    f = interpreter.eval_expr(v[1, 2] + y + u[1])
    assert f.linear_terms == {5: 1.0, 6: 1.0, 8: 1.0}
    assert interpreter.num_decision_variables == 10
    entry = interpreter.get_decision_variable_by_name("v", [1, 2])
    assert (entry.id, entry.subscripts, entry.bound.lower, entry.bound.upper) == (5, [1, 2], 0.0, 10.0)
    assert interpreter.get_decision_variable_by_id(8).bound.upper == 2.0
    assert interpreter.get_decision_variable_by_id(6).kind == ommx.v1.DecisionVariable.BINARY
    unused = interpreter.get_decision_variable_by_id(7)
    assert math.isinf(unused.bound.lower) and math.isinf(unused.bound.upper)
    with pytest.raises(qn.InterpreterError, match="^Unknown decision variable ID 10$"):
        interpreter.get_decision_variable_by_id(10)
    with pytest.raises(qn.InterpreterError, match="^Unknown decision variable name 'q'$"):
        interpreter.get_decision_variable_by_name("q")
    with pytest.raises(TypeError, match="^argument 'subscript': "):
        interpreter.get_decision_variable_by_name("v", "01")


def test_namespace_keeps_ids_and_catches_changed_shapes():
    interpreter = qn.Interpreter({"N": 3})
    first = interpreter.eval_expr(qn.sum(i, x[i]) + y)
    again = interpreter.eval_expr(y + qn.sum(i, x[i]))
    assert first.linear_terms == again.linear_terms == {0: 1.0, 1: 1.0, 2: 1.0, 3: 1.0}
    interpreter.insert_instance_data("N", 4)
    with pytest.raises(qn.InterpreterError) as e:
        interpreter.eval_expr(x[0])
    assert str(e.value) == ("Decision variable 'x' is already registered as Binary with Shape([3]), "
                            "but is used as Binary with Shape([4])")
    other = qn.IntegerVar("y", lower_bound=0, upper_bound=1)
    with pytest.raises(qn.InterpreterError, match="already registered as Binary with Shape\\(\\[\\]\\), but is used as Integer"):
        interpreter.eval_expr(other)


# ---- constraints -----------------------------------------------------------


def constraint_view(c):
    return (c.id, c.equality, c.function.terms, list(c.subscripts), dict(c.parameters), c.name)


LE = ommx.v1.Constraint.LESS_THAN_OR_EQUAL_TO_ZERO
EQ = ommx.v1.Constraint.EQUAL_TO_ZERO


def test_eval_constraints_with_forall():
    interpreter = qn.Interpreter({"N": 3})
    got = interpreter.eval_constraints(qn.Constraint("c", x[i] <= 1, forall=i))
    assert [constraint_view(c) for c in got] == [
        (k, LE, {(k,): 1.0, (): -1.0}, [k], {"forall.i": str(k)}, "c") for k in range(3)
    ]
    (ge,) = interpreter.eval_constraints(qn.Constraint("d", y >= 2))
    assert constraint_view(ge) == (3, LE, {(3,): -1.0, (): 2.0}, [], {}, "d")
    (eq,) = interpreter.eval_constraints(qn.Constraint("e", y == 1))
    assert (eq.equality, eq.function.terms) == (EQ, {(3,): 1.0, (): -1.0})
    # The same constraint again keeps its ids.
    assert [c.id for c in interpreter.eval_constraints(qn.Constraint("c", x[i] <= 1, forall=i))] == [0, 1, 2]
    with pytest.raises(TypeError, match="^argument 'constraints': "):
        interpreter.eval_constraints([qn.Constraint("c", x[i] <= 1, forall=i)])


def test_changed_definition_is_refused():
    interpreter = qn.Interpreter({"N": 3})
    interpreter.eval_constraints(qn.Constraint("c", x[i] <= 1, forall=i))
    with pytest.raises(qn.InterpreterError) as e:
        interpreter.eval_constraints(qn.Constraint("c", x[i] <= 2, forall=i))
    assert str(e.value).startswith(
        "Constraint 'c' already has subscript ConstraintSubscript([Scalar(0.0)]) with conflicting definion!\n"
        "    old: UserInput(ConstraintSchema { sense: LessThanEq, left: ")


def test_forall_conditions_and_dependent_sets():
    J = qn.Placeholder("J", ndim=2)
    row = qn.Element("row", belong_to=J)
    j = qn.Element("j", belong_to=i)
    k = qn.Element("k", belong_to=J[i])
    v = qn.BinaryVar("v", shape=[N, N])
    interpreter = qn.Interpreter({"N": 3, "J": [[0, 1], [1, 2], [0, 2]]})
    # col runs over the row bound by `row`: row is expanded first, the
    # subscripts keep list order, and the condition sees both.
    col = qn.Element("col", belong_to=row)
    got = interpreter.eval_constraints(
        qn.Constraint("dep", v[0, col] <= 1, forall=[col, (row, row[0] == 0)]))
    assert [(list(c.subscripts), c.parameters["forall.row"]) for c in got] == [
        ([], "[0,1]"), ([], "[0,1]"), ([], "[0,2]"), ([], "[0,2]")]
    assert [c.parameters["forall.col"] for c in got] == ["0", "1", "0", "2"]
    got = interpreter.eval_constraints(qn.Constraint("tri", v[i, j] <= 1, forall=[i, (j, j != 1)]))
    assert [list(c.subscripts) for c in got] == [[1, 0], [2, 0]]
    got = interpreter.eval_constraints(qn.Constraint("sub", v[i, k] <= 1, forall=[i, (k, k != i)]))
    assert [list(c.subscripts) for c in got] == [[0, 1], [1, 2], [2, 0]]
    got = interpreter.eval_constraints(qn.Constraint("rows", qn.sum(qn.Element("e", belong_to=row), v[0, qn.Element("e", belong_to=row)]) <= 1, forall=row))
    assert [(list(c.subscripts), c.parameters["forall.row"]) for c in got] == [
        ([], "[0,1]"), ([], "[1,2]"), ([], "[0,2]")]
    none = interpreter.eval_constraints(qn.Constraint("none", v[i, 0] <= 1, forall=[(i, i > 5)]))
    assert none == []


def test_forall_parameters_write_numbers_in_their_shortest_form():
    a = qn.Placeholder("a", ndim=1)
    e = qn.Element("e", belong_to=a)
    values = [0.5, 1.5e-7, 2.0, -0.25, 1e23, 1e-300]
    got = qn.Interpreter({"a": values}).eval_constraints(qn.Constraint("c", e * y <= 1, forall=e))
    assert [c.parameters["forall.e"] for c in got] == [
        "0.5", "1.5e-7", "2", "-0.25", "99999999999999991611392", "1e-300"]


def test_repeated_forall_values_give_one_constraint():
    a = qn.Placeholder("a", ndim=1)
    e = qn.Element("e", belong_to=a)
    interpreter = qn.Interpreter({"a": [1, 1, 2], "N": 3})
    got = interpreter.eval_constraints(qn.Constraint("c", x[e] <= 1, forall=e))
    assert [(c.id, list(c.subscripts)) for c in got] == [(0, [1]), (1, [2])]
    assert [c.id for c in interpreter.eval_constraints(qn.Constraint("c", x[e] <= 1, forall=e))] == [0, 1]


def test_forall_keeps_only_the_combinations_its_conditions_keep():
    # 81 million combinations, 8,999 kept: held as the kept ones, not as the
    # product (which was refused as more than the machine's memory).
    n = 9000
    j = qn.Element("j", belong_to=N)
    p = qn.Problem("chain")
    p += qn.Constraint("c", x[i] + x[j] <= 1, forall=[i, (j, j == i + 1)])
    constraints = qn.Interpreter({"N": n}).eval_problem(p, hints=[]).constraints
    assert len(constraints) == n - 1
    assert [list(c.subscripts) for c in (constraints[0], constraints[-1])] == [[0, 1], [n - 2, n - 1]]


FJ = qn.Placeholder("FJ", ndim=2)
FA = qn.Placeholder("FA", ndim=1)
fi = qn.Element("i", belong_to=N)
fj = qn.Element("j", belong_to=N)
fk = qn.Element("k", belong_to=FJ[fi])
frow = qn.Element("row", belong_to=FJ)
fcol = qn.Element("col", belong_to=frow)
fe = qn.Element("e", belong_to=FA)
ff = qn.Element("f", belong_to=FA)


def forall_instances(forall, data):
    """The instances of a constraint over `forall`: id and parameters in list order."""
    names = [(e if isinstance(e, qn.Element) else e[0]).name for e in forall]
    expr = sum(e for e in (fi, fj, fk, fcol, fe, ff) if e.name in names) * qn.BinaryVar("v") <= 1
    got = qn.Interpreter(data).eval_constraints(qn.Constraint("c", expr, forall=forall))
    return [(c.id, *(c.parameters[f"forall.{name}"] for name in names)) for c in got]


@pytest.mark.parametrize(
    "forall, data, expected",
    [
        ([fi, (fj, fj == fi + 1)], {"N": 4}, [(0, "0", "1"), (1, "1", "2"), (2, "2", "3")]),
        # The condition of `row` uses `col`, which runs over the row and so is
        # bound after it.
        ([fcol, (frow, frow[0] <= fcol)], {"FJ": [[0, 1], [5, 2]]},
         [(0, "0", "[0,1]"), (1, "1", "[0,1]"), (2, "5", "[5,2]")]),
        # Repeated values: one constraint per distinct instance.
        ([fe, (ff, ff == fe)], {"FA": [1, 1, 2]}, [(0, "1", "1"), (1, "2", "2")]),
        # FA[2] cannot be read, but i = 2 has no k: no instance tests it.
        ([fi, (fk, FA[fi] > 0)], {"N": 3, "FA": [1, 2], "FJ": [[0, 1], [1], []]},
         [(0, "0", "0"), (1, "0", "1"), (2, "1", "1")]),
        ([fi, (fj, fj < fi), (fk, fi > 5)], {"N": 3, "FJ": [[0], [1], [2]]}, []),
    ],
    ids=["next", "later-element", "repeated-values", "empty-set", "none-kept"],
)
def test_forall_conditions(forall, data, expected):
    assert forall_instances(forall, data) == expected


@pytest.mark.parametrize(
    "forall, data, message",
    [
        # Every set is evaluated before a condition fails: FJ[2] fails first.
        ([fi, (fk, FA[fi] > 0)], {"N": 3, "FA": [1, 2], "FJ": [[0], [1]]},
         "Index 2 is out of range for axis 0 of shape [2, 1]"),
        # Conditions are tested in list order: the one of k, false for i = 1,
        # comes after the one of j, which fails there.
        ([fi, (fj, FA[fi + fj] > 0), (fe, fi < 1)], {"N": 3, "FA": [1, 2, 3]},
         "Index [3] is out of range for shape [3]"),
        # A set fails below a combination that a condition rejects.
        ([(fi, fi < 2), fk], {"N": 3, "FJ": [[0], [1]]},
         "Index 2 is out of range for axis 0 of shape [2, 1]"),
        ([(fj, fj == fj + 1), fk, fi], {"N": 3, "FJ": [[0], [1]]},
         "Unbound element 'i' is used"),
    ],
    ids=["set-before-condition", "list-order", "set-under-rejected", "unbound-under-rejected"],
)
def test_forall_condition_errors(forall, data, message):
    with pytest.raises(qn.InterpreterError, match=f"^{re.escape(message)}$"):
        forall_instances(forall, data)


# ---- problems --------------------------------------------------------------


def knapsack():
    w = qn.Placeholder("w", ndim=1)
    v = qn.Placeholder("v", ndim=1)
    W = qn.Placeholder("W")
    n = w.len_at(0)
    b = qn.BinaryVar("b", shape=[n])
    k = qn.Element("k", belong_to=n)
    p = qn.Problem("knapsack", sense=qn.ProblemSense.MAXIMIZE)
    p += qn.sum(k, v[k] * b[k])
    p += qn.Constraint("weight", qn.sum(k, w[k] * b[k]) <= W)
    return p


def test_knapsack_solved_by_highs():
    from ommx_highs_adapter import OMMXHighsAdapter

    data = {"w": [10, 20, 30], "v": [60, 100, 120], "W": 50}
    instance = qn.Interpreter(data).eval_problem(knapsack())
    assert instance.sense == ommx.v1.Instance.MAXIMIZE
    assert instance.description.name == "knapsack"
    assert instance.description.created_by == "quennic-1.11.0"
    solution = OMMXHighsAdapter.solve(instance)
    assert solution.feasible and solution.objective == pytest.approx(220.0)
    assert solution.extract_decision_variables("b") == {(0,): 0.0, (1,): 1.0, (2,): 1.0}


def test_tsp_tour_length():
    d = qn.Placeholder("d", ndim=2)
    n = d.len_at(0)
    xv = qn.BinaryVar("xv", shape=[n, n])
    c, c2, t = (qn.Element(s, belong_to=n) for s in ("c", "c2", "t"))
    p = qn.Problem("tsp")
    p += qn.sum([c, c2, t], d[c, c2] * xv[c, t] * xv[c2, (t + 1) % n])
    p += qn.Constraint("one_city", qn.sum(c, xv[c, t]) == 1, forall=t)
    p += qn.Constraint("one_time", qn.sum(t, xv[c, t]) == 1, forall=c)
    dist = [[0, 2, 9], [2, 0, 6], [9, 6, 0]]
    instance = qn.Interpreter({"d": dist}).eval_problem(p)
    # Tour 0 -> 2 -> 1 -> 0: city 0 at time 0, city 2 at time 1, city 1 at time 2.
    tour = {(0, 0), (2, 1), (1, 2)}
    state = {v.id: float(tuple(v.subscripts) in tour) for v in instance.decision_variables}
    solution = instance.evaluate(state)
    assert solution.feasible
    assert solution.objective == 9 + 6 + 2


def test_problem_instance(raw_bytes):
    p = knapsack()
    interpreter = qn.Interpreter({"w": [1, 2], "v": [3, 4], "W": 2})
    first = interpreter.eval_problem(p, hints=[])
    second = interpreter.eval_problem(p, hints=["OneHot", "OneHot"])
    assert first.constraint_hints.one_hot_constraints == []
    assert [c.id for c in first.constraints] == [c.id for c in second.constraints] == [0]
    assert [v.id for v in second.decision_variables] == [0, 1]
    assert interpreter.eval_problem(p, hints=("OneHot",)).objective.terms == {(0,): 3.0, (1,): 4.0}


@pytest.mark.parametrize(
    "hints, error, message",
    [
        ("OneHot", TypeError, "argument 'hints': "),
        (5, TypeError, "argument 'hints': 'int' object cannot be converted to 'Sequence'"),
        (["onehot"], RuntimeError, "unknown variant `onehot`, expected `OneHot`"),
        ([None], RuntimeError, "invalid type: Option value, expected enum HintName"),
    ],
    ids=["str", "int", "unknown", "none"],
)
def test_hint_argument(hints, error, message):
    with pytest.raises(error) as e:
        qn.Interpreter({"w": [1], "v": [1], "W": 1}).eval_problem(knapsack(), hints=hints)
    assert str(e.value).startswith(message)


class OutOfMemory(MemoryError):
    pass


class HintsRaising:
    """A sequence of one hint name whose item raises `error`."""

    def __init__(self, error):
        self.error = error

    def __len__(self):
        return 1

    def __getitem__(self, i):
        raise self.error


@pytest.mark.parametrize("error, message", [
    (OutOfMemory(), ""),
    (MemoryError("mine"), "mine"),
    (MemoryError(),
     "cannot allocate the memory this call needs: more than the memory available holds"),
], ids=["subclass", "with arguments", "CPython's own"])
def test_memory_errors_of_the_hints_reach_the_caller(error, message):
    interpreter = qn.Interpreter({"w": [1], "v": [1], "W": 1})
    with pytest.raises(MemoryError) as e:
        interpreter.eval_problem(knapsack(), hints=HintsRaising(error))
    assert str(e.value) == message
    # Only CPython's own MemoryError is replaced by one naming the cause; the
    # others reach the caller as they were raised.
    own = type(error) is MemoryError and not error.args
    assert (e.value is error) != own
    frames = [frame.name for frame in traceback.extract_tb(e.value.__traceback__)]
    assert ("__getitem__" in frames) != own


def test_custom_penalty_term_is_refused_after_evaluation():
    k = qn.Element("k", belong_to=N)
    p = qn.Problem("pen")
    p += qn.sum(k, x[k])
    p += qn.CustomPenaltyTerm("pen", x[k], forall=k)
    interpreter = qn.Interpreter({"N": 2})
    with pytest.raises(qn.InterpreterError, match="^Custom penalty term is not supported yet$"):
        interpreter.eval_problem(p)
    assert interpreter.num_decision_variables == 2
    with pytest.raises(TypeError, match="^argument 'problem': "):
        interpreter.eval_problem(p.objective)


# ---- numbers OMMX refuses and work that cannot be held ----------------------


def nan_problem(objective=None, constraint=None):
    p = qn.Problem("nan")
    if objective is not None:
        p += objective
    if constraint is not None:
        p += constraint
    return p


K = qn.Element("k", belong_to=N)
B = qn.Placeholder("B", ndim=1)
BE = qn.Element("b", belong_to=B)


@pytest.mark.parametrize(
    "problem, message",
    [
        (nan_problem(objective=B[0] * x[1]),
         "The objective has the coefficient NaN on x[1]; OMMX takes finite numbers only"),
        (nan_problem(objective=x[0] + B[1]),
         "The objective has the constant inf; OMMX takes finite numbers only"),
        # A coefficient over a sum scales its terms: no constant is made.
        (nan_problem(objective=B[0] * (x[0] + x[1])),
         "The objective has the coefficient NaN on x[0]; OMMX takes finite numbers only"),
        (nan_problem(constraint=qn.Constraint("c", B[K] * x[K] * x[0] <= 1, forall=K)),
         "Constraint 'c' (forall: k = 0) has the coefficient NaN on x[0] * x[0]; "
         "OMMX takes finite numbers only"),
        (nan_problem(constraint=qn.Constraint("d", x[0] <= B[2])),
         "Constraint 'd' has the constant inf; OMMX takes finite numbers only"),
        (nan_problem(constraint=qn.Constraint("f", BE * x[0] <= 1, forall=BE)),
         "Constraint 'f' (forall: b = NaN) has the coefficient NaN on x[0]; "
         "OMMX takes finite numbers only"),
    ],
    ids=["objective-coefficient", "objective-constant", "coefficient-of-a-sum",
         "constraint-forall", "constraint", "nan-forall-value"],
)
def test_non_finite_numbers_are_named_before_encoding(problem, message):
    interpreter = qn.Interpreter({"N": 3, "B": [math.nan, math.inf, -math.inf]})
    with pytest.raises(qn.InterpreterError) as e:
        interpreter.eval_problem(problem)
    assert str(e.value) == message


def test_non_finite_numbers_in_single_functions_and_constraints():
    interpreter = qn.Interpreter({"N": 3, "B": [math.nan, 1, 2]})
    with pytest.raises(qn.InterpreterError, match=r"^The expression has the coefficient NaN on x\[0\];"):
        interpreter.eval_expr(B[0] * x[0])
    with pytest.raises(qn.InterpreterError, match=r"^Constraint 'e' \(forall: k = 0\) has the constant NaN;"):
        interpreter.eval_constraints(qn.Constraint("e", x[K] <= B[K], forall=K))


@pytest.mark.parametrize(
    "lower, upper, message",
    [
        (math.nan, 1, "Decision variable v[1] has the bound [NaN, 1], which OMMX refuses: "
                      "a bound must not be NaN"),
        (5, 3, "Decision variable v[1] has the bound [5, 3], which OMMX refuses: "
               "the lower bound is above the upper bound"),
        (math.inf, math.inf, "Decision variable v[1] has the bound [inf, inf], which OMMX refuses: "
                             "the lower bound must be below inf and the upper bound above -inf"),
    ],
    ids=["nan", "lower-above-upper", "infinite-lower"],
)
@pytest.mark.parametrize("kind", [qn.ContinuousVar, qn.IntegerVar], ids=lambda k: k.__name__)
def test_refused_bounds_name_the_decision_variable(kind, lower, upper, message):
    L, U = qn.Placeholder("L"), qn.Placeholder("U")
    v = kind("v", shape=[2], lower_bound=L, upper_bound=U)
    p = qn.Problem("bounds")
    p += v[1]
    interpreter = qn.Interpreter({"L": lower, "U": upper})
    with pytest.raises(qn.InterpreterError) as e:
        interpreter.eval_problem(p)
    assert str(e.value) == message
    with pytest.raises(qn.InterpreterError):
        interpreter.get_decision_variable_by_id(1)


NO_INTEGER = "which OMMX refuses: no integer lies within the bound of an integer variable"
KIND_NUMBERS = {
    qn.IntegerVar: decision_variables_pb2.DecisionVariable.KIND_INTEGER,
    qn.SemiIntegerVar: decision_variables_pb2.DecisionVariable.KIND_SEMI_INTEGER,
    qn.ContinuousVar: decision_variables_pb2.DecisionVariable.KIND_CONTINUOUS,
    qn.SemiContinuousVar: decision_variables_pb2.DecisionVariable.KIND_SEMI_CONTINUOUS,
}


def ommx_bound(kind, lower, upper):
    """The bound ommx makes of a variable of `kind` with the bound [lower,
    upper] as (lower, upper), or None where it refuses the variable."""
    instance = instance_pb2.Instance()
    variable = instance.decision_variables.add(id=0, kind=KIND_NUMBERS[kind])
    variable.bound.lower, variable.bound.upper = lower, upper
    instance.objective.constant = 0.0
    instance.sense = instance_pb2.Instance.SENSE_MINIMIZE
    try:
        read = ommx.v1.Instance.from_bytes(instance.SerializeToString())
    except RuntimeError as e:
        assert "is inconsistent to kind" in str(e)
        return None
    bound = read.decision_variables[0].bound
    return bound.lower, bound.upper


# ommx rounds an integer variable's bound inward, each end widened by its
# tolerance of 1e-6 first, and refuses the bound when nothing is left; a
# semi-integer variable may still be 0, and ommx makes its bound [0, 0].
@pytest.mark.parametrize(
    "lower, upper, refused",
    [
        (1.5, 1.7, True),
        (-1.7, -1.5, True),
        (0.3, 0.3, True),
        (0.5, 0.999998, True),
        # Every double of this size is a multiple of 0.5.
        (2.0**52 - 0.5, 2.0**52 - 0.5, True),
        (0.5, 0.9999995, False),
        (1.0000009, 1.5, False),
        (-0.0, -0.0, False),
        (0.0, -0.0, False),
        (2.0**53 + 2, 2.0**53 + 2, False),
        (1e300, 1e300, False),
        (1.5, math.inf, False),
        (-math.inf, -1.5, False),
    ],
    ids=["between-1-and-2", "negative", "one-point", "past-the-tolerance", "fraction-below-2^52",
         "within-the-tolerance", "within-the-tolerance-below", "negative-zero", "zero-to-negative-zero",
         "beyond-2^53", "huge", "up-to-inf", "from-minus-inf"],
)
@pytest.mark.parametrize("kind", list(KIND_NUMBERS), ids=lambda k: k.__name__)
def test_integer_bounds_without_an_integer_are_refused_where_ommx_refuses_them(
        kind, lower, upper, refused):
    refused = refused and kind is qn.IntegerVar
    assert (ommx_bound(kind, lower, upper) is None) == refused
    v = kind("v", shape=[2], lower_bound=lower, upper_bound=upper)
    p = qn.Problem("bounds")
    p += v[1]
    interpreter = qn.Interpreter({})
    if not refused:
        bound = interpreter.eval_problem(p).get_decision_variable_by_id(1).bound
        assert (bound.lower, bound.upper) == ommx_bound(kind, lower, upper)
        return
    with pytest.raises(qn.InterpreterError) as e:
        interpreter.eval_problem(p)
    assert re.fullmatch(r"Decision variable v\[1\] has the bound \[\S+, \S+\], " + NO_INTEGER,
                        str(e.value))


LA, UA = qn.Placeholder("LA", ndim=1), qn.Placeholder("UA", ndim=1)
M = qn.Placeholder("M", ndim=2)
BOUND_FORMS = {
    "numbers": lambda: (1.5, 1.7),
    "placeholders": lambda: (qn.Placeholder("L"), qn.Placeholder("U")),
    "expressions": lambda: (qn.Placeholder("L") * 1, qn.Placeholder("U") + 0),
    "entries-of-arrays": lambda: (LA, UA),
    "entries-of-subscripts": lambda: (M[0], M[1]),
}


@pytest.mark.parametrize("form", list(BOUND_FORMS))
@pytest.mark.parametrize("kind", [qn.IntegerVar, qn.SemiIntegerVar], ids=lambda k: k.__name__)
def test_integer_bounds_without_an_integer_name_the_entry_in_every_form(kind, form):
    lower, upper = BOUND_FORMS[form]()
    v = kind("v", shape=[2], lower_bound=lower, upper_bound=upper)
    p = qn.Problem("bounds")
    p += v[0] + v[1]
    # Only v[1] has the bound [1.5, 1.7] where the bounds are arrays.
    data = {"L": 1.5, "U": 1.7, "LA": [0, 1.5], "UA": [1, 1.7], "M": [[0, 1.5], [1, 1.7]]}
    interpreter = qn.Interpreter(data)
    entry = "v[1]" if form.startswith("entries") else "v[0]"
    if kind is qn.SemiIntegerVar:
        instance = interpreter.eval_problem(p)
        assert instance.get_decision_variable_by_id(1).bound.upper == 0
        return
    with pytest.raises(qn.InterpreterError) as e:
        interpreter.eval_problem(p)
    assert str(e.value) == f"Decision variable {entry} has the bound [1.5, 1.7], {NO_INTEGER}"
    with pytest.raises(qn.InterpreterError) as e:
        interpreter.get_decision_variable_by_id(1)
    assert str(e.value) == f"Decision variable v[1] has the bound [1.5, 1.7], {NO_INTEGER}"


@pytest.mark.parametrize(
    "data, expr, what",
    [
        ({"N": 10**12}, qn.BinaryVar("w", shape=[N])[0], "decision variables do not fit"),
        ({"N": 2}, (x[0] + x[1]) ** 10**9, "terms of a power"),
        ({"N": 2}, x[0] ** 10**9, "terms of a power"),
        ({"N": 4 * 10**9}, qn.sum(qn.Element("e", belong_to=N), qn.BinaryVar("w", shape=[N])[qn.Element("e", belong_to=N)]),
         "terms of a sum"),
        ({"N": math.inf}, qn.sum(qn.Element("e", belong_to=N), y),
         "^a set of inf values is too large to hold$"),
        ({"N": 10**6}, qn.sum(i, x[i]) * qn.sum(i, x[i]), "^cannot hold 500002500000 terms of a product"),
        # Every pair of terms counts, those of the constants 0 included.
        ({"N": 10**6}, (y * z + qn.sum(i, x[i])) * qn.sum(i, qn.BinaryVar("w", shape=[N])[i]),
         "^cannot hold 1000003000001 terms of a product"),
    ],
    ids=["huge-variable", "power-of-sum", "power", "huge-sum", "infinite-range", "product-of-sums",
         "product-apart"],
)
def test_work_that_cannot_be_held_is_refused(data, expr, what):
    p = qn.Problem("huge")
    p += expr
    with pytest.raises(MemoryError, match=what):
        qn.Interpreter(data).eval_problem(p)


@pytest.mark.parametrize("n, width", [(3 * 10**9, 1), (10**5, 2), (3000, 3)])
def test_huge_forall_is_refused_with_its_count_before_it_is_made(n, width):
    elements = [qn.Element(f"e{k}", belong_to=N) for k in range(width)]
    c = qn.Constraint("c", x[0] * sum(elements) <= 1, forall=elements)
    with pytest.raises(MemoryError, match=f"^cannot hold {n ** width} forall combinations: "):
        qn.Interpreter({"N": n}).eval_constraints(c)


# A hub graph given as adjacency rows: row 0 holds every other vertex, row k
# holds 0 and k % (n - 1) + 1. Its per-edge constraints and the sum over the
# rows are compiled; ommx's reader is replaced by protobuf's, which reads
# the 300,000 constraints in a fraction of the time.
HUB_GRAPH = """
from ommx.v1 import instance_pb2

def parse(data):
    instance = instance_pb2.Instance()
    instance.ParseFromString(data)
    return instance

ommx.v1.Instance.from_bytes = staticmethod(parse)
adj = qn.Placeholder("adj", ndim=2, jagged=True)
x = qn.BinaryVar("x", shape=[adj.len_at(0)])
u = qn.Element("u", belong_to=adj.len_at(0))
v = qn.Element("v", belong_to=adj[u])
p = qn.Problem("hub")
p += qn.sum(u, qn.sum(v, x[v]))
p += qn.Constraint("edge", x[u] + x[v] <= 1, forall=[u, v])
n = {n}
rows = [list(range(1, n))] + [[0, k % (n - 1) + 1] for k in range(1, n)]
instance = qn.Interpreter({{"adj": rows}}).eval_problem(p, hints=[])
print(len(instance.constraints), sum(map(len, rows)))
print([list(c.subscripts) for c in (instance.constraints[0], instance.constraints[-1])])
print(len(instance.objective.linear.terms), sum(t.coefficient for t in instance.objective.linear.terms))
"""
# What the child may map beyond its imports: room for the hub graphs, not
# for their first row's length times their number of rows.
ROOM = 768 << 20


@pytest.mark.parametrize("n", [8000, 10**5])
def test_jagged_rows_are_held_as_what_they_hold(n):
    entries = (n - 1) + 2 * (n - 1)
    assert run_under_address_space_limit(HUB_GRAPH.format(n=n), ROOM) == [
        f"{entries} {entries}",
        f"[[0, 1], [{n - 1}, 1]]",
        f"{n} {float(entries)}",
    ]


def test_memory_errors_carry_their_message():
    # Each is checked against the machine's memory and then allocated beyond
    # the address-space limit, or refused by the check on a smaller machine.
    script = """
N = qn.Placeholder("N")
x = qn.BinaryVar("x", shape=[N])
e = qn.Element("e", belong_to=N)
for make in (lambda i: i.eval_expr(qn.sum(e, x[e])),
             lambda i: i.eval_constraints(qn.Constraint("c", x[e] <= 1, forall=e))):
    try:
        make(qn.Interpreter({"N": 10**8}))
        print("made")
    except MemoryError as error:
        print(str(error).startswith("cannot "))
"""
    assert run_under_address_space_limit(script, ROOM) == ["True", "True"]


# A constraint over every variable for each i below m, compiled under an
# address-space limit; prints the MemoryError it raises.
ROWS_OF_EVERY_VARIABLE = """
N = qn.Placeholder("N")
M = qn.Placeholder("M")
x = qn.BinaryVar("x", shape=[N])
j = qn.Element("j", belong_to=N)
i = qn.Element("i", belong_to=M)
p = qn.Problem("rows")
p += qn.Constraint("c", qn.sum(j, x[j]) <= i, forall=i)
try:
    qn.Interpreter({{"N": {n}, "M": {m}}}).eval_problem(p)
except MemoryError as error:
    print(error)
"""


@pytest.mark.parametrize("n, m, room, message", [
    # About 300 MB of instance, whose bytes cannot grow within 256 MiB.
    (1460, 15_000, 256 << 20,
     "cannot allocate the memory this call needs: more than the memory available holds"),
    # Past the protobuf limit by a few percent: the bytes grow up to the
    # limit, not to twice their size, and the limit is what is reported.
    (1540, 100_000, 3 << 30, "the OMMX message is larger than the 2 GiB protobuf limit"),
], ids=["past the address space", "past the protobuf limit"])
def test_instances_that_cannot_be_held_name_the_cause(n, m, room, message):
    assert run_under_address_space_limit(ROWS_OF_EVERY_VARIABLE.format(n=n, m=m), room) == [message]


def test_a_sum_reserves_no_more_than_the_process_can_take():
    # The first value's inner sum holds every term, the others one: room for
    # as many terms per value would pass the limit, yet the objective holds
    # only n terms.
    script = """
n = 4000
d = qn.Placeholder("d", ndim=1)
x = qn.BinaryVar("x", shape=[n])
i = qn.Element("i", belong_to=d.len_at(0))
j = qn.Element("j", belong_to=n)
p = qn.Problem("lopsided")
p += qn.sum(i, qn.sum((j, j < d[i]), x[j]))
terms = qn.Interpreter({"d": [n] + [1] * (n - 1)}).eval_problem(p).objective.terms
print(len(terms), max(terms.values()), sum(terms.values()))
"""
    assert run_under_address_space_limit(script, 128 << 20) == ["4000 4000.0 7999.0"]


def test_long_evaluation_stops_on_ctrl_c():
    import signal

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    old = signal.signal(signal.SIGALRM, interrupt)
    signal.setitimer(signal.ITIMER_REAL, 0.2)
    try:
        with pytest.raises(KeyboardInterrupt):
            # About 4 * 10^9 steps: minutes without the interrupt.
            qn.Interpreter({"N": 2**32 - 1}).eval_scalar(qn.sum(qn.Element("e", belong_to=N), 1))
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
