"""The model queries: extract_nodes, extract_variables, replace, is_same and the
degree checks."""

import pytest

import quennic as qn
from helpers import run_docstring_examples


class M:
    n = qn.Placeholder("n")
    a = qn.Placeholder("a")
    b = qn.Placeholder("b")
    A = qn.Placeholder("A", ndim=1)
    P = qn.Placeholder("P", ndim=2)
    L = qn.Placeholder("L", ndim=1)
    U = qn.Placeholder("U", ndim=1)
    x = qn.BinaryVar("x", shape=[n])
    y = qn.BinaryVar("y")
    z = qn.BinaryVar("z")
    u = qn.BinaryVar("u")
    w = qn.IntegerVar("w", shape=[n], lower_bound=L, upper_bound=U)
    i = qn.Element("i", belong_to=n)
    j = qn.Element("j", belong_to=n)


def nodes(objs):
    return [(type(o).__name__, str(o)) for o in objs]


# ---- extract_nodes -------------------------------------------------------

@pytest.mark.parametrize(
    "obj, classes, expected",
    [
        (lambda: M.a + M.b, qn.Placeholder, ["Placeholder a", "Placeholder b"]),
        (lambda: M.a * M.y + M.b * M.z + 123, (qn.BinaryVar, qn.Placeholder),
         ["Placeholder a", "BinaryVar y", "Placeholder b", "BinaryVar z"]),
        (lambda: M.x[M.i] + M.x[M.i], qn.Subscript, ["Subscript x[i]", "Subscript x[i]"]),
        (lambda: M.x[M.i] + M.x[M.i], qn.BinaryVar, ["BinaryVar x", "BinaryVar x"]),
        (lambda: 3, qn.NumberLit, ["NumberLit 3"]),
        (lambda: 1.5, qn.NumberLit, ["NumberLit 1.5"]),
        (lambda: M.a + M.b, (), []),
        (lambda: M.a + M.b, int, []),
        (lambda: M.a + M.b, object, []),
        # pre-order: a node before its parts, nested matches after their parent
        (lambda: (M.a + M.b) * M.y + M.n, (qn.AddOp, qn.MulOp),
         ["AddOp (a + b) * y + n", "MulOp (a + b) * y", "AddOp a + b"]),
        (lambda: (M.a <= 1) | (M.b == 2), (qn.OrOp, qn.LessThanEqualOp, qn.EqualOp, qn.NumberLit),
         ["OrOp a <= 1 or b == 2", "LessThanEqualOp a <= 1", "NumberLit 1", "EqualOp b == 2",
          "NumberLit 2"]),
        # a decision variable: shape, then upper bound, then lower bound
        (lambda: M.w[M.i], qn.Placeholder,
         ["Placeholder n", "Placeholder U", "Placeholder L", "Placeholder n"]),
        (lambda: qn.sum(M.i, M.x[M.i]), (qn.SumOp, qn.Element),
         ["SumOp sum(i in [0..n), x[i])", "Element i", "Element i"]),
        (lambda: M.A.len_at(0), (qn.ArrayLength, qn.Placeholder),
         ["ArrayLength len(A, 0)", "Placeholder A"]),
        # an Element alone is an expression: the element, then its set
        (lambda: M.i, (qn.Element, qn.Placeholder), ["Element i", "Placeholder n"]),
        # a pair of an element and a condition is a forall list
        (lambda: (M.i, M.i != 0), (qn.Element, qn.NotEqualOp),
         ["Element i", "NotEqualOp i != 0", "Element i"]),
        (lambda: qn.Constraint("c", M.x[M.i] == 1, forall=M.i), qn.Element,
         ["Element i", "Element i"]),
        (lambda: qn.Constraint("c", M.x[M.i] == 1, forall=M.i), qn.Placeholder,
         ["Placeholder n", "Placeholder n", "Placeholder n"]),
        (lambda: qn.CustomPenaltyTerm("p", M.x[M.j] * M.y, forall=M.j), qn.BinaryVar,
         ["BinaryVar x", "BinaryVar y"]),
        (lambda: qn.Problem("p"), (qn.NumberLit, qn.Problem), ["NumberLit 0"]),
    ],
    ids=["placeholders", "docstring", "subscripts", "subscripted-variable", "int", "float",
         "empty-tuple", "int-class", "object", "nested", "conditions", "bounds", "sum",
         "array-length", "element", "forall-pair", "constraint-elements",
         "constraint-placeholders", "penalty", "empty-problem"],
)
def test_extract_nodes(obj, classes, expected):
    found = qn.extract_nodes(obj(), classes)
    assert [" ".join(n) for n in nodes(found)] == expected


def test_extract_nodes_walks_a_problem_in_name_order():
    p = qn.Problem("p")
    p += M.a * M.y
    p += qn.CustomPenaltyTerm("q", M.u * M.b)
    p += qn.Constraint("second", M.z <= M.n)
    p += qn.Constraint("first", M.x[M.i] == 1, forall=M.i)
    found = qn.extract_nodes(obj=p, class_or_tuple=(qn.BinaryVar, qn.Placeholder))
    assert nodes(found) == [("Placeholder", "a"), ("BinaryVar", "y"),
                            ("BinaryVar", "x"), ("Placeholder", "n"), ("Placeholder", "n"),
                            ("Placeholder", "n"), ("BinaryVar", "z"), ("Placeholder", "n"),
                            ("BinaryVar", "u"), ("Placeholder", "b")]


def test_extract_nodes_returns_new_objects():
    e = M.a + M.b
    first, _ = qn.extract_nodes(e, qn.Placeholder)
    assert first is not M.a and qn.is_same(first, M.a)
    first.set_latex("changed")
    assert "changed" not in e._repr_latex_()


@pytest.mark.parametrize(
    "obj, classes, message",
    [
        (lambda: M.a, [qn.Placeholder],
         "argument 'class_or_tuple': 2nd arg of extract_node() must be a type or tuple of "
         "types, but the given type is list"),
        (lambda: M.a, (qn.Placeholder, 1),
         "argument 'class_or_tuple': the type of obj (= int) is unsupported"),
        # the classes are read before the object
        (lambda: "text", None,
         "argument 'class_or_tuple': 2nd arg of extract_node() must be a type or tuple of "
         "types, but the given type is NoneType"),
        (lambda: "text", qn.Placeholder, "the type of obj (= str) is unsupported"),
        (lambda: M.x[:], qn.Placeholder, "the type of obj (= DummyIndexedVar) is unsupported"),
        (lambda: M.x, qn.Placeholder, "the type of obj (= BinaryVar) is unsupported"),
        (lambda: [M.i, M.i], qn.Element, "the type of obj (= list) is unsupported"),
    ],
    ids=["list", "tuple-with-int", "classes-first", "str", "dummy", "array-variable",
         "duplicated-forall"],
)
def test_extract_nodes_errors(obj, classes, message):
    with pytest.raises(TypeError) as info:
        qn.extract_nodes(obj(), classes)
    assert str(info.value) == message
    if message.startswith("argument"):
        assert isinstance(info.value.__cause__, TypeError)


# ---- extract_variables ---------------------------------------------------

def docstring_problem():
    n = qn.Placeholder("n")
    i = qn.Element("i", belong_to=n)
    x = qn.BinaryVar("x", shape=[10])
    y = qn.IntegerVar("y", shape=[10], lower_bound=0, upper_bound=10)
    z = qn.ContinuousVar("z", shape=[10], lower_bound=0, upper_bound=10)
    p = qn.Problem("p")
    p += qn.sum(i, x[i])
    p += qn.Constraint("constraint", y[i] == 1, forall=i)
    p += qn.CustomPenaltyTerm("penalty", z[i], forall=i)
    return p


@pytest.mark.parametrize(
    "obj, expected",
    [
        (docstring_problem, ["Element i", "Placeholder n", "BinaryVar x", "IntegerVar y",
                             "ContinuousVar z"]),
        (lambda: M.x[M.i] + M.x[M.i], ["BinaryVar x", "Placeholder n", "Element i"]),
        (lambda: 3, []),
        (lambda: 1.5, []),
        (lambda: qn.Element("i", belong_to=qn.Element("j", belong_to=M.P)),
         ["Element i", "Element j", "Placeholder P"]),
        (lambda: M.A.len_at(0), ["ArrayLength len(A, 0)", "Placeholder A"]),
        (lambda: M.n + qn.Element("n", belong_to=(0, 5)), ["Placeholder n", "Element n"]),
        (lambda: M.w[M.i] + M.w[M.j], ["IntegerVar w", "Placeholder n", "Placeholder U",
                                       "Placeholder L", "Element i", "Element j"]),
        (lambda: qn.BinaryVar("v", shape=[2])[0] + qn.BinaryVar("v", shape=[3])[0],
         ["BinaryVar v", "BinaryVar v"]),
        (lambda: qn.Constraint("c", M.x[M.i] <= M.a, forall=M.i),
         ["BinaryVar x", "Placeholder n", "Element i", "Placeholder a"]),
        (lambda: [M.i, (M.j, M.j != M.i)], ["Element i", "Placeholder n", "Element j"]),
        (lambda: (M.a <= 1) & (M.b <= M.a), ["Placeholder a", "Placeholder b"]),
    ],
    ids=["docstring", "subscripts", "int", "float", "element-chain", "array-length",
         "same-name-different-kinds", "bounds", "same-name-different-shapes", "constraint",
         "forall-list", "condition"],
)
def test_extract_variables(obj, expected):
    assert [" ".join(n) for n in nodes(qn.extract_variables(obj()))] == expected


def test_extract_variables_keeps_the_first_occurrence():
    first = qn.Placeholder("c", description="first")
    second = qn.Placeholder("c", description="second", latex="C")
    (found,) = qn.extract_variables(first + second)
    assert repr(found) == "Placeholder(name='c', ndim=0, description='first')"


@pytest.mark.parametrize(
    "obj, name", [("text", "str"), (None, "NoneType"), (M.x[:], "DummyIndexedVar")]
)
def test_extract_variables_errors(obj, name):
    with pytest.raises(TypeError, match=r"^the type of obj \(= " + name + r"\) is unsupported$"):
        qn.extract_variables(obj)


# ---- replace -------------------------------------------------------------

def identity(node):
    return node


def with_latex(e, latex="L"):
    e.set_latex(latex)
    return e


# Every kind of node, with a custom LaTeX where the class takes one, and
# whether an identity replacement keeps that LaTeX.
NODE_KINDS = [
    ("number", lambda: qn.NumberLit(3), None),
    ("placeholder", lambda: with_latex(qn.Placeholder("p")), True),
    ("element", lambda: with_latex(qn.Element("e", belong_to=M.n)), True),
    ("decision-var", lambda: with_latex(qn.IntegerVar("v", lower_bound=M.a, upper_bound=3)), True),
    ("subscript", lambda: M.w[M.i], None),
    ("array-length", lambda: M.A.len_at(0, latex="N"), True),
    ("abs", lambda: with_latex(qn.abs(M.a)), False),
    ("pow", lambda: with_latex(M.y ** 2), False),
    ("mod", lambda: with_latex(M.a % M.n), False),
    ("add", lambda: with_latex(M.y + M.a), False),
    ("mul", lambda: with_latex(M.y * M.a), False),
    ("min", lambda: with_latex(qn.min(M.a, M.b)), False),
    ("sum", lambda: with_latex(qn.sum((M.i, M.i != 0), M.x[M.i])), False),
    ("prod", lambda: with_latex(qn.prod(M.i, M.x[M.i] + 1)), False),
]


@pytest.mark.parametrize("make, keeps", [k[1:] for k in NODE_KINDS], ids=[k[0] for k in NODE_KINDS])
def test_replace_with_identity(make, keeps, katex):
    target = make()
    before = target._repr_latex_()
    result = qn.replace(target, identity)
    assert type(result) is type(target) and result is not target
    assert qn.is_same(result, target)
    assert target._repr_latex_() == before
    if keeps is not None:
        assert (result._repr_latex_() == before) == keeps
    katex.check(result._repr_latex_())


def test_replace_drops_the_latex_of_a_subscript():
    target = with_latex(M.x[M.i], "x_i")
    result = qn.replace(target, identity)
    assert str(result) == "x[i]" and not qn.is_same(result, target)


def test_replace_offers_in_pre_order():
    offered = []

    def log(node):
        offered.append((type(node).__name__, str(node)))
        return node

    k = qn.Element("k", belong_to=M.A)
    qn.replace(qn.sum((M.i, M.i != 0), M.x[M.i] * M.A.len_at(0)) + qn.abs(M.A[k]), log)
    assert offered == [
        ("AddOp", "sum(i in [0..n) s.t. i != 0, x[i] * len(A, 0)) + |A[k]|"),
        ("SumOp", "sum(i in [0..n) s.t. i != 0, x[i] * len(A, 0))"),
        ("Element", "i"),
        ("NotEqualOp", "i != 0"),
        ("Element", "i"),
        ("NumberLit", "0"),
        ("MulOp", "x[i] * len(A, 0)"),
        ("Subscript", "x[i]"),
        ("BinaryVar", "x"),
        ("Element", "i"),
        ("ArrayLength", "len(A, 0)"),
        ("Placeholder", "A"),
        ("AbsOp", "|A[k]|"),
        ("Subscript", "A[k]"),
        ("Placeholder", "A"),
        ("Element", "k"),
    ]


def is_named(node, cls, name):
    return type(node) is cls and str(node) == name


@pytest.mark.parametrize(
    "target, replacer, expected",
    [
        # the new literal terms are not folded
        (lambda: M.a + 2, lambda n: 1 if is_named(n, qn.Placeholder, "a") else n,
         ("AddOp", "1 + 2")),
        # a replaced composite node is not walked further
        (lambda: (M.a + M.b) * M.a,
         lambda n: M.n if type(n) is qn.AddOp else (M.b if is_named(n, qn.Placeholder, "a") else n),
         ("MulOp", "n * b")),
        # renaming the index of a sum renames it everywhere it is offered
        (lambda: qn.sum(M.i, M.x[M.i]), lambda n: M.j if is_named(n, qn.Element, "i") else n,
         ("SumOp", "sum(j in [0..n), x[j])")),
        (lambda: qn.sum((M.i, M.i != 0), M.x[M.i]),
         lambda n: (M.i != 1) if type(n) is qn.NotEqualOp else n,
         ("SumOp", "sum(i in [0..n) s.t. i != 1, x[i])")),
        (lambda: 3, lambda n: 4, ("NumberLit", "4")),
        (lambda: 3, lambda n: M.a, ("Placeholder", "a")),
        (lambda: M.P[1, 2],
         lambda n: qn.BinaryVar("q", shape=[3, 3])[n.subscripts] if type(n) is qn.Subscript else n,
         ("Subscript", "q[1, 2]")),
        # a raising replacer of composite nodes still reaches their parts
        (lambda: (M.a + 1) * (M.b + 2),
         lambda n: raise_(ValueError("no")) if type(n) in (qn.AddOp, qn.MulOp)
         else (M.n if type(n) is qn.Placeholder else n),
         ("MulOp", "(n + 1) * (n + 2)")),
        # so does one whose result does not convert
        (lambda: M.a + 1, lambda n: "text" if type(n) is qn.AddOp else n, ("AddOp", "a + 1")),
    ],
    ids=["literal-terms", "replaced-not-walked", "index-element", "condition", "number",
         "number-to-placeholder", "whole-subscript", "raising-composites",
         "unconvertible-composite"],
)
def test_replace(target, replacer, expected):
    result = qn.replace(target(), replacer)
    assert (type(result).__name__, str(result)) == expected


def raise_(exc):
    raise exc


class Refused(Exception):
    pass


def to_binary(node):
    return qn.BinaryVar("v", shape=[3, 3]) if type(node) is qn.Placeholder else node


@pytest.mark.parametrize(
    "target, replacer, error",
    [
        (lambda: M.a + 1, lambda n: raise_(Refused("leaf")) if type(n) is qn.Placeholder else n,
         (Refused, "leaf")),
        (lambda: M.a + 1, lambda n: "text" if type(n) is qn.Placeholder else n,
         (TypeError, "failed to convert into expression.")),
        (lambda: M.P[1, 2], to_binary,
         (TypeError, "'BinaryVar' object cannot be converted to 'Placeholder'")),
        (lambda: qn.sum(M.i, M.x[M.i]), lambda n: 1 if type(n) is qn.Element else n,
         (TypeError, "'int' object cannot be converted to 'Element'")),
        (lambda: M.x[M.i], lambda n: M.A if type(n) is qn.BinaryVar else n,
         (TypeError, "failed to convert into decision var")),
        (lambda: M.A[M.i] + M.a, lambda n: M.a if is_named(n, qn.Placeholder, "A") else n,
         (qn.ModelingError, None)),
        (lambda: M.A.len_at(0),
         lambda n: raise_(Refused("operand")) if type(n) is qn.Placeholder else n,
         (Refused, "operand")),
        (lambda: M.P.len_at(1),
         lambda n: qn.Placeholder("P", ndim=1) if type(n) is qn.Placeholder else n,
         (qn.ModelingError, "axis 1 is out of bounds for the axis of the array P")),
        (lambda: qn.abs(M.a), lambda n: M.y if type(n) is qn.Placeholder else n,
         (qn.ModelingError, "the operand of the unary op contains a decision variable")),
        (lambda: qn.sum((M.i, M.i != 0), M.x[M.i]),
         lambda n: M.y if type(n) is qn.NumberLit else n,
         (qn.ModelingError, "the condition expression contains a decision variable")),
    ],
    ids=["leaf-raises", "leaf-unconvertible", "subscripted-variable", "index-element",
         "decision-var", "scalar-subscripted", "array-length-operand", "axis",
         "unary-check", "reduction-check"],
)
def test_replace_errors(target, replacer, error):
    t = target()
    before = str(t)
    with pytest.raises(error[0]) as info:
        qn.replace(t, replacer)
    if error[1] is not None:
        assert str(info.value) == error[1]
    assert str(t) == before


@pytest.mark.parametrize(
    "exc",
    [KeyboardInterrupt, SystemExit, MemoryError, RecursionError],
    ids=lambda e: e.__name__,
)
@pytest.mark.parametrize(
    "target, offered",
    [(lambda: M.a + 1, qn.AddOp), (lambda: qn.sum((M.i, M.i != 0), M.a), qn.NotEqualOp)],
    ids=["composite", "condition"],
)
def test_replace_passes_through_what_is_no_failed_offer(target, offered, exc):
    """A failed offer of a composite node or a condition is dropped; an
    interrupt, or running out of memory or stack, ends the call."""
    t = target()
    with pytest.raises(exc):
        qn.replace(t, lambda n: raise_(exc("stop")) if type(n) is offered else n)
    assert str(qn.replace(t, lambda n: raise_(Refused()) if type(n) is offered else n)) == str(t)


def test_replace_keeps_an_array_length_whose_operand_is_equal():
    length = M.A.len_at(0, description="kept")
    other = qn.Placeholder("A", ndim=1, description="other")
    result = qn.replace(length, lambda n: other if type(n) is qn.Placeholder else n)
    assert repr(result) == (
        "ArrayLength(array=Placeholder(name='A', ndim=1), axis=0, description='kept')")
    B = qn.Placeholder("B", ndim=1)
    changed = qn.replace(length, lambda n: B if type(n) is qn.Placeholder else n)
    assert repr(changed) == "ArrayLength(array=Placeholder(name='B', ndim=1), axis=0)"


@pytest.fixture
def problem():
    p = qn.Problem("p", sense=qn.ProblemSense.MAXIMIZE)
    p += M.a * M.y
    p += qn.Constraint("c", M.x[M.i] <= 1, forall=M.i)
    p += qn.Constraint("d", M.y + M.z <= M.b)
    p += qn.CustomPenaltyTerm("q", M.x[M.j] * M.z, forall=M.j)
    return p


def test_replace_a_problem(problem):
    offered = []

    def log(node):
        offered.append(str(node))
        return M.n if is_named(node, qn.Placeholder, "a") else node

    result = qn.replace(problem, log)
    assert type(result) is qn.Problem and result is not problem
    assert (result.name, result.sense) == ("p", qn.ProblemSense.MAXIMIZE)
    assert list(result.constraints) == ["c", "d"] and list(result.custom_penalty_terms) == ["q"]
    assert str(result.objective) == "n * y" and str(problem.objective) == "a * y"
    # objective, constraints in name order (left, right, forall), then penalty terms
    assert offered == ["a * y", "a", "y",
                       "x[i]", "x", "i", "1", "i",
                       "y + z", "y", "z", "b",
                       "x[j] * z", "x[j]", "x", "j", "z", "j"]


@pytest.mark.parametrize(
    "replacer, message",
    [
        (lambda n: 0 if type(n) in (qn.Subscript, qn.BinaryVar) else n,
         "Constraint expression does not contain a decision variable"),
        (lambda n: 0 if type(n) is qn.AddOp else n,
         "Constraint expression does not contain a decision variable"),
        (lambda n: M.i if is_named(n, qn.Element, "j") else n, "forall has duplicated indices"),
        (lambda n: M.a if type(n) is qn.MulOp and "x[j]" in str(n) else n,
         "the custom penalty term does not contain a decision variable"),
    ],
    ids=["variables", "sum-side", "forall-duplicated", "penalty"],
)
def test_replace_a_problem_keeps_the_record_checks(problem, replacer, message):
    problem += qn.Constraint("e", M.x[M.i] + M.x[M.j] <= 1, forall=[M.i, M.j])
    with pytest.raises(qn.ModelingError, match="^" + message + "$"):
        qn.replace(problem, replacer)


@pytest.mark.parametrize(
    "target, replacer, message",
    [
        (lambda: M.a <= 1, identity, "argument 'target' must be an expression or a Problem"),
        (lambda: qn.Constraint("c", M.y == 1), identity,
         "argument 'target' must be an expression or a Problem"),
        (lambda: "text", identity, "argument 'target' must be an expression or a Problem"),
        (lambda: M.x, identity, "argument 'target' must be an expression or a Problem"),
        (lambda: M.a, 5, "argument 'replacer': replacer must be callable"),
        (lambda: "text", None, "argument 'replacer': replacer must be callable"),
    ],
    ids=["comparison", "constraint", "str", "array-variable", "not-callable",
         "callable-checked-first"],
)
def test_replace_argument_errors(target, replacer, message):
    with pytest.raises(TypeError) as info:
        qn.replace(target(), replacer)
    assert str(info.value) == message


def test_replace_takes_keywords():
    assert str(qn.replace(replacer=identity, target=M.a + 1)) == "a + 1"


# ---- is_same -------------------------------------------------------------

def problem_named(name, constraint_forall=None):
    p = qn.Problem(name)
    p += M.y + M.a
    p += qn.Constraint("c", M.x[M.i] <= 1, forall=constraint_forall or M.i)
    p += qn.CustomPenaltyTerm("q", M.y * M.z)
    return p


NAN_TREE = M.a * float("nan") + M.b


@pytest.mark.parametrize(
    "src, dst, expected",
    [
        (lambda: 1, lambda: 1.0, True),
        (lambda: True, lambda: 1, True),
        (lambda: 1, lambda: 2, False),
        (lambda: 1, lambda: M.a, False),
        (lambda: qn.Placeholder("p", shape=[2], description="d"),
         lambda: qn.Placeholder("p", ndim=1, dtype=qn.DataType.INTEGER, latex="P"), True),
        (lambda: qn.Placeholder("p"), lambda: qn.Placeholder("p", ndim=2), False),
        (lambda: M.y + M.z, lambda: M.z + M.y, False),
        (lambda: qn.sum(M.i, M.x[M.i]), lambda: qn.prod(M.i, M.x[M.i]), False),
        (lambda: with_latex(M.x[M.i]), lambda: M.x[M.i], False),
        (lambda: with_latex(M.y + M.z), lambda: M.y + M.z, True),
        (lambda: qn.BinaryVar("v"),
         lambda: qn.IntegerVar("v", lower_bound=0, upper_bound=1), False),
        (lambda: qn.BinaryVar("v", shape=[2], description="d"),
         lambda: qn.BinaryVar("v", shape=[2]), True),
        (lambda: qn.Element("e", belong_to=M.A),
         lambda: qn.Element("e", belong_to=M.A, latex="E"), True),
        (lambda: qn.Element("e", belong_to=M.A), lambda: qn.Element("e", belong_to=M.L), False),
        (lambda: M.P[0], lambda: M.P[0], True),
        (lambda: M.a <= 1, lambda: with_latex(M.a <= 1), True),
        (lambda: M.a <= 1, lambda: M.a < 1, False),
        (lambda: M.a <= 1, lambda: (M.a <= 1) & (M.b <= 1), False),
        ([], [], True),
        (lambda: (M.y, M.z), lambda: [M.y, M.z], True),
        (lambda: [M.y, M.z], lambda: [M.u], False),
        (lambda: problem_named("p"), lambda: problem_named("p"), True),
        (lambda: problem_named("p"), lambda: problem_named("q"), False),
        (lambda: qn.Constraint("c", M.x[M.i] <= 1, forall=M.i),
         lambda: qn.Constraint("c", M.x[M.i] <= 1, forall=M.i), True),
        (lambda: qn.Constraint("c", M.x[M.i] + M.x[M.j] <= 1, forall=[M.i, M.j]),
         lambda: qn.Constraint("c", M.x[M.i] + M.x[M.j] <= 1, forall=[M.i, (M.j, M.j != M.i)]),
         False),
        (lambda: qn.Constraint("c", M.y <= 1), lambda: qn.Constraint("d", M.y <= 1), False),
        (lambda: qn.CustomPenaltyTerm("q", M.y), lambda: qn.CustomPenaltyTerm("q", M.y), True),
        (lambda: qn.CustomPenaltyTerm("q", M.y), lambda: qn.CustomPenaltyTerm("q", M.z), False),
        # A NaN literal equals nothing, not even itself in a shared tree.
        (lambda: NAN_TREE, lambda: NAN_TREE, False),
    ],
    ids=["int-float", "bool-int", "numbers", "number-placeholder", "placeholder-details",
         "placeholder-ndim", "term-order", "sum-prod", "subscript-latex", "addop-latex",
         "variable-kinds", "variable-description", "element-latex", "element-sets",
         "array-subscripts", "condition-latex", "condition-kinds", "comparison-logical",
         "empty-lists", "tuple-list", "first-difference", "problems", "problem-names",
         "constraints", "constraint-forall", "constraint-names", "penalties",
         "penalty-expressions", "nan-shared"],
)
def test_is_same(src, dst, expected):
    s = src() if callable(src) else src
    d = dst() if callable(dst) else dst
    assert qn.is_same(s, d) is expected
    assert qn.is_same(src=d, dst=s) is expected


# Two blanks before dst[i], which is text and not a place.
POSITION = ("type at position {0} of src, dst iterables (src[{0}] = {1},  dst[i] = {2}) "
            "differ or are unsupported")


@pytest.mark.parametrize(
    "src, dst, message",
    [
        ([M.y], [], "Iterables were not of the same size, src is longer"),
        ([], [M.y], "Iterables were not of the same size, dst is longer"),
        ("ab", "ab", POSITION.format(0, "str", "str")),
        ([[M.y]], [[M.y]], POSITION.format(0, "list", "list")),
        ([M.y, 1], [M.y, "1"], POSITION.format(1, "int", "str")),
        (None, None, "Type of src (=NoneType) and/or dst (=NoneType) not supported"),
        (qn.Problem("p"), 3,
         "the type of src (= Problem) is different from the type of dst (= int)"),
        (qn.Constraint("c", M.y <= 1), qn.CustomPenaltyTerm("c", M.y),
         "the type of src (= Constraint) is different from the type of dst (= CustomPenaltyTerm)"),
    ],
    ids=["src-longer", "dst-longer", "strings", "nested", "second-position", "none",
         "problem-int", "constraint-penalty"],
)
def test_is_same_errors(src, dst, message):
    with pytest.raises(TypeError) as info:
        qn.is_same(src, dst)
    assert str(info.value) == message


def test_is_same_passes_iteration_errors():
    def broken():
        yield M.y
        raise Refused("iteration")

    with pytest.raises(Refused):
        qn.is_same(broken(), [M.y, M.y])


# ---- degree checks -------------------------------------------------------

def prod_over(start, end):
    k = qn.Element("k", belong_to=(start, end))
    return qn.prod(k, M.x[k])


DEGREES = [
    # expression, (linear, quadratic, higher order, dynamic)
    ("number", lambda: 3, (False, False, False, False)),
    ("placeholder", lambda: M.a, (False, False, False, False)),
    ("element", lambda: M.i, (False, False, False, False)),
    ("variable", lambda: M.y, (True, False, False, False)),
    ("linear", lambda: 2 * M.y + 1, (True, False, False, False)),
    ("product", lambda: M.y * M.z, (False, True, False, False)),
    ("square", lambda: M.y * M.y, (False, True, False, False)),
    ("cubic", lambda: M.y * M.z * M.u, (False, False, True, False)),
    ("cube", lambda: M.y ** 3, (False, False, True, False)),
    ("root", lambda: M.y ** 0.5, (True, False, False, False)),
    ("root-plus-one", lambda: M.y ** 0.5 + 1, (True, False, False, False)),
    ("prod-over-placeholder", lambda: qn.prod(M.i, M.x[M.i]), (False, False, False, True)),
    ("prod-plus-one", lambda: qn.prod(M.i, M.x[M.i]) + 1, (False, False, False, True)),
    ("two-prods", lambda: qn.prod(M.i, M.x[M.i]) + qn.prod(M.j, M.x[M.j]),
     (False, False, False, True)),
    ("prod-over-3", lambda: prod_over(0, 3), (False, False, True, False)),
    ("prod-over-2", lambda: prod_over(0, 2), (False, True, False, False)),
    ("prod-over-float", lambda: prod_over(0, 1.5), (False, False, False, False)),
    ("power-of-placeholders", lambda: M.a ** M.b, (False, False, False, True)),
    ("variable-plus-dynamic", lambda: M.y + M.a ** M.b, (False, False, False, True)),
    ("sum", lambda: qn.sum(M.i, M.x[M.i]), (True, False, False, False)),
    ("sum-of-squares", lambda: qn.sum(M.i, M.x[M.i] * M.x[M.i]), (False, True, False, False)),
    ("abs", lambda: qn.abs(M.a), (False, False, False, False)),
    ("log-times-variable", lambda: qn.log2(M.a) * M.y, (True, False, False, False)),
    ("min-without-variables", lambda: qn.min(M.a, M.b), (False, False, False, False)),
    ("mod-of-placeholders", lambda: M.a % M.b, (False, False, False, False)),
]


@pytest.mark.parametrize("make, expected", [d[1:] for d in DEGREES], ids=[d[0] for d in DEGREES])
def test_degree_checks(make, expected):
    e = make()
    got = (qn.is_linear(e), qn.is_quadratic(e), qn.is_higher_order(e), qn.is_dynamic_degree(expr=e))
    assert got == expected


@pytest.mark.parametrize(
    "fn", [qn.is_linear, qn.is_quadratic, qn.is_higher_order, qn.is_dynamic_degree],
    ids=lambda f: f.__name__,
)
def test_degree_check_errors(fn):
    with pytest.raises(TypeError) as info:
        fn("abc")
    assert str(info.value) == "argument 'expr': failed to convert into expression."
    assert str(info.value.__cause__) == "failed to convert into expression."
    with pytest.raises(qn.ModelingError, match="dimensionality"):
        fn(M.x)


# ---- docstrings and deep trees -------------------------------------------

@pytest.mark.parametrize(
    "fn",
    [qn.extract_nodes, qn.extract_variables, qn.replace, qn.is_same, qn.is_dynamic_degree],
    ids=lambda f: f.__name__,
)
def test_docstring_examples(fn):
    run_docstring_examples(fn)


@pytest.mark.parametrize(
    "query",
    [lambda e: qn.replace(e, identity), lambda e: qn.extract_nodes(e, qn.Placeholder),
     lambda e: qn.extract_variables(e), lambda e: qn.is_same(e, qn.abs(e)),
     lambda e: qn.is_linear(e * M.y)],
    ids=["replace", "extract_nodes", "extract_variables", "is_same", "is_linear"],
)
def test_deep_trees_end_in_a_result_or_recursion_error(query):
    e = M.a
    for _ in range(200_000):
        e = qn.abs(e)
    try:
        query(e)
    except RecursionError:
        pass
