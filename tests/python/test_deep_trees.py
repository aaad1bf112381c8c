"""Trees far deeper than the native stack, built in Python loops: building,
copying and dropping them never crashes, and every walk over them (printing,
comparing, the model queries) either gives its result or raises
RecursionError."""

import gc
import threading

import pytest

import quennic as qn

DEPTH = 100_000


def _usable(make):
    """Skips the test when the classes or functions a builder needs are not
    there (yet)."""
    try:
        make()
    except (AttributeError, TypeError) as err:
        pytest.skip(f"not available: {err}")


def power_chain():
    e = qn.NumberLit(2)
    for _ in range(DEPTH):
        e = e ** 2  # deep on the left
    return e


def reflected_power_chain():
    e = qn.NumberLit(2)
    for _ in range(DEPTH):
        e = 2 ** e  # deep on the right
    return e


def modulo_chain():
    e = qn.NumberLit(7)
    for _ in range(DEPTH):
        e = e % 3
    return e


def abs_chain():
    _usable(lambda: qn.abs(qn.NumberLit(1)))
    e = qn.NumberLit(-1)
    for _ in range(DEPTH):
        e = qn.abs(e)
    return e


def comparison_of_deep_sides():
    e = power_chain()
    return e == e


def and_chain():
    c = qn.NumberLit(1) == 1
    _usable(lambda: c & c)
    for k in range(DEPTH):
        c = c & (qn.NumberLit(k) == k)
    return c


def element_chain():
    """Elements over elements, one level per dimension of the placeholder."""
    _usable(lambda: qn.Element("e", belong_to=qn.Placeholder("a", ndim=2)))
    e = qn.Element("e", belong_to=qn.Placeholder("a", ndim=DEPTH))
    for _ in range(DEPTH - 1):
        e = qn.Element("e", belong_to=e)
    assert e.ndim == 0
    return e + 1


BUILDERS = [
    power_chain,
    reflected_power_chain,
    modulo_chain,
    abs_chain,
    comparison_of_deep_sides,
    and_chain,
    element_chain,
]


@pytest.fixture(scope="module", params=BUILDERS, ids=lambda b: b.__name__)
def deep_tree(request):
    tree = request.param()
    yield tree
    del tree
    gc.collect()


def result_or_recursion_error(walk):
    """The walk's result, or None when it ends in RecursionError."""
    try:
        return walk()
    except RecursionError:
        return None


@pytest.mark.parametrize(
    "form",
    [str, repr, lambda t: t._repr_latex_()],
    ids=["str", "repr", "_repr_latex_"],
)
def test_printing(deep_tree, form):
    text = result_or_recursion_error(lambda: form(deep_tree))
    assert text is None or isinstance(text, str)


def test_is_same_with_itself(deep_tree):
    _usable(lambda: qn.is_same(qn.NumberLit(1), qn.NumberLit(1)))
    assert result_or_recursion_error(lambda: qn.is_same(deep_tree, deep_tree)) in (True, None)


@pytest.mark.parametrize(
    "query",
    ["is_linear", "is_quadratic", "is_higher_order", "is_dynamic_degree", "extract_variables"],
)
def test_model_queries(request, deep_tree, query):
    function = getattr(qn, query, None)
    if function is None:
        pytest.skip(f"{query} is not available yet")
    if query.startswith("is_") and type(deep_tree).__name__ in ("EqualOp", "AndOp"):
        pytest.skip("the degree checks take expressions")
    if query == "extract_variables" and "element_chain" in request.node.callspec.id:
        # Every nested element is collected and hashed with its whole chain of
        # sets: quadratic in the depth, minutes for this one.
        pytest.skip("too slow for nested elements")
    result_or_recursion_error(lambda: function(deep_tree))


@pytest.mark.parametrize("build", [power_chain, element_chain], ids=lambda b: b.__name__)
def test_built_combined_and_dropped(build):
    tree = build()
    # Each result holds the whole tree; multiplying two powers of one base
    # compares the bases, which may end in RecursionError.
    operations = (lambda: tree + 1, lambda: tree * tree, lambda: -tree)
    combined = [result_or_recursion_error(op) for op in operations]
    del tree
    gc.collect()
    assert combined[0] is not None and combined[2] is not None
    del combined
    gc.collect()


def on_small_stack(work, stack_size=128 * 1024):
    """Runs `work` in a thread with a small stack (musl's default size) and
    returns its result, or the exception it raised."""
    previous = threading.stack_size(stack_size)
    outcome = {}

    def body():
        try:
            outcome["value"] = work()
        except Exception as err:  # noqa: BLE001 - handed to the test
            outcome["value"] = err

    try:
        thread = threading.Thread(target=body)
        thread.start()
    finally:
        threading.stack_size(previous)
    thread.join()
    return outcome["value"]


def knapsack():
    v, w, W = qn.Placeholder("v", ndim=1), qn.Placeholder("w", ndim=1), qn.Placeholder("W")
    x = qn.BinaryVar("x", shape=[v.len_at(0)])
    i = qn.Element("i", belong_to=v.len_at(0))
    problem = qn.Problem("knapsack", sense=qn.ProblemSense.MAXIMIZE)
    problem += qn.sum(i, v[i] * x[i])
    problem += qn.Constraint("weight", qn.sum(i, w[i] * x[i]) <= W)
    return problem


def test_ordinary_model_on_a_small_thread_stack():
    import ommx.v1  # noqa: F401 - imported here, not on the small stack

    problem = knapsack()

    def work():
        data = {"v": [10, 13, 18], "w": [11, 15, 20], "W": 30}
        instance = qn.Interpreter(data).eval_problem(problem)
        return (
            len(instance.decision_variables),
            str(problem.objective),
            problem._repr_latex_().startswith("$$"),
            qn.is_linear(problem.objective),
            qn.is_same(problem, knapsack()),
        )

    assert on_small_stack(work) == (3, "sum(i in [0..len(v, 0)), v[i] * x[i])", True, True, True)


@pytest.mark.parametrize(
    "walk",
    [str, lambda t: t._repr_latex_(), lambda t: qn.is_same(t, power_chain()), qn.is_linear,
     lambda t: qn.Interpreter({}).eval_scalar(t)],
    ids=["str", "latex", "is_same", "is_linear", "eval_scalar"],
)
def test_deep_tree_on_a_small_thread_stack(walk):
    tree = power_chain()
    assert isinstance(on_small_stack(lambda: walk(tree)), RecursionError)
