"""Problem, its constraints and penalty terms, their forall lists and displays."""

import inspect
import pathlib
import re
import runpy

import pytest

import quennic as qn
from helpers import run_docstring_examples

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"

FORALL_ERROR = "argument 'forall': failed to create a forall list object"
INVALID_KIND = (
    "Invalid constraint -- conditional must be a valid equality or non-strict "
    "inequality (==, >=, or <= only)"
)
NO_DV = "Constraint expression does not contain a decision variable"
PENALTY_NO_DV = "the custom penalty term does not contain a decision variable"
DUPLICATED = "Duplicated name -- different variables share the same name(s): "
MISSING = ("Invalid forall:\nExpression contained elements not used in the forall list or any "
           "operator: ")


class M:
    """A small model: N, x[N, N], y[N], scalars z and w, elements i, j over [0, N)."""

    N = qn.Placeholder("N")
    x = qn.BinaryVar("x", shape=(N, N))
    y = qn.BinaryVar("y", shape=(N,))
    z = qn.BinaryVar("z")
    w = qn.IntegerVar("w", lower_bound=0, upper_bound=5)
    i = qn.Element("i", belong_to=(0, N))
    j = qn.Element("j", belong_to=(0, N))
    d = qn.Placeholder("d", ndim=1)
    k = qn.Element("k", belong_to=(0, N))
    # a row of a 2-dim placeholder, and a value of that row
    V = qn.Placeholder("V", ndim=2)
    r = qn.Element("r", belong_to=V)
    c = qn.Element("c", belong_to=r)


def error_of(call):
    with pytest.raises(Exception) as info:
        call()
    return type(info.value), str(info.value)


# ---- forall lists --------------------------------------------------------

@pytest.mark.parametrize(
    "expression, forall, expected",
    [
        (lambda: M.y[M.i] == 1, lambda: M.i, "[i]"),
        (lambda: M.y[M.i] == 1, lambda: [M.i], "[i]"),
        (lambda: M.y[M.i] == 1, lambda: (M.i, None), "[i]"),
        (lambda: M.z == 1, lambda: [], None),
        (lambda: M.z == 1, lambda: (), None),
        (lambda: M.x[M.i, M.j] == 1, lambda: (M.i, M.j), "[i, j]"),
        (lambda: M.x[M.i, M.j] == 1, lambda: [M.i, (M.j, M.j != M.i)], "[i, (j, j != i)]"),
        (lambda: M.x[M.i, M.j] == 1, lambda: [(M.i, None), M.j], "[i, j]"),
        # a condition that binds its own index needs no entry for it
        (lambda: M.y[M.i] == 1, lambda: (M.i, qn.sum(M.k, M.d[M.k]) >= M.i),
         "[(i, sum(k in [0..N), d[k]) >= i)]"),
        (lambda: M.y[M.c] == 1, lambda: [M.r, M.c], "[r, c]"),
    ],
    ids=["element", "list", "pair-none", "empty-list", "empty-tuple", "tuple-of-two",
         "conditional", "pair-then-element", "bound-in-condition", "element-over-element"],
)
def test_forall_reading(expression, forall, expected):
    c = qn.Constraint("c", expression(), forall=forall())
    if expected is None:
        assert c.forall == [] and "forall=" not in repr(c)
    else:
        assert repr(c).endswith(f", forall={expected})")


@pytest.mark.parametrize(
    "forall",
    [
        lambda: (M.j, M.j != M.i),
        lambda: "ij",
        lambda: (e for e in [M.i, M.j]),
        lambda: [M.i, M.i],
        lambda: [M.i, qn.Element("i", belong_to=(0, M.N))],
        lambda: [(M.j, M.j != M.i), M.i],
        lambda: [M.i, (M.j, 1)],
        lambda: [M.i, (M.j, M.j != M.i, None)],
        lambda: 3,
    ],
    ids=["pair-scope", "str", "generator", "twice", "equal-twice", "scope-order",
         "number-condition", "triple", "int"],
)
def test_forall_reading_errors(forall):
    with pytest.raises(TypeError) as info:
        qn.Constraint("c", M.x[M.i, M.j] == 1, forall=forall())
    assert str(info.value) == FORALL_ERROR
    assert str(info.value.__cause__) == "failed to create a forall list object"


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda: qn.Constraint("c", M.y[M.i] == 1),
         MISSING + "i"),
        (lambda: qn.Constraint("c", M.y[M.i] <= 1, forall=[M.i, M.j]),
         "Invalid forall:\nForall list contained elements not in expression or already "
         "associated with operators: j"),
        (lambda: qn.Constraint("c", M.x[M.i, M.j] == 1, forall=M.k),
         "Invalid forall:\nExpression contained elements not used in the forall list or any "
         "operator: i, j\nForall list contained elements not in expression or already "
         "associated with operators: k"),
        (lambda: qn.Constraint("c", qn.sum(M.i, M.y[M.i]) == 1, forall=M.i),
         "Invalid forall -- Elements in forall list are already associated with operators "
         "in the expression: i"),
        (lambda: qn.Constraint("c", M.y[M.c] == 1, forall=M.c),
         MISSING + "r"),
        (lambda: qn.CustomPenaltyTerm("p", M.y[M.i]),
         MISSING + "i"),
    ],
    ids=["missing", "extra", "both-lines", "bound-by-sum", "set-of-element", "penalty"],
)
def test_forall_validation(make, message):
    assert error_of(make) == (qn.ModelingError, message)


def test_forall_getter_gives_pairs_of_new_objects():
    c = qn.Constraint("c", M.x[M.i, M.j] == 1, forall=[M.i, (M.j, M.j != M.i)])
    (e0, c0), (e1, c1) = c.forall
    assert c0 is None and isinstance(e0, qn.Element) and qn.is_same(e0, M.i)
    assert isinstance(c1, qn.NotEqualOp) and str(c1) == "j != i"
    e0.set_latex("changed")
    assert qn.is_same(c.forall[0][0], M.i) and "changed" not in c._repr_latex_()


# ---- Constraint ----------------------------------------------------------

@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: qn.Constraint("c", M.z >= 1), ("GREATER_THAN_EQUAL", "z", "1")),
        (lambda: qn.Constraint("c", M.N <= M.z), ("LESS_THAN_EQUAL", "N", "z")),
        (lambda: qn.Constraint(name="c", expression=M.z == M.w), ("EQUAL", "z", "w")),
        (lambda: qn.Constraint("c", M.N == 1), (qn.ModelingError, NO_DV)),
        (lambda: qn.Constraint("c", M.z != 1), (qn.ModelingError, INVALID_KIND)),
        (lambda: qn.Constraint("c", M.z < 1), (qn.ModelingError, INVALID_KIND)),
        (lambda: qn.Constraint("c", M.z > 1), (qn.ModelingError, INVALID_KIND)),
        (lambda: qn.Constraint("c", (M.z <= 1) & (M.w <= 1)), (qn.ModelingError, INVALID_KIND)),
        # the forall check comes before the kind check, the kind check before
        # the decision-variable check
        (lambda: qn.Constraint("c", M.y[M.i] != 1, forall=[M.i, M.j]),
         (qn.ModelingError, "Invalid forall:\nForall list contained elements not in "
          "expression or already associated with operators: j")),
        (lambda: qn.Constraint("c", M.N != 1), (qn.ModelingError, INVALID_KIND)),
        (lambda: qn.Constraint(1, M.z == 1),
         (TypeError, "argument 'name': 'int' object cannot be converted to 'str'")),
        (lambda: qn.Constraint("c", M.z),
         (TypeError, "argument 'expression': failed to convert into a conditional expression.")),
        (lambda: qn.Constraint("c", True),
         (TypeError, "argument 'expression': failed to convert into a conditional expression.")),
        (lambda: qn.Constraint("c", M.z == 1, forall="i"), (TypeError, FORALL_ERROR)),
        (lambda: qn.Constraint("c", M.z == 1, M.i),
         (TypeError, "Constraint() takes at most 2 positional arguments (3 given)")),
    ],
    ids=["ge", "placeholder-left", "two-variables", "no-dv", "ne", "lt", "gt", "and",
         "forall-first", "kind-before-dv", "name", "expression", "bool", "forall-str",
         "forall-positional"],
)
def test_constraint_construction(make, expected):
    if isinstance(expected[0], str):
        c = make()
        assert (c.sense, str(c.left), str(c.right)) == (
            getattr(qn.ConstraintSense, expected[0]), expected[1], expected[2])
    else:
        assert error_of(make) == expected


def test_constraint_attributes():
    le = M.z <= 1
    le.set_latex("custom")
    c = qn.Constraint("c", le)
    assert c.name == "c"
    assert isinstance(c.left, qn.BinaryVar) and isinstance(c.right, qn.NumberLit)
    assert isinstance(c.expression, qn.LessThanEqualOp) and str(c.expression) == "z <= 1"
    # the comparison's custom LaTeX is not kept
    assert "custom" not in c._repr_latex_()
    assert (c.is_equality(), c.is_inequality()) == (False, True)
    eq = qn.Constraint("e", M.z == 1)
    assert (eq.is_equality(), eq.is_inequality()) == (True, False)
    assert isinstance(eq.expression, qn.EqualOp)
    # getters give copies
    c.left.set_latex("X")
    assert "X" not in c._repr_latex_()
    with pytest.raises(AttributeError):
        c.name = "d"


@pytest.mark.parametrize(
    "make, text, latex",
    [
        (lambda: qn.Constraint("c", M.z == 1),
         'Constraint(name="c", expression=z == 1)',
         r" & \text{c} & \displaystyle z = 1 &  \\"),
        (lambda: qn.Constraint("c_1%", qn.sum(M.i, M.y[M.i]) == 1),
         'Constraint(name="c_1%", expression=sum(i in [0..N), y[i]) == 1)',
         r" & \text{c\_1\%} & \displaystyle \sum_{i = 0}^{N - 1} y_{i} = 1 &  \\"),
        (lambda: qn.Constraint("c", M.x[M.i, M.j] <= 2, forall=[M.i, (M.j, M.j != M.i)]),
         'Constraint(name="c", expression=x[i, j] <= 2, forall=[i, (j, j != i)])',
         r" & \text{c} & \displaystyle x_{i, j} \leq 2 & \forall i \in "
         r"\left\{0,\ldots,N - 1\right\}"
         r" \forall j \in \left\{j \in \left\{0,\ldots,N - 1\right\} \mid j \neq i \right\} \\"),
        (lambda: qn.CustomPenaltyTerm("p", (M.z - 1) ** 2),
         'CustomPenaltyTerm(name="p", expression=((z - 1) ** 2))',
         r" & \text{p} & \displaystyle \left(\left(z - 1\right)^{2}\right) &  \\"),
        (lambda: qn.CustomPenaltyTerm("a^b", M.y[M.i] * M.z, forall=M.i),
         'CustomPenaltyTerm(name="a^b", expression=y[i] * z, forall=[i])',
         r" & \text{a\textasciicircum{}b} & \displaystyle y_{i} \cdot z & \forall i \in "
         r"\left\{0,\ldots,N - 1\right\} \\"),
    ],
    ids=["plain", "escaped-name", "conditional-forall", "penalty", "penalty-forall"],
)
def test_text_and_latex_rows(make, text, latex, katex):
    obj = make()
    assert str(obj) == repr(obj) == text
    assert obj._repr_latex_() == "\\begin{array}{cccc}\n" + latex + "\n\\end{array}"
    katex.check(obj._repr_latex_())


def test_penalty_row_shows_custom_latex_of_its_expression(katex):
    e = M.z * M.w
    e.set_latex(r"\mathcal{P}")
    row = qn.CustomPenaltyTerm("p", e)._repr_latex_()
    assert r"\displaystyle \mathcal{P} & " in row
    katex.check(row)


# ---- CustomPenaltyTerm ---------------------------------------------------

@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: qn.CustomPenaltyTerm("p", (M.z - 1) ** 2), None),
        (lambda: qn.CustomPenaltyTerm("p", M.y[M.i], forall=M.i), None),
        (lambda: qn.CustomPenaltyTerm("p", 5), (qn.ModelingError, PENALTY_NO_DV)),
        (lambda: qn.CustomPenaltyTerm("p", M.N * 2), (qn.ModelingError, PENALTY_NO_DV)),
        (lambda: qn.CustomPenaltyTerm("p", M.z == 1),
         (TypeError, "argument 'expression': failed to convert into expression.")),
        (lambda: qn.CustomPenaltyTerm(b"p", M.z),
         (TypeError, "argument 'name': 'bytes' object cannot be converted to 'str'")),
        (lambda: qn.CustomPenaltyTerm("p", M.z, forall=[M.i, M.i]), (TypeError, FORALL_ERROR)),
        # the forall check comes before the decision-variable check
        (lambda: qn.CustomPenaltyTerm("p", M.d[M.i]),
         (qn.ModelingError, "Invalid forall:\nExpression contained elements not used in the "
          "forall list or any operator: i")),
    ],
    ids=["power", "forall", "number", "placeholder", "comparison", "name", "forall-twice",
         "forall-before-dv"],
)
def test_penalty_construction(make, expected):
    if expected is None:
        t = make()
        assert isinstance(t.expression, (qn.PowOp, qn.Subscript))
    else:
        assert error_of(make) == expected


def test_penalty_refuses_operands_with_dimensions():
    kind, message = error_of(lambda: qn.CustomPenaltyTerm("p", M.y))
    assert kind is qn.ModelingError and "dimensionality" in message


# ---- the two enumerations ------------------------------------------------

@pytest.mark.parametrize(
    "cls, members",
    [
        (qn.ConstraintSense, ["EQUAL", "LESS_THAN_EQUAL", "GREATER_THAN_EQUAL"]),
        (qn.ProblemSense, ["MINIMIZE", "MAXIMIZE"]),
    ],
    ids=["ConstraintSense", "ProblemSense"],
)
def test_sense_enumerations(cls, members):
    name = cls.__name__
    assert cls.__module__ == "quennic"
    for value, member in enumerate(members):
        obj = getattr(cls, member)
        assert repr(obj) == str(obj) == f"{name}.{member}"
        assert int(obj) == value
        assert obj == getattr(cls, member) and not (obj != getattr(cls, member))
        assert obj != value and not (obj == value)
        with pytest.raises(TypeError):
            hash(obj)
        with pytest.raises(TypeError):
            obj < obj
    assert getattr(cls, members[0]) != getattr(cls, members[1])
    assert error_of(cls) == (TypeError, f"No constructor defined for {name}")


def test_docstrings_of_senses():
    assert qn.ConstraintSense.__doc__ == "Equality of a constraint"
    assert qn.ProblemSense.__doc__ == "An optimization sense"


def test_sense_getters_give_equal_new_objects():
    c = qn.Constraint("c", M.z == 1)
    assert c.sense == qn.ConstraintSense.EQUAL and c.sense is not qn.ConstraintSense.EQUAL
    p = qn.Problem("p")
    assert p.sense == qn.ProblemSense.MINIMIZE and p.sense is not qn.ProblemSense.MINIMIZE


# ---- Problem -------------------------------------------------------------

@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: qn.Problem("p"), "MINIMIZE"),
        (lambda: qn.Problem(name="p", sense=qn.ProblemSense.MAXIMIZE), "MAXIMIZE"),
        (lambda: qn.Problem("p", sense=1),
         (TypeError, "argument 'sense': 'int' object cannot be converted to 'ProblemSense'")),
        (lambda: qn.Problem("p", sense=None),
         (TypeError, "argument 'sense': 'NoneType' object cannot be converted to 'ProblemSense'")),
        (lambda: qn.Problem("p", qn.ProblemSense.MAXIMIZE),
         (TypeError, "Problem() takes at most 1 positional argument (2 given)")),
        (lambda: qn.Problem(None),
         (TypeError, "argument 'name': 'NoneType' object cannot be converted to 'str'")),
    ],
    ids=["default", "maximize", "int-sense", "none-sense", "positional-sense", "name"],
)
def test_problem_construction(make, expected):
    if isinstance(expected, str):
        p = make()
        assert p.sense == getattr(qn.ProblemSense, expected)
        assert isinstance(p.objective, qn.NumberLit) and p.objective.value == 0
        assert p.constraints == {} and p.custom_penalty_terms == {}
    else:
        assert error_of(make) == expected


def test_sense_setter_and_delete():
    p = qn.Problem("p")
    p.sense = qn.ProblemSense.MAXIMIZE
    assert p.sense == qn.ProblemSense.MAXIMIZE
    with pytest.raises(TypeError, match=r"^argument 'sense': 'int' object cannot be converted "
                                        r"to 'ProblemSense'$"):
        p.sense = 0
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del p.sense
    assert p.sense == qn.ProblemSense.MAXIMIZE
    with pytest.raises(AttributeError):
        p.name = "q"


@pytest.mark.parametrize(
    "terms, objective",
    [
        (lambda: [M.z, 2 * M.w], "z + 2 * w"),
        (lambda: [0], "0"),
        (lambda: [M.z, 0], "z"),
        (lambda: [1.5, M.z], "z + 1.5"),
        (lambda: [M.N], "N"),
        (lambda: [True], "1"),
    ],
    ids=["two-terms", "zero", "zero-dropped", "float", "no-dv", "bool"],
)
def test_objective_terms(terms, objective):
    p = qn.Problem("p")
    same = p
    for t in terms():
        p += t
    assert p is same
    assert str(p.objective) == objective


@pytest.mark.parametrize(
    "other",
    [lambda: M.z == 1, lambda: "abc", lambda: qn.Problem("q"), lambda: M.y[:], lambda: None,
     lambda: [M.z]],
    ids=["comparison", "str", "problem", "dummy-indexed", "none", "list"],
)
def test_inplace_add_refuses(other):
    p = qn.Problem("p")
    p += M.z
    value = other()
    with pytest.raises(TypeError, match=r"^unsupported operand type\(s\) for \+=$"):
        p += value
    assert str(p.objective) == "z"


@pytest.mark.parametrize(
    "first, second, name",
    [
        (lambda: qn.BinaryVar("x"), lambda: qn.Placeholder("x"), "x"),
        (lambda: qn.Placeholder("x"),
         lambda: qn.IntegerVar("x", lower_bound=0, upper_bound=1), "x"),
        (lambda: qn.BinaryVar("x"), lambda: qn.BinaryVar("x", shape=[2])[0], "x"),
        (lambda: qn.Placeholder("n"), lambda: qn.Placeholder("n", ndim=1)[0], "n"),
        (lambda: qn.Constraint("c", M.z == qn.Placeholder("n")),
         lambda: qn.Constraint("d", M.z == qn.Placeholder("n", ndim=1)[0]), "n"),
        (lambda: M.z, lambda: qn.CustomPenaltyTerm("q", M.z * qn.Placeholder("z")), "z"),
        # elements are compared within the added object only
        (lambda: M.z,
         lambda: M.y[qn.Element("e", belong_to=M.N)] + M.y[qn.Element("e", belong_to=M.d)], "e"),
    ],
    ids=["dv-then-placeholder", "placeholder-then-dv", "dv-kinds-shapes",
         "placeholder-ndim", "constraints", "penalty", "elements-within"],
)
def test_duplicated_names(first, second, name):
    p = qn.Problem("p")
    p += first()
    before = (str(p.objective), list(p.constraints), list(p.custom_penalty_terms))
    assert error_of(lambda: p.__iadd__(second())) == (qn.ModelingError, DUPLICATED + name)
    assert (str(p.objective), list(p.constraints), list(p.custom_penalty_terms)) == before


def test_constraints_and_penalties_are_kept_by_name():
    p = qn.Problem("p")
    p += qn.Constraint("b", M.z <= 1)
    p += qn.Constraint("a", M.z >= 0)
    p += qn.Constraint("b", M.z == 1)
    p += qn.CustomPenaltyTerm("q", M.z * M.w)
    p += qn.CustomPenaltyTerm("q", M.z + M.w)
    assert list(p.constraints) == ["a", "b"]
    assert str(p.constraints["b"].expression) == "z == 1"
    assert list(p.custom_penalty_terms) == ["q"]
    assert str(p.custom_penalty_terms["q"].expression) == "z + w"
    # the returned dict and objects are copies
    p.constraints.clear()
    p.constraints["a"].left.set_latex("A")
    assert list(p.constraints) == ["a", "b"] and "A" not in p._repr_latex_()
    # a NUL in a name ends no key early
    p += qn.Constraint("c\0d", M.z <= 2)
    p += qn.CustomPenaltyTerm("q\0r", M.z)
    assert list(p.constraints) == ["a", "b", "c\0d"]
    assert list(p.custom_penalty_terms) == ["q", "q\0r"]


def test_replacing_a_constraint_leaves_its_own_names_out_of_the_check():
    n0, n1 = qn.Placeholder("n"), qn.Placeholder("n", ndim=1)
    p = qn.Problem("p")
    p += qn.Constraint("c", M.z <= n0)
    p += qn.Constraint("c", M.z <= n1[0])
    assert str(p.constraints["c"].right) == "n[0]"
    p += qn.CustomPenaltyTerm("q", M.z * n1[0])
    p += qn.CustomPenaltyTerm("q", M.z * n1[1])
    # another part of the problem still uses n with one dimension
    with pytest.raises(qn.ModelingError, match="^" + re.escape(DUPLICATED + "n") + "$"):
        p += qn.Constraint("c", M.z <= n0)


# Three variables named v whose upper bounds are equal two by two but not all
# three (an int compares with a float by the float's value): a part is checked
# against the first use of each name in the problem -- the objective, then
# the constraints and then the penalty terms by name, a replaced one left out --
# whatever order the parts came in.
BIG = 2 ** 53
V_INT_ODD = qn.IntegerVar("v", lower_bound=0, upper_bound=BIG + 1)
V_FLOAT = qn.IntegerVar("v", lower_bound=0, upper_bound=float(BIG))
V_INT = qn.IntegerVar("v", lower_bound=0, upper_bound=BIG)


def at_most_one(name, e):
    return qn.Constraint(name, e <= 1)


@pytest.mark.parametrize("parts, verdicts", [
    (lambda: [at_most_one("b", V_FLOAT), at_most_one("a", V_INT_ODD), at_most_one("c", V_INT)],
     "ok ok v"),
    (lambda: [at_most_one("a", V_INT_ODD), at_most_one("b", V_FLOAT), at_most_one("a", M.z),
              at_most_one("c", V_INT)], "ok ok ok ok"),
    (lambda: [qn.CustomPenaltyTerm("p", V_INT_ODD * M.z), qn.CustomPenaltyTerm("q", V_FLOAT * M.z),
              qn.CustomPenaltyTerm("p", M.z), V_INT], "ok ok ok ok"),
    (lambda: [qn.CustomPenaltyTerm("q", V_FLOAT * M.z), at_most_one("c", V_INT_ODD),
              at_most_one("d", V_INT)], "ok ok v"),
    (lambda: [at_most_one("a", V_INT_ODD), V_FLOAT, at_most_one("d", V_INT)], "ok ok ok"),
    # a sum added to an objective of one term comes before that term
    (lambda: [V_FLOAT, V_INT_ODD + M.z + M.w, V_INT], "ok ok v"),
    (lambda: [M.z, V_FLOAT, V_INT_ODD + M.z + M.w, V_INT], "ok ok ok ok"),
], ids=["constraint-keys", "replaced-constraint", "replaced-penalty",
        "constraints-before-penalties", "objective-first", "objective-sum-first",
        "objective-sum-after"])
@pytest.mark.parametrize("read_back", [False, True], ids=["built", "read-back"])
def test_a_name_is_checked_against_its_first_use(parts, verdicts, read_back):
    p = qn.Problem("p")
    parts = parts()
    got = []
    for k, part in enumerate(parts):
        if read_back and k == len(parts) - 1:
            # a problem read from bytes goes on as the one written
            p = qn.from_protobuf(qn.to_protobuf(p))
        try:
            p += part
            got.append("ok")
        except qn.ModelingError as err:
            assert str(err) == DUPLICATED + "v"
            got.append("v")
    assert " ".join(got) == verdicts


NAN = float("nan")


@pytest.mark.parametrize("make", [
    lambda: qn.IntegerVar("x", lower_bound=NAN, upper_bound=1),
    lambda: qn.ContinuousVar("x", lower_bound=0, upper_bound=NAN),
    lambda: qn.IntegerVar("x", lower_bound=M.N + NAN, upper_bound=1),
    lambda: qn.ContinuousVar("x", shape=[M.N], lower_bound=NAN, upper_bound=1)[M.i],
], ids=["lower", "upper", "bound-expression", "subscripted"])
def test_a_variable_is_itself_whatever_its_bounds(make):
    x = make()
    free = {"forall": [M.i]} if isinstance(x, qn.Subscript) else {}
    p = qn.Problem("p")
    p += qn.Constraint("a", x <= x, **free)
    p += qn.Constraint("b", x >= 0, **free)
    p += qn.sum(M.i, x) if free else x
    p += qn.CustomPenaltyTerm("q", x * M.z, **free)
    assert list(p.constraints) == ["a", "b"] and list(p.custom_penalty_terms) == ["q"]
    # another variable of the same definition is another variable
    twin = make()
    assert error_of(lambda: p.__iadd__(qn.Constraint("c", twin <= 1, **free))) == (
        qn.ModelingError, DUPLICATED + "x")


def test_used_placeholders():
    c = qn.Placeholder("c", shape=[qn.Placeholder("A")])
    B = qn.Placeholder("B")
    x = qn.BinaryVar("x", shape=[qn.Placeholder("S")])
    i = qn.Element("i", belong_to=B)
    p = qn.Problem("p")
    assert p.used_placeholders() == []
    p += qn.Constraint("k", x[i] <= c[0], forall=i)
    p += qn.Placeholder("Z") * x[0]
    names = [ph.name for ph in p.used_placeholders()]
    assert names == ["A", "B", "S", "Z", "c"]
    assert all(isinstance(ph, qn.Placeholder) for ph in p.used_placeholders())


# ---- Problem LaTeX -------------------------------------------------------

EMPTY = (r"$$\begin{array}{cccc}\text{Problem:} & \text{p} & & \\& & \min \quad \displaystyle 0"
         r" & \\\end{array}$$")


def test_latex_of_an_empty_problem(katex):
    assert qn.Problem("p")._repr_latex_() == EMPTY
    assert qn.Problem("p", sense=qn.ProblemSense.MAXIMIZE)._repr_latex_() == EMPTY.replace(
        r"\min", r"\max")
    katex.check(EMPTY)


@pytest.mark.parametrize(
    "name, title",
    [("a_b", r"\text{a\_b}"), ("x^2", r"\text{x\textasciicircum{}2}"),
     ("50% & {more}", r"\text{50\% \& \{more\}}")],
    ids=["underscore", "caret", "several"],
)
def test_latex_escapes_the_name(name, title, katex):
    latex = qn.Problem(name)._repr_latex_()
    assert latex.startswith(r"$$\begin{array}{cccc}\text{Problem:} & " + title + " & & \\\\")
    katex.check(latex)


def test_latex_sections(katex):
    lower = qn.Placeholder("L", ndim=1)
    s = qn.ContinuousVar("s", shape=[M.N], lower_bound=lower, upper_bound=10,
                         description="slack")
    a = qn.BinaryVar("a", latex=r"\alpha")
    b = qn.BinaryVar("b")
    p = qn.Problem("p")
    p += a + b + qn.sum(M.i, s[M.i])
    only_constraints = qn.Problem("p")
    only_constraints += qn.Constraint("c", b <= 1)
    only_penalties = qn.Problem("p")
    only_penalties += qn.CustomPenaltyTerm("q", b * a)
    p += qn.Constraint("second", a + b <= 1)
    p += qn.Constraint("first", s[M.i] >= 0, forall=M.i)
    p += qn.CustomPenaltyTerm("q", a * b)
    latex = p._repr_latex_()
    assert latex == (
        r"$$\begin{array}{cccc}\text{Problem:} & \text{p} & & \\"
        r"& & \min \quad \displaystyle \alpha + b + \sum_{i = 0}^{N - 1} s_{i} & \\"
        r"\text{{s.t.}} & & & \\"
        r" & \text{first} & \displaystyle s_{i} \geq 0 & "
        r"\forall i \in \left\{0,\ldots,N - 1\right\} \\"
        r" & \text{second} & \displaystyle \alpha + b \leq 1 &  \\"
        r"\text{{penalty terms}} & & & \\"
        r" & \text{q} & \displaystyle \alpha \cdot b &  \\"
        r"\text{{where}} & & & \\"
        r"& \alpha & 0\text{-dim binary variable}\\"
        r"& b & 0\text{-dim binary variable}\\"
        r"& s & 1\text{-dim continuous variable}& \text{slack}"
        r"\\ & & \text{lower bound: }L & \\ & & \text{upper bound: }10 & \\"
        r"\end{array}$$"
    )
    assert r"\text{{s.t.}}" in only_constraints._repr_latex_()
    assert r"\text{{penalty terms}}" not in only_constraints._repr_latex_()
    assert r"\text{{s.t.}}" not in only_penalties._repr_latex_()
    assert r"\text{{penalty terms}}" in only_penalties._repr_latex_()
    for shown in (latex, only_constraints._repr_latex_(), only_penalties._repr_latex_()):
        katex.check(shown)


def test_latex_variable_table(katex):
    # kinds in their order, fewer dimensions first, then names; a name met
    # twice with the same kind and dimensions is shown once, as first met
    z2 = qn.SemiContinuousVar("z", lower_bound=1, upper_bound=2)
    x1 = qn.BinaryVar("x", shape=[3], description="first")
    x1_again = qn.BinaryVar("x", shape=[3], description="second")
    a0 = qn.BinaryVar("b")
    n = qn.IntegerVar("n", lower_bound=0, upper_bound=M.N)
    p = qn.Problem("p")
    p += z2 + x1[0] + n
    p += qn.Constraint("c", x1_again[1] + a0 <= 1)
    latex = p._repr_latex_()
    where = latex[latex.index(r"\text{{where}}"):]
    assert re.findall(r"& (\S+) & \d+\\text\{-dim", where) == ["b", "x", "n", "z"]
    assert r"\text{first}" in where and "second" not in where
    assert where.count(r"\text{lower bound: }") == 2
    katex.check(latex)


def test_latex_has_no_where_without_decision_variables():
    p = qn.Problem("p")
    p += M.N * 2
    assert r"\text{{where}}" not in p._repr_latex_()


def test_latex_objective_custom_latex(katex):
    e = M.z + M.w
    e.set_latex(r"\mathrm{cost}")
    p = qn.Problem("p")
    p += e
    # adding to the zero objective keeps the expression itself
    assert r"\displaystyle \mathrm{cost} & \\" in p._repr_latex_()
    katex.check(p._repr_latex_())


# ---- signatures, docstrings and the examples -----------------------------

@pytest.mark.parametrize(
    "obj, signature",
    [
        (qn.Problem, "(name, *, sense)"),
        (qn.Constraint, "(name, expression, *, forall)"),
        (qn.CustomPenaltyTerm, "(name, expression, *, forall)"),
        (qn.Problem.used_placeholders, "(self, /)"),
        (qn.Problem._repr_latex_, "(self, /)"),
        (qn.Constraint.is_equality, "(self, /)"),
        (qn.is_linear, "(expr)"),
        (qn.is_quadratic, "(expr)"),
        (qn.is_higher_order, "(expr)"),
        (qn.is_dynamic_degree, "(expr)"),
        (qn.extract_nodes, "(obj, class_or_tuple)"),
        (qn.extract_variables, "(obj)"),
        (qn.is_same, "(src, dst)"),
        (qn.replace, "(target, replacer)"),
    ],
    ids=lambda o: getattr(o, "__qualname__", None),
)
def test_signatures(obj, signature):
    assert str(inspect.signature(obj)) == signature
    if isinstance(obj, type):
        assert obj.__module__ == "quennic"



@pytest.mark.parametrize(
    "obj",
    [qn.Constraint, qn.Constraint.is_equality, qn.Constraint.is_inequality,
     qn.CustomPenaltyTerm, qn.Problem],
    ids=lambda o: o.__qualname__,
)
def test_docstring_examples(obj):
    run_docstring_examples(obj)


@pytest.fixture(scope="module", params=["knapsack", "tsp"])
def example(request):
    return runpy.run_path(str(EXAMPLES / f"{request.param}.py"), run_name="example")


def test_examples_build_well_formed_problems(example, katex):
    problem = example["problem"]
    katex.check(problem._repr_latex_())
    expected = example["EXPECTED"]
    assert problem.name == expected["name"]
    assert list(problem.constraints) == expected["constraints"]
    assert [str(v) for v in qn.extract_variables(problem)] == expected["variables"]
    assert [p.name for p in problem.used_placeholders()] == expected["placeholders"]
    degree = expected["objective degree"]
    assert (qn.is_linear(problem.objective), qn.is_quadratic(problem.objective)) == (
        degree == "linear", degree == "quadratic")
    for name, c in problem.constraints.items():
        assert qn.is_linear(c.left - c.right), name
    # the same model built twice is the same, and identity replacement keeps it
    assert qn.is_same(problem, example["build"]())
    assert qn.is_same(problem, qn.replace(problem, lambda node: node))
