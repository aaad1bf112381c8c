"""The problem's data schema and random instance-data generation."""

import doctest
import inspect

import numpy as np
import ommx.v1
import pytest

import quennic as qn
from helpers import run_docstring_examples, run_under_address_space_limit

INTEGER, FLOAT = qn.DataType.INTEGER, qn.DataType.FLOAT


def problem_using(*terms):
    p = qn.Problem("p")
    for t in terms:
        p += t
    return p


@pytest.fixture
def knapsack():
    """The seeded example: an INTEGER scalar N and a FLOAT array c of shape (N,)."""
    N = qn.Placeholder("N", dtype=INTEGER)
    c = qn.Placeholder("c", shape=(N,))
    i = qn.Element("i", belong_to=N)
    x = qn.BinaryVar("x", shape=(N,))
    return problem_using(qn.sum(i, c[i] * x[i]))


EXAMPLE_OPTIONS = {"N": {"value": range(10, 20)},
                   "c": {"value": qn.range.value.closed(-1.0, 1.0)}}

SEED_123_C = [0.93914459, -0.06511935, -0.7460324, -0.32443706, 0.99981451, -0.24407535,
              0.31329469, 0.52206453, -0.1291936, 0.30443087, 0.53125838]


# ---- schema ----------------------------------------------------------------

def test_schema_example():
    N = qn.Placeholder("N", dtype=INTEGER)
    c = qn.Placeholder("c", shape=(N,))
    d = qn.Placeholder("d", ndim=2, jagged=True)
    schema = problem_using(c[0] + d[0, 0]).get_problem_schema()
    assert list(schema) == ["version", "inputs"]
    assert schema["version"] == "0"
    inputs = schema["inputs"]
    # N occurs only in the shape of c, and comes before c in byte order
    assert list(inputs) == ["N", "c", "d"]
    assert inputs["N"] == INTEGER
    assert inputs["d"] == {"element": FLOAT, "dim": 2, "shape": None,
                           "constructor": "jagged_array"}
    spec = inputs["c"]
    assert list(spec) == ["element", "dim", "shape", "constructor"]
    assert spec["element"] == FLOAT and spec["dim"] == 1 and spec["constructor"] == "array"
    (dim,) = spec["shape"]
    assert isinstance(dim, qn.Placeholder) and dim.name == "N"


def test_schema_dimensions():
    a = qn.Placeholder("a", ndim=1)
    N = qn.Placeholder("N")
    m = qn.Placeholder("m", shape=[None, N + 1, a.len_at(0), 3], dtype=INTEGER)
    s = qn.Placeholder("s")
    inputs = problem_using(m[0, 0, 0, 0] + s).get_problem_schema()["inputs"]
    assert inputs["s"] == FLOAT
    assert inputs["a"]["shape"] is None
    open_dim, op, length, number = inputs["m"]["shape"]
    assert open_dim is None
    assert isinstance(op, qn.AddOp)
    assert isinstance(length, qn.ArrayLength)
    assert isinstance(number, qn.NumberLit) and number.value == 3
    assert inputs["m"]["element"] == INTEGER


def test_schema_refuses_decision_variable_dimension():
    b = qn.BinaryVar("b")
    x = qn.Placeholder("x", shape=[b])
    with pytest.raises(qn.ModelingError, match="^DecisionVar is not allowed in dimension$"):
        problem_using(x[0]).get_problem_schema()


def test_problem_without_placeholders():
    p = problem_using(qn.BinaryVar("x"))
    assert p.get_problem_schema() == {"version": "0", "inputs": {}}
    assert p.generate_random_dataset() == {}


# ---- the seeded example ----------------------------------------------------

def test_seed_123_example(knapsack):
    data = knapsack.generate_random_dataset(options=EXAMPLE_OPTIONS, seed=123)
    assert list(data) == ["N", "c"]
    assert type(data["N"]) is float and data["N"] == 11.0
    assert isinstance(data["c"], np.ndarray) and data["c"].dtype == np.float64
    np.testing.assert_allclose(data["c"], SEED_123_C, atol=5e-9)
    # the same seed gives the same data again
    again = knapsack.generate_random_dataset(options=EXAMPLE_OPTIONS, seed=123)
    np.testing.assert_array_equal(again["c"], data["c"])


def test_without_seed_data_differ():
    x = qn.Placeholder("x", shape=[64])
    p = problem_using(x[0])
    first, second = p.generate_random_dataset(), p.generate_random_dataset(seed=None)
    assert not np.array_equal(first["x"], second["x"])


def test_generate_random_instance(knapsack):
    instance = knapsack.generate_random_instance(options=EXAMPLE_OPTIONS, seed=123, hints=[])
    assert isinstance(instance, ommx.v1.Instance)
    assert len(instance.decision_variables) == 11
    coefficients = sorted(instance.objective.linear_terms.values())
    np.testing.assert_allclose(coefficients, sorted(SEED_123_C), atol=5e-9)


# ---- shapes and hints ------------------------------------------------------

def test_dense_with_open_dimensions():
    x = qn.Placeholder("x", shape=[None, None])
    data = problem_using(x[0, 0]).generate_random_dataset(seed=5)["x"]
    assert data.ndim == 2 and all(1 <= n <= 5 for n in data.shape)
    assert ((data >= -1.0) & (data <= 1.0)).all()


def test_jagged_rows_draw_their_own_length():
    N = qn.Placeholder("N", dtype=INTEGER)
    y = qn.Placeholder("y", shape=[N, None], jagged=True)
    p = problem_using(y[0, 0])
    data = p.generate_random_dataset(options={"N": {"value": 12}}, seed=9)
    assert data["N"] == 12.0
    y_data = data["y"]
    assert isinstance(y_data, qn.JaggedArray) and y_data.dim == 2
    lengths = [y_data.size_at([r]) for r in range(12)]
    assert all(1 <= n <= 5 for n in lengths) and len(set(lengths)) > 1


def test_dependent_dimension_uses_drawn_array():
    a = qn.Placeholder("a", ndim=1, shape=[None])
    b = qn.Placeholder("b", shape=[a.len_at(0) + 1])
    data = problem_using(b[0]).generate_random_dataset(default={"size": 4}, seed=1)
    assert data["a"].shape == (4,) and data["b"].shape == (5,)


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        ({"default": {"size": 3, "value": 7}}, np.full((3, 3), 7.0)),
        ({"options": {"x": {"size": 2, "value": 7}}}, np.full((2, 2), 7.0)),
        ({"options": {"x": {"size": 2, "value": 7}, "unknown": {"size": 1}}},
         np.full((2, 2), 7.0)),
    ],
    ids=["default", "own_entry", "unknown_name_ignored"],
)
def test_hints(kwargs, expected):
    x = qn.Placeholder("x", shape=[None, None])
    data = problem_using(x[0, 0]).generate_random_dataset(seed=3, **kwargs)
    np.testing.assert_array_equal(data["x"], expected)


def test_own_entry_replaces_default_whole():
    x = qn.Placeholder("x", shape=[None])
    p = problem_using(x[0])
    # "value" missing in the entry takes the built-in [-1, 1], not the default's 5
    data = p.generate_random_dataset(default={"value": 5}, options={"x": {"size": 40}}, seed=1)
    assert data["x"].shape == (40,)
    assert ((data["x"] >= -1.0) & (data["x"] <= 1.0)).all()


def test_integer_values_are_truncated():
    x = qn.Placeholder("x", shape=[50], dtype=INTEGER)
    p = problem_using(x[0])
    data = p.generate_random_dataset(options={"x": {"value": (-3.0, 10.0)}}, seed=2)["x"]
    assert (data == np.trunc(data)).all() and data.min() == 0.0 and data.max() <= 9.0


# ---- failures --------------------------------------------------------------

def test_no_shape():
    x = qn.Placeholder("x", ndim=1)
    with pytest.raises(ValueError) as info:
        problem_using(x[0]).generate_random_dataset(seed=0)
    assert str(info.value) == 'Placeholder "x": no shape is given!'


def test_float_scalar_as_dimension():
    F = qn.Placeholder("F")
    x = qn.Placeholder("x", shape=[F])
    p = problem_using(x[0])
    with pytest.raises(qn.ModelingError, match=r"^Expected an integer, but got -?0\.\d+$"):
        p.generate_random_dataset(seed=0)
    assert p.generate_random_dataset(options={"F": {"value": 3}}, seed=0)["x"].shape == (3,)


def test_element_in_dimension():
    i = qn.Element("i", belong_to=3)
    x = qn.Placeholder("x", shape=[i])
    with pytest.raises(qn.InterpreterError, match="^Unbound element 'i' is used$"):
        problem_using(x[0]).generate_random_dataset(seed=0)


@pytest.mark.parametrize(
    "shape, default",
    [
        ([None, None], {"size": qn.range.size.at_least(1)}),
        ([None], {"size": qn.range.size.at_least(2**40)}),
    ],
    ids=["dense_unbounded_sizes", "huge_length"],
)
@pytest.mark.parametrize("jagged", [False, True], ids=["dense", "jagged"])
def test_huge_sizes_raise(shape, default, jagged):
    x = qn.Placeholder("x", shape=shape, jagged=jagged)
    with pytest.raises(MemoryError):
        problem_using(x[(0,) * len(shape)]).generate_random_dataset(default=default, seed=1)


def test_jagged_rows_draw_their_length_just_before_their_values():
    y = qn.Placeholder("y", shape=[None, None], jagged=True)
    data = problem_using(y[0, 0]).generate_random_dataset(default={"size": range(1, 4)}, seed=3)
    rows = [[data["y"].get([r, k]) for k in range(data["y"].size_at([r]))]
            for r in range(data["y"].size_at([]))]
    expected = [[0.06792325], [-0.20098394, -0.57966474], [0.88456662, -0.60979268, 0.84672289]]
    assert [len(r) for r in rows] == [len(r) for r in expected]
    np.testing.assert_allclose(sum(rows, []), sum(expected, []), atol=5e-9)


@pytest.mark.parametrize(
    "size, count",
    [(3000, "27000000000"), (qn.range.size.at_least(1), "18446744073709551615 or more")],
    ids=["fixed", "unbounded"],
)
def test_jagged_sizes_are_counted_before_any_value_is_held(size, count):
    J = qn.Placeholder("J", ndim=3, jagged=True, shape=[None, None, None])
    with pytest.raises(MemoryError) as e:
        problem_using(J[0, 0, 0]).generate_random_dataset(options={"J": {"size": size}}, seed=1)
    assert str(e.value) == (f'cannot generate {count} values for the placeholder "J": '
                            "more than the memory available holds")


GENERATED_UNDER_A_LIMIT = r"""
J = qn.Placeholder("J", ndim=3, jagged=True, shape=[None, None, None])
D = qn.Placeholder("D", ndim=2, shape=[None, None])
p = qn.Problem("p")
p += qn.BinaryVar("x") + J[0, 0, 0] + D[0, 0]
for options in ({"J": {"size": 20}}, {"J": {"size": 300}}, {"D": {"size": 20000}}):
    try:
        p.generate_random_dataset(options=options, seed=1)
        print("generated")
    except MemoryError as e:
        print("MemoryError:", e)
"""


def test_sizes_beyond_an_address_space_limit_raise_a_clear_memory_error():
    refused = "values for the placeholder {}: more than the memory available holds"
    assert run_under_address_space_limit(GENERATED_UNDER_A_LIMIT, 512 << 20) == [
        "generated",
        "MemoryError: cannot generate 27000000 " + refused.format('"J"'),
        "MemoryError: cannot generate 400000000 " + refused.format('"D"'),
    ]


def test_huge_dimension_value_raises():
    N = qn.Placeholder("N")
    x = qn.Placeholder("x", shape=[N])
    with pytest.raises(MemoryError):
        problem_using(x[0]).generate_random_instance(options={"N": {"value": 1e12}}, seed=1)


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda p: p.generate_random_dataset(None), TypeError,
         "argument 'default': Unsupported type for instance data hint: <class 'NoneType'>"),
        (lambda p: p.generate_random_dataset(options=None), TypeError,
         "argument 'options': 'NoneType' object cannot be converted to 'PyDict'"),
        (lambda p: p.generate_random_dataset(options={1: {}}), TypeError,
         "argument 'options': 'int' object cannot be converted to 'str'"),
        (lambda p: p.generate_random_dataset(seed=-1), OverflowError,
         "can't convert negative int to unsigned"),
        (lambda p: p.generate_random_dataset(seed=2**64), OverflowError, None),
        (lambda p: p.generate_random_dataset(seed=1.5), TypeError,
         "argument 'seed': 'float' object cannot be interpreted as an integer"),
        (lambda p: p.generate_random_dataset({}, {}, 1, 2), TypeError, None),
        (lambda p: p.generate_random_instance(hints="OneHot"), TypeError, None),
        (lambda p: p.generate_random_instance(hints=["TwoHot"]), RuntimeError, None),
    ],
    ids=["default_none", "options_none", "options_key", "seed_negative", "seed_too_big",
         "seed_float", "too_many", "hints_str", "hints_unknown"],
)
def test_argument_errors(knapsack, call, exc, message):
    with pytest.raises(exc) as info:
        call(knapsack)
    if message is not None:
        assert str(info.value) == message
    if exc is TypeError and message:
        assert isinstance(info.value.__cause__, TypeError)


def test_positional_binding_order(knapsack):
    # (default, options, seed): the order of binding, not of the text signature
    data = knapsack.generate_random_dataset({}, EXAMPLE_OPTIONS, 123)
    assert data["N"] == 11.0


def test_method_signatures():
    assert qn.Problem.get_problem_schema.__text_signature__ == "($self)"
    assert qn.Problem.generate_random_dataset.__text_signature__ == "(seed, default, options)"
    assert (qn.Problem.generate_random_instance.__text_signature__
            == "(seed, default, options, hints)")
    assert inspect.getdoc(qn.Problem.get_problem_schema).startswith(
        "Returns the schema of the problem.")


@pytest.mark.parametrize("method", ["generate_random_dataset", "generate_random_instance"])
def test_docstring_examples_run(method):
    run_docstring_examples(getattr(qn.Problem, method), doctest.NORMALIZE_WHITESPACE)


def test_long_generation_stops_on_ctrl_c():
    import signal

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    x = qn.Placeholder("x", shape=[None])
    old = signal.signal(signal.SIGALRM, interrupt)
    signal.setitimer(signal.ITIMER_REAL, 0.05)
    try:
        with pytest.raises(KeyboardInterrupt):
            # 5 * 10^8 values: seconds of drawing without the interrupt.
            problem_using(x[0]).generate_random_dataset(default={"size": 5 * 10**8}, seed=1)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
