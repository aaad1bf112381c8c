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


def alternating_chain():
    """x + 1, times 2, plus 1, ...: sums and products that do not flatten."""
    e = qn.BinaryVar("x")
    for k in range(DEPTH):
        e = e + 1 if k % 2 == 0 else e * 2
    return e


def test_deep_problem_added_written_and_read_on_a_small_thread_stack():
    tree = alternating_chain()
    x = qn.BinaryVar("x")

    def work():
        p = qn.Problem("p")
        p += tree
        p += qn.Constraint("c", x <= 1)
        p += qn.CustomPenaltyTerm("q", 2 * x)
        read = qn.from_protobuf(qn.to_protobuf(p))
        read += x
        return type(read.objective), len(read.objective.terms), list(read.constraints)

    assert on_small_stack(work, 256 * 1024) == (qn.AddOp, 2, ["c"])


# ---- every walk on the smallest thread stacks Python accepts -----------------------

SMALL_STACKS = [32 * 1024, 64 * 1024, 96 * 1024]
NESTING = 1_000


def chain(step, start):
    e = start
    for _ in range(NESTING):
        e = step(e)
    return e


def nested(leaf, wrap, depth=NESTING):
    v = leaf
    for _ in range(depth):
        v = wrap(v)
    return v


@pytest.fixture(scope="module")
def deep():
    """Trees and values nested NESTING levels deep, built on the main thread;
    problems whose constraints the evaluator runs as plans (a forall family)
    and lowers for the one-hot search. The packages the walks import are
    imported here: an import on a small stack overflows in Python itself."""
    import numpy  # noqa: F401
    import ommx.v1  # noqa: F401

    from quennic import experimental as ex

    x = qn.BinaryVar("x", shape=[3])
    i = qn.Element("i", belong_to=3)
    d = {
        "abs": chain(qn.abs, qn.NumberLit(-1)),
        "power": chain(lambda e: e**1, qn.NumberLit(2)),
        # A product of a literal and a sum does not flatten: one level each.
        "scaled": chain(lambda e: 2 * (x[i] + e), x[i]),
        "conditions": chain(lambda c: c & (qn.NumberLit(1) == 1), qn.NumberLit(0) == 0),
        "list": nested(1.0, lambda v: [v]),
        # Legacy metadata nests within Python's recursion limit.
        "dict": nested(1, lambda v: {"a": v}, 400),
        "x": x,
        "i": i,
    }
    objective = qn.Problem("objective")
    objective += x[0] + d["abs"]
    family = qn.Problem("family")
    family += qn.Constraint("c", d["scaled"] <= 1, forall=[i])
    one_hot = qn.Problem("one_hot")
    one_hot += qn.Constraint("c", qn.sum(i, x[i]) == 1 + d["power"])
    j = qn.Element("j", belong_to=3)
    conditioned = qn.Problem("conditioned")
    conditioned += qn.Constraint("c", x[j] <= 1, forall=[(j, d["conditions"])])
    d.update(objective=objective, family=family, one_hot=one_hot, conditioned=conditioned)
    d["abs_bytes"] = qn.to_protobuf(d["abs"])
    d["problem_bytes"] = qn.to_protobuf(objective)
    d["jagged"] = qn.JaggedArray(d["list"])
    d["info"] = ex.SampleSet(set_info={"deep": d["list"]})
    d["metadata"] = legacy_sample_set(metadata={"deep": d["dict"]})
    return d


def legacy_sample_set(metadata):
    record = qn.Record({}, [])
    evaluation = qn.Evaluation(energy=[], objective=[], constraint_violations={},
                               constraint_forall={}, constraint_values=[], penalty={})
    return qn.SampleSet(record, evaluation, qn.MeasuringTime(), metadata)


def deep_random_data():
    """A jagged placeholder of NESTING dimensions, each of length 1."""
    J = qn.Placeholder("J", shape=[1] * NESTING, jagged=True)
    p = qn.Problem("p")
    p += qn.BinaryVar("y") + J[(0,) * NESTING]
    return p.generate_random_dataset(seed=1)


def dropped(make):
    """Drops, on the calling thread, a value built on the main thread."""
    holder = [make()]
    return lambda d: holder.clear()


WALKS = {
    # evaluation and plans
    "eval_scalar": lambda d: qn.Interpreter({}).eval_scalar(d["abs"]),
    "eval_expr": lambda d: qn.Interpreter({}).eval_expr(d["x"][0] + d["power"]),
    "eval_expr_sum": lambda d: qn.Interpreter({}).eval_expr(qn.sum(d["i"], d["scaled"])),
    "eval_problem": lambda d: qn.Interpreter({}).eval_problem(d["objective"]),
    "plans": lambda d: qn.Interpreter({}).eval_problem(d["family"]),
    "eval_constraints": lambda d: qn.Interpreter({}).eval_constraints(
        d["family"].constraints["c"]),
    "forall_conditions": lambda d: qn.Interpreter({}).eval_problem(d["conditioned"]),
    # hint lowering
    "one_hot": lambda d: qn.Interpreter({}).eval_problem(d["one_hot"]),
    # printer
    "str": lambda d: str(d["abs"]),
    "repr": lambda d: repr(d["power"]),
    "latex": lambda d: d["scaled"]._repr_latex_(),
    "conditions_text": lambda d: str(d["conditions"]),
    "problem_latex": lambda d: d["objective"]._repr_latex_(),
    # equality and hash
    "is_same": lambda d: qn.is_same(d["abs"], qn.abs(d["abs"])),
    "extract_variables": lambda d: qn.extract_variables(d["scaled"]),
    "extract_nodes": lambda d: qn.extract_nodes(d["objective"], qn.AbsOp),
    # replace and the degree checks
    "replace": lambda d: qn.replace(d["abs"], lambda e: None),
    "is_linear": lambda d: qn.is_linear(d["scaled"]),
    "is_quadratic": lambda d: qn.is_quadratic(d["power"]),
    "is_higher_order": lambda d: qn.is_higher_order(d["scaled"]),
    "is_dynamic_degree": lambda d: qn.is_dynamic_degree(d["power"]),
    # the model format
    "to_protobuf": lambda d: qn.to_protobuf(d["objective"]),
    "from_protobuf": lambda d: qn.from_protobuf(d["problem_bytes"]),
    "from_protobuf_expression": lambda d: qn.from_protobuf(d["abs_bytes"]),
    # readers, and what they build
    "jagged_array": lambda d: qn.JaggedArray(d["list"]),
    "instance_data": lambda d: qn.Interpreter({"a": d["list"]}),
    "jagged_array_text": lambda d: str(d["jagged"]),
    "random_data": lambda d: deep_random_data(),
    "info_values": lambda d: d["info"].to_dict(),
    "info_values_read": lambda d: type(d["info"]).from_dict(d["info"].to_dict()),
    "metadata": lambda d: legacy_sample_set({"deep": d["dict"]}),
    "metadata_dict": lambda d: d["metadata"].to_dict(),
}


@pytest.mark.parametrize("walk", WALKS.values(), ids=WALKS.keys())
def test_walks_on_the_smallest_thread_stacks(deep, walk):
    for stack_size in SMALL_STACKS:
        outcome = on_small_stack(lambda: walk(deep), stack_size)
        assert not isinstance(outcome, Exception) or isinstance(outcome, RecursionError), (
            stack_size, outcome)


@pytest.mark.parametrize(
    "make",
    [lambda: qn.JaggedArray(nested(1.0, lambda v: [v])),
     lambda: qn.experimental.SampleSet(set_info={"deep": nested(1, lambda v: {"a": v})}),
     lambda: legacy_sample_set({"deep": nested(1, lambda v: [v], 400)})],
    ids=["jagged_array", "info_values", "metadata"],
)
def test_deep_values_dropped_on_the_smallest_thread_stack(make):
    value = [make()]
    assert on_small_stack(value.clear, SMALL_STACKS[0]) is None


# ---- the legacy sample set's JSON, read and written by orjson ------------------------------

DEEP_JSON = {
    "arrays": ("[" * 1000 + "1" + "]" * 1000, 1000),
    "metadata": ('{"metadata":{"a":' + '{"a":' * 1000 + "1" + "}" * 1002, 1002),
}


@pytest.mark.parametrize("stack_size", [32 * 1024, 48 * 1024, 64 * 1024],
                         ids=["32KiB", "48KiB", "64KiB"])
def test_legacy_json_on_the_smallest_thread_stacks(stack_size):
    import orjson  # noqa: F401 - imported here, not on the small stack

    for text, depth in DEEP_JSON.values():
        outcome = on_small_stack(lambda: qn.SampleSet.from_json(text), stack_size)
        assert isinstance(outcome, RecursionError), outcome
        assert str(outcome) == ("maximum recursion depth exceeded while reading a JSON text "
                                f"nested {depth} levels deep")
    # orjson writes at most 255 levels, on a stack of its own.
    deep = legacy_sample_set({"deep": nested(1, lambda v: {"a": v}, 250)})
    assert isinstance(on_small_stack(deep.to_json, stack_size), RecursionError)


def test_legacy_metadata_is_never_dropped_on_the_smallest_thread_stack():
    from quennic import experimental as ex

    metadata = {"shallow": 1, "deep": nested(1, lambda v: {"a": v}, 50)}
    old = legacy_sample_set(metadata)
    assert ex.from_old_sampleset(old).set_info == metadata
    # 50 levels outgrow a 32 KiB stack: the conversion ends in RecursionError
    # rather than in a set without its set_info.
    outcome = on_small_stack(lambda: ex.from_old_sampleset(old).set_info, SMALL_STACKS[0])
    assert isinstance(outcome, RecursionError) or outcome == metadata, outcome


def test_ordinary_legacy_json_on_a_small_thread_stack():
    import orjson  # noqa: F401 - imported here, not on the small stack

    s = qn.SampleSet(qn.Record({"x": [(([0], [1]), [1.0], (2, 2))]}, [1]),
                     qn.Evaluation(objective=[1.0], constraint_violations={"c": [0.0]},
                                   constraint_forall={"c": [[0]]},
                                   constraint_values=[{"c": [2.0]}]),
                     qn.MeasuringTime(), {"span": {"context": {"span_id": "a"}}})
    assert on_small_stack(lambda: qn.SampleSet.from_json(s.to_json()), 64 * 1024) == s
