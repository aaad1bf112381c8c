"""Decision-variable classes and DummyIndexedVar: construction, indexing,
slicing, operators, printing and copy independence."""

import inspect
from types import SimpleNamespace

import pytest

import quennic as qn
from helpers import run_docstring_examples, unknown_keyword_message

BINARY = qn.BinaryVar
BOUNDED = [qn.IntegerVar, qn.ContinuousVar, qn.SemiIntegerVar, qn.SemiContinuousVar]
ALL = [BINARY, *BOUNDED]
NOUN = {
    qn.IntegerVar: "an integer",
    qn.ContinuousVar: "a continuous",
    qn.SemiIntegerVar: "a semi-integer",
    qn.SemiContinuousVar: "a semi-continuous",
}
CLASS_IDS = [c.__name__ for c in ALL]


def var(cls, name, **kw):
    """A variable of any class; bounded classes get the bounds 0 and 1."""
    if cls is not BINARY:
        kw.setdefault("lower_bound", 0)
        kw.setdefault("upper_bound", 1)
    return cls(name, **kw)


def dim_error(cls, name, n):
    return (
        f"the dimensionality of the {cls.__name__} {{ name: {name} }} "
        f"must be zero, but is actually {n}"
    )


CONVERT = "failed to convert into expression."


@pytest.fixture
def m():
    """A small model: scalars x (binary), y and n (integer), arrays x1 of
    shape [3] and x2 of shape [N, M], placeholders and elements."""
    N, M = qn.Placeholder("N"), qn.Placeholder("M")
    return SimpleNamespace(
        N=N,
        M=M,
        P1=qn.Placeholder("P1", ndim=1),
        P2=qn.Placeholder("P2", ndim=2),
        i=qn.Element("i", belong_to=N),
        j=qn.Element("j", belong_to=M),
        x=qn.BinaryVar("x"),
        y=qn.IntegerVar("y", lower_bound=0, upper_bound=3),
        n=qn.IntegerVar("n", lower_bound=0, upper_bound=3),
        x1=qn.BinaryVar("x1", shape=[3]),
        x2=qn.BinaryVar("x2", shape=[N, M]),
    )


# ---- class frame ----------------------------------------------------------

SUMMARY = {
    qn.BinaryVar: "A class for creating a binary variable",
    qn.IntegerVar: "A class for creating an integer variable",
    qn.ContinuousVar: "A class for creating a continuous variable",
    qn.SemiIntegerVar: "A class for creating a semi-integer variable",
    qn.SemiContinuousVar: "A class for creating a semi-continuous variable",
}


@pytest.mark.parametrize("cls", ALL, ids=CLASS_IDS)
def test_class_frame(cls):
    assert cls.__module__ == "quennic"
    assert cls.__doc__.splitlines()[0] == SUMMARY[cls]
    sig = "(name, *, shape=None, latex=None, description=None)"
    if cls is not BINARY:
        sig = "(name, *, shape=None, lower_bound, upper_bound, latex=None, description=None)"
    assert str(inspect.signature(cls)) == sig
    assert str(inspect.signature(cls.set_latex)) == "(self, /, latex=None)"
    assert str(inspect.signature(cls._repr_latex_)) == "(self, /)"
    with pytest.raises(TypeError):

        class Sub(cls):
            pass


@pytest.mark.parametrize(
    "obj",
    [*ALL, qn.DummyIndexedVar.sum, qn.DummyIndexedVar.prod],
    ids=lambda o: o.__qualname__,
)
def test_docstring_examples(obj):
    run_docstring_examples(obj)


@pytest.mark.parametrize("cls", ALL, ids=CLASS_IDS)
@pytest.mark.parametrize("shape", [None, [3]], ids=["scalar", "array"])
def test_refused_python_protocols(cls, shape):
    v = var(cls, "v", shape=shape)
    msg = (f"Converting {cls.__name__} to boolean is unsupported to avoid ambiguity and "
           "unexpected behavior.")
    for truth in (bool, lambda o: not o, lambda o: o and 1, lambda o: o or 1):
        with pytest.raises(TypeError, match=f"^{msg}$"):
            truth(v)
    for op in (hash, len, iter, list, lambda o: 1 in o, lambda o: o % 2, lambda o: 2 % o,
               lambda o: o // 2, lambda o: +o, abs, lambda o: ~o, lambda o: {o}):
        with pytest.raises(TypeError):
            op(v)
    with pytest.raises(AttributeError):
        v.name = "w"
    with pytest.raises(AttributeError):
        v.other = 1


def test_membership_compares_into_a_condition(m):
    with pytest.raises(TypeError, match="^Converting EqualOp to boolean"):
        m.x in [1, 2]
    assert m.x in [m.x]  # identity comes first


# ---- construction -----------------------------------------------------------


@pytest.mark.parametrize("shape", [None, (), []], ids=["None", "tuple", "list"])
def test_scalar_shapes(shape):
    z = qn.BinaryVar("z", shape=shape)
    assert (z.name, z.ndim, z.shape, z.description) == ("z", 0, (), "")
    assert repr(z) == "BinaryVar(name='z', shape=[])"
    with pytest.raises(AttributeError):
        z.lower_bound


def test_array_shape_and_attributes(m):
    x = qn.BinaryVar("x", shape=[2, m.N], latex=r"\chi", description="cells")
    assert x.ndim == 2
    assert [type(s).__name__ for s in x.shape] == ["NumberLit", "Placeholder"]
    assert x.shape[0].value == 2
    assert x.description == "cells"
    assert repr(x) == (
        "BinaryVar(name='x', shape=[NumberLit(value=2), Placeholder(name='N', ndim=0)], "
        "latex='\\chi', description='cells')"
    )
    assert qn.BinaryVar("r", shape=range(2, 4)).ndim == 2
    # Each read builds new objects: changing one leaves the variable alone.
    assert x.shape is not x.shape
    x.shape[1].set_latex("K")
    assert x.shape[1]._repr_latex_() == r"$$\displaystyle N$$"


@pytest.mark.parametrize("cls", BOUNDED, ids=CLASS_IDS[1:])
def test_bounded_constructor(cls, m):
    z = cls("z", lower_bound=-1, upper_bound=1.5)
    assert (type(z.lower_bound).__name__, z.lower_bound.value) == ("NumberLit", -1)
    assert z.upper_bound.value == 1.5
    assert repr(z) == (
        f"{cls.__name__}(name='z', shape=[], lower_bound=NumberLit(value=-1), "
        "upper_bound=NumberLit(value=1.5))"
    )
    # Array bounds of the variable's dimensionality come back as their class.
    a = cls("a", shape=[m.N], lower_bound=m.P1, upper_bound=m.P2[m.i])
    assert type(a.lower_bound) is qn.Placeholder
    assert type(a.upper_bound) is qn.Subscript
    assert str(a.upper_bound) == "P2[i]"


@pytest.mark.parametrize(
    "bound, cls_name",
    [
        pytest.param(lambda m: m.N, "Placeholder", id="scalar placeholder"),
        pytest.param(lambda m: m.N + 1, "AddOp", id="expression"),
        pytest.param(lambda m: m.y, "IntegerVar", id="scalar decision variable"),
        pytest.param(lambda m: m.x1[0], "Subscript", id="scalar subscript of a variable"),
        pytest.param(lambda m: m.P1[m.i], "Subscript", id="scalar subscript"),
    ],
)
def test_expression_bounds_pass_any_dimensionality(m, bound, cls_name):
    v = qn.IntegerVar("v", shape=[m.N, m.M], lower_bound=bound(m), upper_bound=bound(m))
    assert type(v.lower_bound).__name__ == cls_name


BOUND_REFUSED = "the input object is not used as the bound of a decision variable"


@pytest.mark.parametrize(
    "bound",
    [
        pytest.param(lambda m: None, id="None"),
        pytest.param(lambda m: "a", id="str"),
        pytest.param(lambda m: m.x1, id="array decision variable"),
        pytest.param(lambda m: m.x2[0], id="array subscript of a variable"),
        pytest.param(lambda m: m.x1[:], id="dummy-indexed variable"),
        pytest.param(lambda m: m.x == 1, id="condition"),
        pytest.param(lambda m: [0, 1], id="list"),
    ],
)
def test_refused_bounds(m, bound):
    with pytest.raises(qn.ModelingError, match=f"^{BOUND_REFUSED}$"):
        qn.IntegerVar("v", shape=[3], lower_bound=0, upper_bound=bound(m))


@pytest.mark.parametrize("cls", BOUNDED, ids=CLASS_IDS[1:])
@pytest.mark.parametrize(
    "shape, lower, upper, which, b, n",
    [
        pytest.param([], "P1", 0, "lower", 1, 0, id="lower 1 on scalar"),
        pytest.param(["N"], 0, "P2", "upper", 2, 1, id="upper 2 on 1-d"),
        pytest.param(["N"], "P2", "P2", "lower", 2, 1, id="both wrong: lower first"),
        pytest.param(["N", "M"], "P2i", 0, "lower", 1, 2, id="subscript 1 on 2-d"),
    ],
)
def test_bound_dimension_checks(m, cls, shape, lower, upper, which, b, n):
    objs = {"P1": m.P1, "P2": m.P2, "P2i": m.P2[m.i], "N": m.N, "M": m.M}

    def arg(v):
        return objs[v] if isinstance(v, str) else v

    msg = (
        f"the number of dimensions of a {which} bound (= {b}) must be equal to zero "
        f"or the number of {NOUN[cls]} variable (= {n})"
    )
    with pytest.raises(qn.ModelingError) as e:
        cls("v", shape=[arg(s) for s in shape], lower_bound=arg(lower), upper_bound=arg(upper))
    assert str(e.value) == msg


@pytest.mark.parametrize(
    "call, exc, message",
    [
        pytest.param(lambda m: qn.BinaryVar("x", lower_bound=0), TypeError,
                     unknown_keyword_message("BinaryVar", "lower_bound"),
                     id="binary takes no bounds"),
        pytest.param(lambda m: qn.IntegerVar("x"), TypeError,
                     "IntegerVar() missing 2 required keyword-only arguments: "
                     "'lower_bound' and 'upper_bound'", id="bounds missing"),
        pytest.param(lambda m: qn.IntegerVar(1, upper_bound=1), TypeError,
                     "IntegerVar() missing 1 required keyword-only argument: 'lower_bound'",
                     id="missing bound before conversion"),
        pytest.param(lambda m: qn.ContinuousVar("x", [2], lower_bound=0, upper_bound=1),
                     TypeError, None, id="second positional"),
        pytest.param(lambda m: qn.BinaryVar(), TypeError, None, id="no name"),
        pytest.param(lambda m: qn.BinaryVar(1), TypeError, "argument 'name': ", id="name int"),
        pytest.param(lambda m: qn.BinaryVar("x", shape="ab"), TypeError, "argument 'shape': ",
                     id="shape str"),
        pytest.param(lambda m: qn.BinaryVar("x", shape=3), TypeError, "argument 'shape': ",
                     id="shape int"),
        pytest.param(lambda m: qn.BinaryVar("x", shape=[2, None]), TypeError,
                     f"argument 'shape': {CONVERT}", id="shape item None"),
        pytest.param(lambda m: qn.BinaryVar("x", shape=[m.P1]), TypeError,
                     f"argument 'shape': {CONVERT}", id="shape item array"),
        pytest.param(lambda m: qn.BinaryVar("x", shape=[m.x1[:]]), qn.ModelingError,
                     "dummy indexed BinaryVar with name 'x1' must be called the `sum` or "
                     "`prod` method to be converted into an expression.",
                     id="shape item dummy-indexed"),
        pytest.param(lambda m: qn.BinaryVar("x", latex=1), TypeError, "argument 'latex': ",
                     id="latex int"),
        pytest.param(lambda m: qn.BinaryVar("x", description=b"d"), TypeError,
                     "argument 'description': ", id="description bytes"),
        pytest.param(lambda m: qn.IntegerVar("x", shape=[2], lower_bound=m.P2, upper_bound=1,
                                             latex=5), TypeError, "argument 'latex': ",
                     id="conversion before dimension check"),
        pytest.param(lambda m: qn.IntegerVar("x", shape=[None], lower_bound=None,
                                             upper_bound=1), TypeError, "argument 'shape': ",
                     id="shape before bound"),
    ],
)
def test_constructor_refusals(m, call, exc, message):
    with pytest.raises(exc) as e:
        call(m)
    if message is not None:
        assert str(e.value).startswith(message)
    if message and message.startswith("argument"):
        assert isinstance(e.value.__cause__, TypeError)


# ---- indexing ---------------------------------------------------------------

X124 = "BinaryVar(name='x', shape=[NumberLit(value=124)])"
I124 = (
    "IntegerVar(name='x', shape=[NumberLit(value=124)], lower_bound=NumberLit(value=0), "
    "upper_bound=NumberLit(value=2))"
)


@pytest.mark.parametrize("index", [123, (123,), [123]], ids=["int", "tuple", "list"])
def test_entry_of_one_dimensional_variable(index):
    b = qn.BinaryVar("x", shape=[124])
    s = b[index]
    assert type(s) is qn.Subscript and s.ndim == 0
    assert repr(s) == X124 + "[NumberLit(value=123)]"
    i = qn.IntegerVar("x", shape=[124], lower_bound=0, upper_bound=2)
    assert repr(i[index]) == I124 + "[NumberLit(value=123)]"


@pytest.mark.parametrize(
    "index, text, ndim",
    [
        pytest.param(lambda m: 0, "x2[0]", 1, id="one of two"),
        pytest.param(lambda m: (0, 1), "x2[0, 1]", 0, id="both"),
        pytest.param(lambda m: (m.i, m.j + 1), "x2[i, j + 1]", 0, id="elements"),
        pytest.param(lambda m: (-1, 2.5), "x2[-1, 2.5]", 0, id="values unchecked"),
        pytest.param(lambda m: m.N, "x2[N]", 1, id="placeholder"),
    ],
)
def test_subscripts(m, index, text, ndim):
    s = m.x2[index(m)]
    assert (type(s), str(s), s.ndim) == (qn.Subscript, text, ndim)


@pytest.mark.parametrize(
    "var_, index, exc, message",
    [
        pytest.param("x1", lambda m: (), qn.ModelingError, "the number of subscripts is zero",
                     id="()"),
        pytest.param("x1", lambda m: [], qn.ModelingError, "the number of subscripts is zero",
                     id="[]"),
        pytest.param("x2", lambda m: (0, 1, 2), qn.ModelingError,
                     "the number of subscripts (= 3) is greater than the dimensionality of the "
                     "variable `x2` (= 2)", id="too many"),
        pytest.param("x", lambda m: 0, qn.ModelingError,
                     "the scalar `BinaryVar { name: x }` is not subscriptable", id="scalar"),
        pytest.param("x", lambda m: (), qn.ModelingError,
                     "the scalar `BinaryVar { name: x }` is not subscriptable",
                     id="scalar before empty"),
        pytest.param("x2", lambda m: m.y, qn.ModelingError,
                     "a subscript contains a decision variable", id="variable alone"),
        pytest.param("x2", lambda m: (0, m.y + 1), qn.ModelingError,
                     "a subscript contains a decision variable", id="variable in tuple"),
        pytest.param("x2", lambda m: "a", IndexError, "Invalid index: 'a'", id="str"),
        pytest.param("x2", lambda m: [0, [1]], IndexError, "Invalid index: [0, [1]]",
                     id="nested list"),
        pytest.param("x2", lambda m: None, IndexError, "Invalid index: None", id="None"),
        pytest.param("x2", lambda m: ..., IndexError, "Invalid index: Ellipsis", id="Ellipsis"),
        pytest.param("x2", lambda m: m.P1, IndexError,
                     "Invalid index: Placeholder(name='P1', ndim=1)", id="array placeholder"),
    ],
)
def test_subscript_refusals(m, var_, index, exc, message):
    with pytest.raises(exc) as e:
        getattr(m, var_)[index(m)]
    assert e.value.args[0] == message


def test_dummy_indexed_var_as_index_is_invalid(m):
    d = m.x1[:]
    with pytest.raises(IndexError) as e:
        m.x2[d]
    assert e.value.args[0] == f"Invalid index: {d!r}"


# The dummy elements as printed by repr: name, range, LaTeX and description.
def dummy(p, start, stop, var_="x2"):
    return (
        f"Element(name='__dummy_{var_}_{p}', belong_to=({start}, {stop}), "
        f"latex='\\ast_{{{p}}}', description='dummy index at {p} for {var_}')"
    )


N_REPR = "Placeholder(name='N', ndim=0)"
M_REPR = "Placeholder(name='M', ndim=0)"
ZERO = "NumberLit(value=0)"


@pytest.mark.parametrize(
    "index, text",
    [
        pytest.param(lambda m: (slice(None), m.j),
                     "sum(__dummy_x2_0 in [0..N), x2[__dummy_x2_0, j])", id="[:, j]"),
        pytest.param(lambda m: (m.i, slice(None)),
                     "sum(__dummy_x2_1 in [0..M), x2[i, __dummy_x2_1])",
                     id="[i, :] position counts expressions"),
        pytest.param(lambda m: (slice(1, None), slice(None, m.M - 1)),
                     "sum(__dummy_x2_0 in [1..N), sum(__dummy_x2_1 in [0..M - 1), "
                     "x2[__dummy_x2_0, __dummy_x2_1]))", id="[1:, :M-1] first outermost"),
        pytest.param(lambda m: (slice(-1, None), 0),
                     "sum(__dummy_x2_0 in [-1..N), x2[__dummy_x2_0, 0])", id="negative start kept"),
        pytest.param(lambda m: [slice(m.i, m.N), 1],
                     "sum(__dummy_x2_0 in [i..N), x2[__dummy_x2_0, 1])", id="list index"),
    ],
)
def test_slices_sum(m, index, text):
    d = m.x2[index(m)]
    assert type(d) is qn.DummyIndexedVar
    s = d.sum()
    assert type(s) is qn.SumOp and str(s) == text
    p = d.prod()
    assert type(p) is qn.ProdOp and str(p) == text.replace("sum(", "prod(")
    # Each call builds a new object from an unchanged record.
    assert d.sum() is not s and str(d.sum()) == text


def test_dummy_element_record(m):
    s = m.x2[:, m.j].sum()
    assert repr(s) == (
        f"sum({dummy(0, ZERO, N_REPR)}, "
        f"BinaryVar(name='x2', shape=[{N_REPR}, {M_REPR}])[{dummy(0, ZERO, N_REPR)}, "
        f"Element(name='j', belong_to=({ZERO}, {M_REPR}))])"
    )
    # Up to the element's description and LaTeX it is the plain sum over an
    # element of that name.
    i = qn.Element("__dummy_x2_0", belong_to=m.N)
    assert str(qn.sum(i, m.x2[i, m.j])) == str(s)


@pytest.mark.parametrize(
    "var_, index, exc, message, at",
    [
        pytest.param("x2", slice(None, None, 2), qn.ModelingError,
                     "The 0-th subscript of the BinaryVar named 'x2' uses a slice with a step "
                     "`2`. However, the slice with a step is not supported.", "[]",
                     id="[::2]"),
        pytest.param("x2", (0, slice(0, 3, 1)), qn.ModelingError,
                     "The 1-th subscript of the BinaryVar named 'x2' uses a slice with a step "
                     "`1`. However, the slice with a step is not supported.", "[]",
                     id="[0, 0:3:1]"),
        pytest.param("x2", (slice(None, None, 2), slice("a", None)), qn.ModelingError,
                     "The 0-th subscript of the BinaryVar named 'x2' uses a slice with a step "
                     "`2`. However, the slice with a step is not supported.", "[]",
                     id="first slice reports first"),
        pytest.param("x2", slice("a", None), TypeError, CONVERT, "[]", id="start str"),
        pytest.param("x2", slice(0, None, "a"), TypeError, CONVERT, "[]", id="step str"),
        pytest.param("x2", slice(2, 2), ValueError,
                     "`Range.start` (= 2) is equal to `Range.end` (= 2)", "[]", id="[2:2]"),
        pytest.param("x2", slice("y", None), qn.ModelingError,
                     "the lower bound contains a decision variable", "[]", id="variable start"),
        pytest.param("x2", (slice(None), "y"), qn.ModelingError,
                     "a subscript contains a decision variable", "[]", id="[:, y]"),
        # A stop-less slice past the last axis has no length to take.
        pytest.param("x", slice(None), qn.ModelingError,
                     "the scalar `BinaryVar { name: x }` is not subscriptable", "[]",
                     id="scalar [:]"),
        pytest.param("x", slice(None, None, 2), qn.ModelingError,
                     "the scalar `BinaryVar { name: x }` is not subscriptable", "[]",
                     id="scalar [::2] stop before step"),
        pytest.param("x1", (0, slice(None)), qn.ModelingError,
                     "the number of subscripts (= 2) is greater than the dimensionality of the "
                     "variable `x1` (= 1)", "[]", id="[0, :] past the axes"),
        pytest.param("x2", (0, slice(None), slice(None)), qn.ModelingError,
                     "the number of subscripts (= 3) is greater than the dimensionality of the "
                     "variable `x2` (= 2)", "[]", id="[0, :, :]"),
        # Refusals that wait for sum() and prod().
        pytest.param("x2", slice(None), qn.ModelingError,
                     "the dimensionality of the subscripted variable `x2[__dummy_x2_0]` must be "
                     "zero, but actually 1", "sum", id="too few entries"),
        pytest.param("x2", (slice(None), slice(None), slice(0, 3)), qn.ModelingError,
                     "the number of subscripts (= 3) is greater than the dimensionality of the "
                     "variable `x2` (= 2)", "sum", id="too many entries"),
        pytest.param("x", slice(0, 3), qn.ModelingError,
                     "the scalar `BinaryVar { name: x }` is not subscriptable", "sum",
                     id="scalar [0:3]"),
    ],
)
def test_slice_refusals(m, var_, index, exc, message, at):
    def resolve(o):
        if isinstance(o, tuple):
            return tuple(resolve(v) for v in o)
        if isinstance(o, slice):
            return slice(resolve(o.start), resolve(o.stop), resolve(o.step))
        return m.y if o == "y" else o

    v = getattr(m, var_)
    index = resolve(index)
    if at == "[]":
        with pytest.raises(exc) as e:
            v[index]
    else:
        d = v[index]
        for method in (d.sum, d.prod):
            with pytest.raises(exc) as e:
                method()
    assert e.value.args[0] == message


def test_dummy_indexed_var_class(m):
    cls = qn.DummyIndexedVar
    assert cls.__module__ == "quennic"
    assert cls.__doc__.splitlines()[0] == (
        "A class for representing a subscripted variable with dummy indices"
    )
    with pytest.raises(TypeError, match="^No constructor defined for DummyIndexedVar$"):
        cls()
    for name, first in [
        ("sum", "Take a sum of the decision variable over the elements for which the slice "
                "is given and return a SumOp object."),
        ("prod", "Take a prod of the decision variable over the elements for which the slice "
                 "is given and return a `ProdOp` object."),
    ]:
        method = getattr(cls, name)
        assert str(inspect.signature(method)) == "(self, /)"
        assert method.__doc__.splitlines()[0] == first
    d = m.x1[:]
    assert hash(d) == hash(d) and d == d and d != m.x1[:]
    msg = ("dummy indexed BinaryVar with name 'x1' must be called the `sum` or `prod` method "
           "to be converted into an expression.")
    for use in (lambda: m.N + d, lambda: m.x * d, lambda: m.y <= d, lambda: qn.sum(m.i, d)):
        with pytest.raises(qn.ModelingError) as e:
            use()
        assert e.value.args[0] == msg
    with pytest.raises(TypeError, match="unsupported operand"):
        d + 1


@pytest.mark.parametrize("cls", ALL, ids=CLASS_IDS)
def test_kind_word_in_index_messages(cls):
    v = var(cls, "v", shape=[2])
    word = cls.__name__
    with pytest.raises(qn.ModelingError, match=f"^The 0-th subscript of the {word} named 'v'"):
        v[::2]
    with pytest.raises(qn.ModelingError, match=f"^dummy indexed {word} with name 'v' must"):
        qn.Placeholder("N") + v[:]
    with pytest.raises(qn.ModelingError, match=f"^the scalar `{word} {{ name: s }}` is not"):
        var(cls, "s")[0]


# ---- negation and common methods ---------------------------------------------


def test_negation(m):
    neg = -m.x
    assert type(neg) is qn.MulOp
    assert [repr(t) for t in neg.terms] == ["NumberLit(value=-1)", "BinaryVar(name='x', shape=[])"]
    assert repr(m.x) == "BinaryVar(name='x', shape=[])"
    with pytest.raises(qn.ModelingError) as e:
        -m.x2
    assert e.value.args[0] == dim_error(qn.BinaryVar, "x2", 2)


def test_set_latex_and_repr_latex(katex):
    v = qn.IntegerVar("v", lower_bound=0, upper_bound=1, description="d")
    assert v._repr_latex_() == r"$$\displaystyle v$$"
    v.set_latex(r"\nu_{1}")
    assert v._repr_latex_() == r"$$\displaystyle \nu_{1}$$"
    assert str(v) == "v"
    assert repr(v).endswith(r", latex='\nu_{1}', description='d')")
    for latex in (r"$$\displaystyle v$$", r"$$\displaystyle \nu_{1}$$"):
        katex.check(latex)
    with pytest.raises(TypeError, match="latex"):
        v.set_latex(1)
    with pytest.raises(TypeError):
        v.set_latex("a", "b")
    assert v._repr_latex_() == r"$$\displaystyle \nu_{1}$$"
    v.set_latex("")
    assert v._repr_latex_() == r"$$\displaystyle $$"
    v.set_latex()
    assert v._repr_latex_() == r"$$\displaystyle v$$"
    v.set_latex("w")
    v.set_latex(latex=None)
    assert v._repr_latex_() == r"$$\displaystyle v$$"


def test_operands_are_copies(m, katex):
    """set_latex on a variable after it became part of something else changes
    nothing there; what is built later carries the new LaTeX."""
    x, x1, x2 = m.x, m.x1, m.x2
    before = {
        "sum": x + 1,
        "neg": -x,
        "cmp": x <= 1,
        "self": x + 0,
        "entry": x1[0],
        "dummy": x2[:, :],
    }
    x.set_latex("X")
    x1.set_latex("Y")
    x2.set_latex("Z")
    assert before["sum"]._repr_latex_() == r"$$\displaystyle x + 1$$"
    assert before["neg"]._repr_latex_() == r"$$\displaystyle - x$$"
    assert before["cmp"]._repr_latex_() == r"$$\displaystyle x \leq 1$$"
    assert before["self"] is not x and before["self"]._repr_latex_() == r"$$\displaystyle x$$"
    assert "Y" not in repr(before["entry"])
    assert "Z" not in repr(before["dummy"].sum())
    assert (x + 1)._repr_latex_() == r"$$\displaystyle X + 1$$"
    # ... and changing the copy leaves the variable alone.
    before["self"].set_latex("W")
    assert x._repr_latex_() == r"$$\displaystyle X$$"
    for latex in (r"$$\displaystyle x + 1$$", r"$$\displaystyle - x$$",
                  r"$$\displaystyle x \leq 1$$", r"$$\displaystyle X + 1$$"):
        katex.check(latex)


# ---- operators ------------------------------------------------------------------

OPERATIONS = [
    # (id, operation, result class, text)
    ("x + y", lambda x, y, N: x + y, "AddOp", "x + y"),
    ("y + x", lambda x, y, N: y + x, "AddOp", "y + x"),
    ("x + 1", lambda x, y, N: x + 1, "AddOp", "x + 1"),
    ("1 + x", lambda x, y, N: 1 + x, "AddOp", "x + 1"),
    ("x + 0", lambda x, y, N: x + 0, "BinaryVar", "x"),
    ("0 + x", lambda x, y, N: 0 + x, "BinaryVar", "x"),
    ("x - 1", lambda x, y, N: x - 1, "AddOp", "x - 1"),
    ("1 - x", lambda x, y, N: 1 - x, "AddOp", "- x + 1"),
    ("x - 0", lambda x, y, N: x - 0, "BinaryVar", "x"),
    ("0 - x", lambda x, y, N: 0 - x, "MulOp", "- x"),
    ("x - y", lambda x, y, N: x - y, "AddOp", "x - y"),
    ("x * y", lambda x, y, N: x * y, "MulOp", "x * y"),
    ("x * 2", lambda x, y, N: x * 2, "MulOp", "2 * x"),
    ("2 * x", lambda x, y, N: 2 * x, "MulOp", "2 * x"),
    ("x * 1", lambda x, y, N: x * 1, "BinaryVar", "x"),
    ("0 * x", lambda x, y, N: 0 * x, "NumberLit", "0"),
    ("x * N", lambda x, y, N: x * N, "MulOp", "x * N"),
    ("x / 2", lambda x, y, N: x / 2, "MulOp", "x * 2 ** -1"),
    ("x / N", lambda x, y, N: x / N, "MulOp", "x * N ** -1"),
    ("x / (N + 1)", lambda x, y, N: x / (N + 1), "MulOp", "x * (N + 1) ** -1"),
    ("x ** 2", lambda x, y, N: x ** 2, "PowOp", "x ** 2"),
    ("x ** 0.5", lambda x, y, N: x ** 0.5, "PowOp", "x ** 0.5"),
    ("x ** 1", lambda x, y, N: x ** 1, "PowOp", "x ** 1"),
    ("pow(x, 2, None)", lambda x, y, N: pow(x, 2, None), "PowOp", "x ** 2"),
    ("x < 1", lambda x, y, N: x < 1, "LessThanOp", "x < 1"),
    ("x <= N", lambda x, y, N: x <= N, "LessThanEqualOp", "x <= N"),
    ("x == y", lambda x, y, N: x == y, "EqualOp", "x == y"),
    ("x == x", lambda x, y, N: x == x, "EqualOp", "x == x"),
    ("x != 1", lambda x, y, N: x != 1, "NotEqualOp", "x != 1"),
    ("x > y", lambda x, y, N: x > y, "GreaterThanOp", "x > y"),
    ("x >= 1.5", lambda x, y, N: x >= 1.5, "GreaterThanEqualOp", "x >= 1.5"),
    ("1 < x", lambda x, y, N: 1 < x, "GreaterThanOp", "x > 1"),
    ("1 == x", lambda x, y, N: 1 == x, "EqualOp", "x == 1"),
    ("2 >= x", lambda x, y, N: 2 >= x, "LessThanEqualOp", "x <= 2"),
    ("N >= x", lambda x, y, N: N >= x, "GreaterThanEqualOp", "N >= x"),
]


@pytest.mark.parametrize("op, cls_name, text", [o[1:] for o in OPERATIONS],
                         ids=[o[0] for o in OPERATIONS])
def test_operators(m, op, cls_name, text):
    x = m.x
    before = repr(x)
    r = op(x, m.y, m.N)
    assert type(r).__name__ == cls_name
    assert str(r) == text
    assert r is not x and repr(x) == before


def test_operator_operand_structure(m):
    assert [repr(t) for t in (m.x / 2).terms] == [
        "BinaryVar(name='x', shape=[])",
        "NumberLit(value=2) ** NumberLit(value=-1)",
    ]
    c = 1 < m.x
    assert (repr(c.left), repr(c.right)) == ("BinaryVar(name='x', shape=[])", "NumberLit(value=1)")
    x = m.x
    x += 1
    assert type(x) is qn.AddOp and repr(m.x) == "BinaryVar(name='x', shape=[])"
    assert (m.x + m.y) is not (m.x + m.y)


ZERO_DIV = (ZeroDivisionError, "division by zero")
EXPONENT = (qn.ModelingError, "the exponent contains a decision variable")
POSITIVE = (qn.ModelingError, "a decision variable can be raised to only a positive power")
MODULO = (qn.ModelingError, "the modulo op contains a decision variable")
TYPE = (TypeError, CONVERT)
X1_DIM = (qn.ModelingError, dim_error(qn.BinaryVar, "x1", 1))
DUMMY = (qn.ModelingError, "dummy indexed BinaryVar with name 'x1' must be called the `sum` or "
         "`prod` method to be converted into an expression.")

FAILURES = [
    # + - * in both orders: self first forward, other first reflected
    ("x1 + 1", lambda m: m.x1 + 1, X1_DIM),
    ("1 + x1", lambda m: 1 + m.x1, X1_DIM),
    ("1 - x1", lambda m: 1 - m.x1, X1_DIM),
    ("x1 * 2", lambda m: m.x1 * 2, X1_DIM),
    ("y + x1", lambda m: m.y + m.x1, TYPE),
    ("x1 + 'a'", lambda m: m.x1 + "a", X1_DIM),
    ("'a' + x1", lambda m: "a" + m.x1, TYPE),
    ("x + None", lambda m: m.x + None, TYPE),
    ("None + x", lambda m: None + m.x, TYPE),
    ("x * 'a'", lambda m: m.x * "a", TYPE),
    ("x - [1]", lambda m: m.x - [1], TYPE),
    ("x + condition", lambda m: m.x + (m.y == 1), TYPE),
    ("x + x1[:]", lambda m: m.x + m.x1[:], DUMMY),
    # division
    ("x / 0", lambda m: m.x / 0, ZERO_DIV),
    ("x / 0.0", lambda m: m.x / 0.0, ZERO_DIV),
    ("x / -0.0", lambda m: m.x / -0.0, ZERO_DIV),
    ("x / False", lambda m: m.x / False, ZERO_DIV),
    ("x / y", lambda m: m.x / m.y, (qn.ModelingError,
        'Cannot divide a BinaryVar named "x" by a decision variable or an expression containing '
        "a decision variable (right = y).")),
    ("x / (y + 1)", lambda m: m.x / (m.y + 1), (qn.ModelingError,
        'Cannot divide a BinaryVar named "x" by a decision variable or an expression containing '
        "a decision variable (right = y + 1).")),
    ("x / x1[0]", lambda m: m.x / m.x1[0], (qn.ModelingError,
        'Cannot divide a BinaryVar named "x" by a decision variable or an expression containing '
        "a decision variable (right = x1[0]).")),
    ("x1 / y", lambda m: m.x1 / m.y, X1_DIM),
    ("x1 / 0", lambda m: m.x1 / 0, X1_DIM),
    ("x1 / 'a'", lambda m: m.x1 / "a", TYPE),
    ("2 / x", lambda m: 2 / m.x, (qn.ModelingError,
        'Cannot use a BinaryVar named "x" as a divisor (dividend = 2).')),
    ("2 / x1", lambda m: 2 / m.x1, (qn.ModelingError,
        'Cannot use a BinaryVar named "x1" as a divisor (dividend = 2).')),
    ("2.5 / n", lambda m: 2.5 / m.n, (qn.ModelingError,
        'Cannot use a IntegerVar named "n" as a divisor (dividend = 2.5).')),
    ("'a' / x", lambda m: "a" / m.x, TYPE),
    ("x / x1", lambda m: m.x / m.x1, TYPE),
    # power
    ("x ** 0", lambda m: m.x ** 0, POSITIVE),
    ("x ** -1", lambda m: m.x ** -1, POSITIVE),
    ("x ** 0.0", lambda m: m.x ** 0.0, POSITIVE),
    ("x ** -0.0", lambda m: m.x ** -0.0, POSITIVE),
    ("x ** -0.5", lambda m: m.x ** -0.5, POSITIVE),
    ("x ** N", lambda m: m.x ** m.N, POSITIVE),
    ("x ** y", lambda m: m.x ** m.y, EXPONENT),
    ("x ** x", lambda m: m.x ** m.x, EXPONENT),
    ("2 ** x", lambda m: 2 ** m.x, EXPONENT),
    ("2.5 ** x", lambda m: 2.5 ** m.x, EXPONENT),
    ("pow(0, x)", lambda m: pow(0, m.x), EXPONENT),
    ("None ** x", lambda m: None ** m.x, TYPE),
    ("x ** None", lambda m: m.x ** None, TYPE),
    ("pow(x, 2, 5)", lambda m: pow(m.x, 2, 5), MODULO),
    ("pow(x, 2, 0)", lambda m: pow(m.x, 2, 0), MODULO),
    ("pow(x, -1, 5)", lambda m: pow(m.x, -1, 5), POSITIVE),
    ("pow(x, 2, 'a')", lambda m: pow(m.x, 2, "a"), TYPE),
    ("pow(x, y, 'a')", lambda m: pow(m.x, m.y, "a"), TYPE),
    ("pow(2, x, 'a')", lambda m: pow(2, m.x, "a"), TYPE),
    ("x1 ** 2", lambda m: m.x1 ** 2, X1_DIM),
    ("x1 ** None", lambda m: m.x1 ** None, X1_DIM),
    ("None ** x1", lambda m: None ** m.x1, TYPE),
    ("pow(2, x1, 'a')", lambda m: pow(2, m.x1, "a"), X1_DIM),
    ("x ** x1", lambda m: m.x ** m.x1, TYPE),
    # comparisons
    ("x1 == 1", lambda m: m.x1 == 1, X1_DIM),
    ("x1 < None", lambda m: m.x1 < None, X1_DIM),
    ("x == x1", lambda m: m.x == m.x1, TYPE),
    ("x == None", lambda m: m.x == None, TYPE),  # noqa: E711
    ("None == x", lambda m: None == m.x, TYPE),  # noqa: E711
    ("x != 'a'", lambda m: m.x != "a", TYPE),
    ("x == (y == 1)", lambda m: m.x == (m.y == 1), TYPE),
    ("x <= x1[:]", lambda m: m.x <= m.x1[:], DUMMY),
]


@pytest.mark.parametrize("op, expected", [f[1:] for f in FAILURES], ids=[f[0] for f in FAILURES])
def test_operator_failures(m, op, expected):
    exc, message = expected
    before = (repr(m.x), repr(m.x1))
    with pytest.raises(exc) as e:
        op(m)
    assert type(e.value) is exc and e.value.args[0] == message
    assert (repr(m.x), repr(m.x1)) == before


def test_pow_with_variable_modulo_is_not_handled(m):
    with pytest.raises(TypeError, match="unsupported operand type"):
        pow(2, 3, m.x)


@pytest.mark.parametrize("cls", ALL, ids=CLASS_IDS)
def test_kind_word_in_operator_messages(cls):
    v, a = var(cls, "v"), var(cls, "a", shape=[2, 2])
    word = cls.__name__
    cases = [
        (lambda: a + 1, dim_error(cls, "a", 2)),
        (lambda: -a, dim_error(cls, "a", 2)),
        (lambda: a ** 2, dim_error(cls, "a", 2)),
        (lambda: a < 1, dim_error(cls, "a", 2)),
        (lambda: a / 1, dim_error(cls, "a", 2)),
        (lambda: v / v, f'Cannot divide a {word} named "v" by a decision variable or an '
                        "expression containing a decision variable (right = v)."),
        (lambda: 1 / a, f'Cannot use a {word} named "a" as a divisor (dividend = 1).'),
    ]
    for op, message in cases:
        with pytest.raises(qn.ModelingError) as e:
            op()
        assert e.value.args[0] == message
    assert type(v + 0) is cls and type(v * 2).__name__ == "MulOp"
