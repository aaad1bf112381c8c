"""One-hot constraint hints found by the detector, read back through ommx."""

import itertools
import math
import os
import pathlib
import random
import runpy
import subprocess
import sys
from fractions import Fraction

import ommx.v1
import pytest

import quennic as qn

DERIVED = "quennic.interpreter.one_hot.derived_zero"


def tsp():
    d = qn.Placeholder("d", ndim=2)
    n = d.len_at(0, latex="n")
    x = qn.BinaryVar("x", shape=[n, n])
    i, j, t = (qn.Element(s, belong_to=n) for s in "ijt")
    p = qn.Problem("tsp")
    p += qn.sum([i, j, t], d[i, j] * x[i, t] * x[j, (t + 1) % n])
    p += qn.Constraint("one city a step", qn.sum(i, x[i, t]) == 1, forall=t)
    p += qn.Constraint("one step a city", qn.sum(t, x[i, t]) == 1, forall=i)
    return p


def assignment():
    cost = qn.Placeholder("cost", ndim=2)
    x = qn.BinaryVar("x", shape=[cost.len_at(0), cost.len_at(1)])
    w = qn.Element("w", belong_to=cost.len_at(0))
    j = qn.Element("j", belong_to=cost.len_at(1))
    p = qn.Problem("assignment")
    p += qn.sum([w, j], cost[w, j] * x[w, j])
    p += qn.Constraint("job done once", 1 == qn.sum(w, x[w, j]), forall=j)
    p += qn.Constraint("worker at most once", qn.sum(j, x[w, j]) <= 1, forall=w)
    return p


def knapsack():
    v, w, W = qn.Placeholder("v", ndim=1), qn.Placeholder("w", ndim=1), qn.Placeholder("W")
    x = qn.BinaryVar("x", shape=[v.len_at(0)])
    i = qn.Element("i", belong_to=v.len_at(0))
    p = qn.Problem("knapsack", sense=qn.ProblemSense.MAXIMIZE)
    p += qn.sum(i, v[i] * x[i])
    p += qn.Constraint("weight", qn.sum(i, w[i] * x[i]) <= W)
    return p


def hints_by_name(instance):
    """{(constraint name, subscripts): [(variable name, subscripts), ...]}"""
    constraints = {c.id: (c.name, tuple(c.subscripts)) for c in instance.constraints}
    variables = {v.id: (v.name, tuple(v.subscripts)) for v in instance.decision_variables}
    return {
        constraints[h.id]: [variables[v] for v in h.variables]
        for h in instance.constraint_hints.one_hot_constraints
    }


def exact_value(function, state):
    """The function at a 0/1 assignment, in exact arithmetic."""
    return sum(Fraction(c) * math.prod(state[v] for v in ids) for ids, c in function.terms.items())


def assignments(function):
    used = sorted(function.used_decision_variable_ids())
    return [dict(zip(used, bits)) for bits in itertools.product((0, 1), repeat=len(used))]


def assert_hints_hold(instance):
    """Each hint's constraint holds exactly when one of the hint's variables is 1 and
    every other variable of the constraint is 0, over all 0/1 assignments."""
    constraints = {c.id: c for c in instance.constraints}
    for hint in instance.constraint_hints.one_hot_constraints:
        c = constraints[hint.id]
        assert c.equality == ommx.v1.Constraint.EQUAL_TO_ZERO
        assert set(hint.variables) <= c.function.used_decision_variable_ids()
        for state in assignments(c.function):
            one_hot = sum(state[v] for v in hint.variables) == 1 and sum(state.values()) == 1
            assert (exact_value(c.function, state) == 0) == one_hot, (c.name, state)


def test_tsp_hints_name_every_constraint_and_its_variables():
    instance = qn.Interpreter({"d": [[0, 2, 9], [2, 0, 6], [9, 6, 0]]}).eval_problem(tsp())
    assert isinstance(instance, ommx.v1.Instance)
    expected = {}
    for k in range(3):
        expected[("one city a step", (k,))] = [("x", (i, k)) for i in range(3)]
        expected[("one step a city", (k,))] = [("x", (k, t)) for t in range(3)]
    assert hints_by_name(instance) == expected
    assert_hints_hold(instance)
    ids = [h.id for h in instance.constraint_hints.one_hot_constraints]
    assert ids == sorted(ids) == [c.id for c in instance.constraints]


def test_assignment_hints_only_the_equality():
    data = {"cost": [[4, 1, 3], [2, 0, 5]]}
    instance = qn.Interpreter(data).eval_problem(assignment())
    assert hints_by_name(instance) == {
        ("job done once", (j,)): [("x", (0, j)), ("x", (1, j))] for j in range(3)
    }
    assert_hints_hold(instance)


def test_knapsack_has_no_hint():
    instance = qn.Interpreter({"v": [1, 2], "w": [3, 4], "W": 5}).eval_problem(knapsack())
    assert instance.constraint_hints.one_hot_constraints == []


def test_hints_can_be_switched_off_and_named():
    data = {"d": [[0, 1], [1, 0]]}
    assert qn.Interpreter(data).eval_problem(tsp(), hints=[]).constraint_hints.one_hot_constraints == []
    named = qn.Interpreter(data).eval_problem(tsp(), hints=["OneHot", "OneHot"])
    default = qn.Interpreter(data).eval_problem(tsp())
    assert hints_by_name(named) == hints_by_name(default) != {}


N = qn.Placeholder("N", dtype=qn.DataType.INTEGER)
x = qn.BinaryVar("x", shape=[N])
y = qn.BinaryVar("y", shape=[N, N])
z = qn.IntegerVar("z", shape=[N], lower_bound=0, upper_bound=1)
i = qn.Element("i", belong_to=N)
j = qn.Element("j", belong_to=N)


def test_random_instances_carry_hints():
    p = qn.Problem("p")
    p += qn.Constraint("c", qn.sum(i, x[i]) == 1)
    instance = p.generate_random_instance(seed=7, options={"N": {"value": 4}})
    assert hints_by_name(instance) == {("c", ()): [("x", (k,)) for k in range(4)]}
    without = p.generate_random_instance(seed=7, options={"N": {"value": 4}}, hints=[])
    assert without.constraint_hints.one_hot_constraints == []


X3 = {("c", ()): [("x", (0,)), ("x", (1,)), ("x", (2,))]}
S = qn.sum(i, x[i])


@pytest.mark.parametrize(
    "constraint, expected",
    [
        (qn.Constraint("c", S == 1), X3),
        (qn.Constraint("c", 1 == S), X3),
        (qn.Constraint("c", S - 1 == 0), X3),
        (qn.Constraint("c", qn.sum((i, i != j), y[i, j]) == 1, forall=j),
         {("c", (k,)): [("y", (m, k)) for m in range(3) if m != k] for k in range(3)}),
        (qn.Constraint("c", 2 * S == 2), X3),
        (qn.Constraint("c", 3 * S == 3), X3),
        (qn.Constraint("c", 0.5 * S == 0.5), X3),
        (qn.Constraint("c", qn.sum(i, 2 * x[i]) == 2), X3),
        (qn.Constraint("c", S / 2 == 0.5), X3),
        (qn.Constraint("c", 2 * S - 2 == 0), X3),
        (qn.Constraint("c", 0.1 * qn.sum((i, i != j), y[i, j]) == 0.1, forall=j),
         {("c", (k,)): [("y", (m, k)) for m in range(3) if m != k] for k in range(3)}),
        (qn.Constraint("c", S <= 1), {}),
        (qn.Constraint("c", S == 2), {}),
        (qn.Constraint("c", qn.sum(i, z[i]) == 1), {}),
        (qn.Constraint("c", x[0] + x[1] == 1), {}),
        (qn.Constraint("c", 2 * S == 3), {}),
        (qn.Constraint("c", 2 * qn.sum(i, z[i]) == 2), {}),
        (qn.Constraint("c", S / 3 == 0.33333333333333337), {}),
        (qn.Constraint("c", 1e-300 * S == 1e-300), {}),
        (qn.Constraint("c", (-S + 1.5) / (0.1 + 0.2) / 0.2 == 8.333333333333332), {}),
        (qn.Constraint("c", -0.2 * (S + 0.5) + 0.1 == -0.20000000000000004), {}),
        # Folds that overflow unite classes of different constants on the way.
        (qn.Constraint("c", -(-1e300 * qn.sum(i, 1e-300 * x[i]) + 0.3) - 2 == 1e300), {}),
        (qn.Constraint("c", 1e-300 * qn.sum(i, 0.5 * x[i]) / (1 / 3) / 1e-300 == 3), {}),
        # Forms outside the recognised one, as the README lists them.
        (qn.Constraint("c", qn.sum([i, j], y[i, j]) == 1), {}),
        (qn.Constraint("c", qn.sum(i, qn.sum(j, y[i, j])) == 1), {}),
        (qn.Constraint("c", x[0] + qn.sum((i, i > 0), x[i]) == 1), {}),
        (qn.Constraint("c", S == N - 2), {}),
    ],
    ids=["sum", "reversed", "moved constant", "condition and forall", "2 * sum == 2",
         "3 * sum == 3", "0.5 * sum == 0.5", "sum of 2 * x == 2", "sum / 2 == 0.5",
         "2 * sum - 2 == 0", "scaled with condition and forall",
         "less or equal", "two", "integer", "no sum", "2 * sum == 3", "2 * integer sum == 2",
         "sum / 3 == a bit above a third", "a factor the instance clears",
         "a rounded factor", "a rounded right side", "overflow", "overflow and underflow",
         "two elements", "nested sums", "a term beside the sum", "a placeholder side"],
)
def test_forms(constraint, expected):
    p = qn.Problem("p")
    p += constraint
    instance = qn.Interpreter({"N": 3}).eval_problem(p)
    assert hints_by_name(instance) == expected
    assert_hints_hold(instance)


# Each form once as a forall family and once as rows added one at a time: the hints
# name the same variables row by row. The first two are read as written, the others
# rewritten.
@pytest.mark.parametrize(
    "row",
    [
        lambda k, e: qn.sum(i, y[k, i]) == 1,
        lambda k, e: 1 == qn.sum(i, y[i, k]),
        lambda k, e: qn.sum((i, i != e), y[k, i]) == 1,
        lambda k, e: 2 * qn.sum(i, y[i, k]) == 2,
        lambda k, e: qn.sum(i, y[k, (i + k) % N]) - 1 == 0,
    ],
    ids=["sum", "reversed", "condition", "factor", "computed subscript"],
)
def test_rows_added_one_at_a_time_hint_as_a_family(row):
    family = qn.Problem("p")
    family += qn.Constraint("c", row(j, j), forall=j)
    rows = qn.Problem("p")
    for k in range(3):
        rows += qn.Constraint(f"c{k}", row(k, k))
    by_family = hints_by_name(qn.Interpreter({"N": 3}).eval_problem(family))
    instance = qn.Interpreter({"N": 3}).eval_problem(rows)
    assert hints_by_name(instance) == {(f"c{k}", ()): by_family[("c", (k,))] for k in range(3)}
    assert_hints_hold(instance)


DIAGONAL = qn.Element("s", belong_to=(0, 2 * N - 1))


# Inequalities whose conditions compare with == get no hint: the instance is the one
# compiled with hints=[].
@pytest.mark.parametrize(
    "constraint",
    [
        qn.Constraint("c", qn.sum((i, i == j), x[i]) <= 1, forall=j),
        qn.Constraint("c", 1 >= qn.sum((i, i == j), x[i]), forall=j),
        qn.Constraint("c", qn.sum((i, i == j), x[i]) >= 1, forall=j),
        qn.Constraint("c", qn.sum([i, (j, i + j == DIAGONAL)], y[i, j]) <= 1, forall=DIAGONAL),
    ],
    ids=["less or equal", "greater or equal, swapped", "greater or equal", "queens diagonal"],
)
def test_inequalities_compile_as_without_hints(constraint):
    p = qn.Problem("p")
    p += constraint
    instance = qn.Interpreter({"N": 3}).eval_problem(p)
    assert instance.constraint_hints.one_hot_constraints == []
    plain = qn.Interpreter({"N": 3}).eval_problem(p, hints=[])
    assert instance.to_bytes() == plain.to_bytes()


@pytest.mark.parametrize("factor", [2, 3, 0.5, 0.1, 1 / 3, 0.1 + 0.2, -0.2, 1e300, 1e-15, 1e-300])
def test_scaled_forms_hold_by_brute_force(factor):
    forms = [
        factor * S == factor,
        S * factor == factor,
        qn.sum(i, factor * x[i]) == factor,
        S / factor == 1 / factor,
        factor * (S + 1) == 2 * factor,
        factor * (S - 1) == 0,
        factor * (0.1 * S + 0.2) == factor * 0.30000000000000004,
    ]
    found = []
    for form in forms:
        p = qn.Problem("p")
        p += qn.Constraint("c", form)
        instance = qn.Interpreter({"N": 3}).eval_problem(p)
        assert_hints_hold(instance)
        found.append(hints_by_name(instance) == X3)
    # A factor written as a literal cancels unless the instance would clear it.
    assert found[0] == found[1] == (abs(factor) > 2.220446049250313e-16)


def test_every_process_writes_the_same_bytes():
    # Hints depend on no hash seed, interning order or address.
    script = (
        "import hashlib, sys\n"
        f"sys.path.insert(0, {str(pathlib.Path(__file__).parent)!r})\n"
        "from test_hints import qn, i, j, x, y, S\n"
        "p = qn.Problem('p')\n"
        "p += qn.Constraint('scaled', qn.sum((i, i != j), 0.5 * y[i, j]) == 0.5, forall=j)\n"
        "p += qn.Constraint('halved', S / 2 == 0.5)\n"
        "p += qn.Constraint('at most one', S <= 1)\n"
        "instance = qn.Interpreter({'N': 3}).eval_problem(p)\n"
        "print(len(instance.constraint_hints.one_hot_constraints), "
        "hashlib.sha256(instance.to_bytes()).hexdigest())\n"
    )
    outputs = {
        subprocess.run([sys.executable, "-c", script], env={**os.environ, "PYTHONHASHSEED": seed},
                       capture_output=True, text=True, check=True).stdout
        for seed in ("0", "1", "4242")
    }
    assert len(outputs) == 1
    assert outputs.pop().startswith("4 ")


C = qn.Placeholder("c")
M = qn.Placeholder("M", dtype=qn.DataType.INTEGER)
k = qn.Element("k", belong_to=(0, M + C - C))
X = [("x", (m,)) for m in range(4)]


# Forms where the detector's laws of real numbers and the instance's doubles part
# ways: a hint stands only where the instance holds a one-hot constraint.
@pytest.mark.parametrize(
    "constraint, data, expected",
    [
        (S + C == 1 + C, {"c": 1e16}, {}),
        (S + 1e16 == 1 + 1e16, {}, {}),
        (S + 1e16 * x[0] == 1 + 1e16 * x[0], {}, {}),
        (qn.sum((i, i + 1e16 == 1e16), x[i]) == 1, {}, {}),
        (qn.sum((i, i + C == 1 + C), x[i]) == 1, {"c": math.inf}, {}),
        (qn.sum((i, i + C == 1 + C), x[i]) == 1, {"c": math.nan}, {}),
        (qn.sum(i, x[i + C - C]) == 1, {"c": 1e16}, {}),
        (qn.sum(k, x[k]) == 1, {"N": 5, "M": 4, "c": 1e16}, {("c", ()): X}),
        (qn.sum((i, i + 0.1 + 0.2 == 2.3), x[i]) == 1, {"N": 4}, {}),
    ],
    ids=["placeholder on both sides", "literal on both sides", "scaled variable on both sides",
         "condition", "condition with inf", "condition with NaN", "subscript", "range",
         "condition that rounds"],
)
def test_hints_only_where_the_instance_is_one_hot(constraint, data, expected):
    p = qn.Problem("p")
    p += qn.Constraint("c", constraint)
    data = {"N": 3, "M": 0, "c": 0, **data}
    instance = qn.Interpreter(data).eval_problem(p)
    assert hints_by_name(instance) == expected
    assert_hints_hold(instance)
    plain = qn.Interpreter(data).eval_problem(p, hints=[])
    assert same_model(plain, instance)


def same_model(plain, hinted):
    """The same variables and constraints, but the derived ones."""
    def model(instance):
        return ([v.id for v in instance.decision_variables],
                [(c.id, c.function.terms) for c in instance.constraints if c.name != DERIVED])
    return model(plain) == model(hinted)


FINITE = [0.1, 1 / 3, 0.1 + 0.2, 1e16, 2.0**52, 2.0**53, -0.5, 2, 3]
CONSTANTS = FINITE + [math.inf, math.nan]


def rewritten_form(rng):
    """A one-hot sum rewritten with constants that rounding, overflow and NaN set apart
    from real numbers (in the condition, subscript or range of the sum, as factors and
    as terms on both sides), and instance data: (constraint, data)."""
    def const():
        return rng.choice(CONSTANTS)
    shape = rng.randrange(4)
    if shape == 0:
        s = qn.sum(i, x[i])
    elif shape == 1:
        s = qn.sum((i, rng.choice([i + C == 1 + C, i + const() == 1 + const(),
                                   i * const() / const() <= 1, i + const() - const() != 0])), x[i])
    elif shape == 2:
        s = qn.sum(i, x[rng.choice([i + C - C, i * C / C, i + const() - const()])])
    else:
        s = qn.sum(k, x[k])
    left, right = s, 1
    for _ in range(rng.randint(1, 2)):
        step = rng.randrange(6)
        if step == 0:  # a factor on both sides
            f = rng.choice(FINITE + [C])
            left, right = f * left, f * right
        elif step == 1:  # both sides divided
            f = rng.choice(FINITE)
            left, right = left / f, right / f
        elif step == 2:  # a term added to both sides
            t = rng.choice([const(), C, rng.choice(FINITE) * x[0], y[0, 0], C * y[0, 0]])
            left, right = left + t, right + t
        elif step == 3:  # everything moved to the left
            left, right = left - right, 0
        elif step == 4:
            left, right = right, left
        else:
            left, right = -left, -right
    n = rng.randint(0, 4)
    return left == right, {"N": n, "M": rng.randint(0, n), "c": const()}


def compiled(problem, data, hints):
    try:
        return qn.Interpreter(data).eval_problem(problem, hints=hints)
    except Exception as e:  # noqa: BLE001  (compared below)
        return e


def test_rewritten_forms_hint_only_what_the_instance_holds():
    rng = random.Random(34)
    hinted = 0
    for _ in range(200):
        constraint, data = rewritten_form(rng)
        p = qn.Problem("p")
        p += qn.Constraint("c", constraint)
        plain, default = compiled(p, data, []), compiled(p, data, None)
        form = (str(constraint), data)
        if isinstance(plain, Exception):
            assert (type(default), str(default)) == (type(plain), str(plain)), form
        elif isinstance(default, Exception):
            # Refused only when the constraint the instance holds is infeasible.
            assert str(default).startswith("Infeasible constraint 'c': "), form
            f = plain.constraints[0].function
            assert all(exact_value(f, state) != 0 for state in assignments(f)), form
        else:
            assert same_model(plain, default), form
            assert_hints_hold(default)
            hinted += bool(default.constraint_hints.one_hot_constraints)
    assert hinted >= 40


# Rounded folds that once sent the detector round a cycle without end, each run in
# a process that may map no more than 1 GiB beyond what it holds at the start.
ROUNDED_CYCLES = r"""
import resource
import quennic as qn

with open("/proc/self/statm") as statm:
    in_use = int(statm.read().split()[0]) * resource.getpagesize()
limit = in_use + (1 << 30)
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
N = qn.Placeholder("N", dtype=qn.DataType.INTEGER)
x = qn.BinaryVar("x", shape=[N])
y = qn.BinaryVar("y", shape=[N])
p = qn.Placeholder("p")
i = qn.Element("i", belong_to=N)
s = qn.sum(i, x[i])
for big in (2.0**52, 2.0**53, 2.0**54, 1e16):
    for left, right in [
        (0.5 * (s + x[0]) + big, 0.5 * (x[0] + 1)),
        (-0.5 * (s + x[0]) + big, -0.5 * (x[0] + 1)),
        (0.5 * (s + y[0]) + big, 0.5 * (y[0] + 1)),
        (0.5 * (s + p) + big, 0.5 * (p + 1)),
        ((s + x[0]) / -2 + big, (x[0] + 1) / -2),
    ]:
        problem = qn.Problem("q")
        problem += qn.Constraint("c", left == right)
        instance = qn.Interpreter({"N": 3, "p": 2}).eval_problem(problem)
        print(len(instance.constraint_hints.one_hot_constraints), end=" ")
"""


def test_detection_ends_within_its_limits():
    if "asan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("the sanitizer's shadow memory takes more address space than the limit leaves")
    # Twenty forms, each given a few seconds at most (they take about 0.1 s).
    run = subprocess.run([sys.executable, "-c", ROUNDED_CYCLES], capture_output=True, text=True,
                         timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == ["0"] * 20


def test_a_variable_named_twice_is_fixed_to_zero():
    a = qn.Placeholder("a", ndim=1)
    k = qn.Element("k", belong_to=a.len_at(0))
    p = qn.Problem("p")
    p += qn.Constraint("pick", qn.sum(k, x[a[k]]) == 1)
    instance = qn.Interpreter({"a": [0, 1, 1], "N": 3}).eval_problem(p)
    assert hints_by_name(instance) == {("pick", ()): [("x", (0,))]}
    assert_hints_hold(instance)
    hint = instance.constraint_hints.one_hot_constraints[0]
    derived = [c for c in instance.constraints if c.name == DERIVED]
    assert len(derived) == 1
    x1 = next(v.id for v in instance.decision_variables if tuple(v.subscripts) == (1,))
    assert derived[0].equality == ommx.v1.Constraint.EQUAL_TO_ZERO
    assert derived[0].function.linear_terms == {x1: 1.0}
    assert derived[0].subscripts == [hint.id, x1]
    assert derived[0].parameters["one_hot_constraint_id"] == str(hint.id)


def test_every_variable_named_twice_is_infeasible():
    a = qn.Placeholder("a", ndim=1)
    k = qn.Element("k", belong_to=a.len_at(0))
    p = qn.Problem("p")
    p += qn.Constraint("pick", qn.sum(k, x[a[k]]) == 1)
    with pytest.raises(qn.InterpreterError, match="^Infeasible constraint 'pick': Determined"):
        qn.Interpreter({"a": [1, 1], "N": 3}).eval_problem(p)


def assert_derived_hold(instance):
    """Each derived constraint fixes a variable that every 0/1 solution of its one-hot
    constraint leaves at 0, in exact arithmetic; the hint leaves that variable out."""
    constraints = {c.id: c for c in instance.constraints}
    hints = {h.id: h.variables for h in instance.constraint_hints.one_hot_constraints}
    for d in (c for c in instance.constraints if c.name == DERIVED):
        one_hot, (fixed,) = d.subscripts[0], d.function.linear_terms
        assert d.subscripts[1] == fixed and fixed not in hints[one_hot]
        f = constraints[one_hot].function
        assert all(state[fixed] == 0 for state in assignments(f) if exact_value(f, state) == 0)


PICK = qn.Placeholder("a", ndim=1)
PICKED = qn.Element("p", belong_to=PICK.len_at(0))


# A variable the sum names three times gets the factor added three times, which rounds
# for most decimal factors: 0.1 * sum(x[a[p]]) == 0.1 with a = [0, 0, 0, 1, 2] holds
# 0.30000000000000004 * x[0] + 0.1 * x[1] + 0.1 * x[2] - 0.1 == 0. A coefficient beyond
# the factor still holds the variable at 0: x[0] is fixed, x[1] and x[2] hinted.
@pytest.mark.parametrize("factor", [0.1, 0.3, 0.7, 1 / 3, 0.1 + 0.2, 2.3, -0.1, -0.7, -1 / 3])
@pytest.mark.parametrize(
    "a, hinted, fixed",
    [
        ([0, 0, 0, 1, 2], [1, 2], [0]),
        ([2, 0, 2, 1, 2, 0], [1], [0, 2]),
        ([0] * 7 + [1], [1], [0]),
        ([1, 1, 1], None, [1]),
    ],
    ids=["reproducer", "two repeated", "seven times", "all repeated"],
)
def test_a_repeated_variable_whose_coefficient_rounds(factor, a, hinted, fixed):
    p = qn.Problem("p")
    p += qn.Constraint("pick", factor * qn.sum(PICKED, x[PICK[PICKED]]) == factor)
    data = {"a": a, "N": 3}
    plain = qn.Interpreter(data).eval_problem(p, hints=[])
    f = plain.constraints[0].function
    if hinted is None:
        with pytest.raises(qn.InterpreterError, match=r"^Infeasible constraint 'pick': "
                           r"Determined .* more than once: \{1\}$"):
            qn.Interpreter(data).eval_problem(p)
        assert all(exact_value(f, state) != 0 for state in assignments(f))
        return
    instance = qn.Interpreter(data).eval_problem(p)
    assert hints_by_name(instance) == {("pick", ()): [("x", (v,)) for v in hinted]}
    assert sorted(next(iter(c.function.linear_terms)) for c in instance.constraints
                  if c.name == DERIVED) == fixed
    assert_hints_hold(instance)
    assert_derived_hold(instance)
    assert same_model(plain, instance)


def test_the_rounded_reproducer_compiles_as_reported():
    p = qn.Problem("p")
    p += qn.Constraint("pick", 0.1 * qn.sum(PICKED, x[PICK[PICKED]]) == 0.1)
    instance = qn.Interpreter({"a": [0, 0, 0, 1, 2], "N": 3}).eval_problem(p)
    c = next(c for c in instance.constraints if c.name == "pick")
    assert c.function.linear_terms == {0: 0.30000000000000004, 1: 0.1, 2: 0.1}
    assert c.function.constant_term == -0.1
    assert hints_by_name(instance) == {("pick", ()): [("x", (1,)), ("x", (2,))]}


def test_the_readme_shows_the_example_output(capsys, monkeypatch):
    root = pathlib.Path(__file__).resolve().parents[2]
    monkeypatch.syspath_prepend(str(root / "examples"))
    runpy.run_path(str(root / "examples" / "tsp_hints.py"), run_name="__main__")
    lines = capsys.readouterr().out.splitlines()
    assert len(lines) == 6
    readme = (root / "README.md").read_text()
    assert f"```\n{lines[0]}\n...\n{lines[-1]}\n```" in readme
