"""The unary operator classes (AbsOp ... Log2Op) with their module functions,
the binary operator classes ModOp and PowOp, and the operator slots of all
eight."""

import builtins
import inspect
import math

import pytest

import quennic as qn

FAIL = "failed to convert into expression."
DV_POWER = "a decision variable can be raised to only a positive power"
DV_EXPONENT = "the exponent contains a decision variable"
DV_MOD = "the modulo op contains a decision variable"
DV_UNARY = "the operand of the unary op contains a decision variable"

A = "Placeholder(name='a', ndim=0)"
B = "Placeholder(name='b', ndim=0)"


@pytest.fixture
def a():
    return qn.Placeholder("a")


@pytest.fixture
def b():
    return qn.Placeholder("b")


@pytest.fixture
def c():
    return qn.Placeholder("c")


@pytest.fixture
def v():
    """A placeholder with one dimension: no expression."""
    return qn.Placeholder("v", ndim=1)


@pytest.fixture
def u(a):
    return qn.abs(a)


# One object of each of the eight classes, all over the placeholder a.
SAMPLES = {
    "AbsOp": lambda a: qn.abs(a),
    "CeilOp": lambda a: qn.ceil(a),
    "FloorOp": lambda a: qn.floor(a),
    "LnOp": lambda a: qn.ln(a),
    "Log10Op": lambda a: qn.log10(a),
    "Log2Op": lambda a: qn.log2(a),
    "ModOp": lambda a: a % 3,
    "PowOp": lambda a: a**2,
}


@pytest.fixture(params=list(SAMPLES), ids=list(SAMPLES))
def sample(request, a):
    obj = SAMPLES[request.param](a)
    assert type(obj).__name__ == request.param
    return obj


def is_literal(obj, value):
    return type(obj) is qn.NumberLit and type(obj.value) is type(value) and obj.value == value


# ---- the classes --------------------------------------------------------------

CLASS_DOCS = {
    "AbsOp": (
        "A class for representing the absolute value\n"
        "\n"
        "The `AbsOp` class is used to represent the absolute value.\n"
        "The number of dimensions of the operand is zero.\n"
        "\n"
        "Attributes\n"
        "-----------\n"
        "- `operand`: The operand.\n"
        "\n"
        "Note\n"
        "-----\n"
        "The `AbsOp` class does not have a constructor."
    ),
    "CeilOp": (
        "A class for representing the ceil operator\n"
        "\n"
        "The `CeilOp` class is used to represent the ceil operator.\n"
        "The number of dimensions of the operand is zero.\n"
        "\n"
        "Attributes\n"
        "-----------\n"
        "- `operand`: The operand.\n"
        "\n"
        "Note\n"
        "-----\n"
        "The `CeilOp` class does not have a constructor.\n"
    ),
    "FloorOp": (
        "A class for representing the floor operator\n"
        "\n"
        "The `FloorOp` class is used to represent the floor operator.\n"
        "The number of dimensions of the operand is zero.\n"
        "\n"
        "Attributes\n"
        "-----------\n"
        "- `operand`: The operand.\n"
        "\n"
        "Note\n"
        "-----\n"
        "The `FloorOp` class does not have a constructor."
    ),
    "LnOp": (
        "A class for representing the natural logarithm\n"
        "\n"
        "The `LnOp` class is used to represent the natural logarithm.\n"
        "The number of dimensions of the operand is zero.\n"
        "\n"
        "Attributes\n"
        "-----------\n"
        "`operand`: The operand.\n"
        "\n"
        "Note\n"
        "-----\n"
        "The `LnOp` class does not have a constructor.\n"
    ),
    "Log10Op": (
        "A class for representing the base 10 logarithm\n"
        "\n"
        "The `Log10Op` class is used to represent the base 10 logarithm.\n"
        "The number of dimensions of the operand is zero.\n"
        "\n"
        "Attributes\n"
        "-----------\n"
        "- `operand`: The operand.\n"
        "\n"
        "Note\n"
        "-----\n"
        "The `Log10Op` class does not have a constructor."
    ),
    "Log2Op": (
        "A class for representing the base 2 logarithm\n"
        "\n"
        "The `Log2Op` class is used to represent the base 2 logarithm.\n"
        "The number of dimensions of the operand is zero.\n"
        "\n"
        "Attributes\n"
        "-----------\n"
        "`operand`: The operand.\n"
        "\n"
        "Note\n"
        "-----\n"
        "The `Log2Op` class does not have a constructor."
    ),
    "ModOp": (
        "A class for representing modulo\n"
        "\n"
        "The `ModOp` class is used to represent modulo (or remainder) (`%`).\n"
        "The number of dimensions of each operand is zero.\n"
        "\n"
        "Attributes\n"
        "-----------\n"
        "- `left`: The left-hand operand.\n"
        "- `right`: The right-hand operand.\n"
        "\n"
        "Note\n"
        "-----\n"
        "The `ModOp` class does not have a constructor."
    ),
    "PowOp": (
        "A class for representing the power operator\n"
        "\n"
        "The PowOp class is used to represent the power operator(`**`).\n"
        "The number of dimensions of each operand is zero.\n"
        "\n"
        "Attributes\n"
        "-----------\n"
        "- `base`: The base operand.\n"
        "- `exponent`: The exponent operand.\n"
        "\n"
        "Note\n"
        "-----\n"
        "The `PowOp` class does not have a constructor."
    ),
}

GETTERS = {
    "AbsOp": ["operand"],
    "CeilOp": ["operand"],
    "FloorOp": ["operand"],
    "LnOp": ["operand"],
    "Log10Op": ["operand"],
    "Log2Op": ["operand"],
    "ModOp": ["left", "right"],
    "PowOp": ["base", "exponent"],
}

SET_LATEX_DOC = (
    "Set the LaTeX representation of the object.\n"
    "If the LaTeX representation is not set, the default representation is set.\n\n"
    "Args\n-----\n"
    "`latex` (`str`, optional): LaTeX representation of the object. Defaults to None."
)


@pytest.mark.parametrize("name", list(CLASS_DOCS))
class TestClass:
    def test_type(self, name):
        cls = getattr(qn, name)
        assert cls.__module__ == "quennic"
        assert cls.__doc__ == CLASS_DOCS[name]
        assert cls.__text_signature__ is None
        with pytest.raises(TypeError, match=f"^No constructor defined for {name}$"):
            cls()
        with pytest.raises(TypeError):
            type("Derived", (cls,), {})

    def test_members(self, name):
        cls = getattr(qn, name)
        for getter in GETTERS[name]:
            assert getattr(cls, getter).__doc__ is None
        assert cls.set_latex.__doc__ == SET_LATEX_DOC
        assert str(inspect.signature(cls.set_latex)) == "(self, /, latex=None)"
        assert str(inspect.signature(cls._repr_latex_)) == "(self, /)"
        assert cls._repr_latex_.__doc__ is None
        assert cls.__hash__ is None
        # no floor division, unary plus, abs(), bitwise or in-place slots, no dict
        for absent in ("__floordiv__", "__pos__", "__abs__", "__and__", "__or__",
                       "__xor__", "__invert__", "__iadd__", "__imul__", "__ipow__",
                       "__getitem__", "__len__", "__iter__", "__dict__"):
            assert not any(absent in vars(k) for k in cls.__mro__), absent

    def test_bound_signatures(self, name, a):
        obj = SAMPLES[name](a)
        assert str(inspect.signature(obj.set_latex)) == "(latex=None)"
        assert str(inspect.signature(obj._repr_latex_)) == "()"


def test_object_refusals(sample, a):
    name = type(sample).__name__
    message = (f"^Converting {name} to boolean is unsupported to avoid ambiguity "
               "and unexpected behavior.$")
    with pytest.raises(TypeError, match=message):
        bool(sample)
    with pytest.raises(TypeError, match=message):
        not sample
    with pytest.raises(TypeError, match=message):
        if sample:
            pass
    for op in (hash, lambda s: {s}, lambda s: {s: 1}):
        with pytest.raises(TypeError, match="unhashable"):
            op(sample)
    for attr in GETTERS[name] + ["anything"]:
        with pytest.raises(AttributeError):
            setattr(sample, attr, a)
    for op in (lambda s: s // 2, lambda s: 2 // s, lambda s: +s, builtins.abs,
               lambda s: s & s, lambda s: ~s):
        with pytest.raises(TypeError, match="unsupported operand|bad operand"):
            op(sample)


# ---- module functions ---------------------------------------------------------

FUNCTIONS = [
    # function, class, line under "Args"
    ("abs", "AbsOp", "`operand`: An operand of the abs operator."),
    ("ceil", "CeilOp", "- `operand`: An operand of the ceil operator."),
    ("floor", "FloorOp", "- `operand`: An operand of the floor operator."),
    ("ln", "LnOp", "`operand`: An operand of the natural logarithm."),
    ("log10", "Log10Op", "- `operand`: An operand of the log10 operator."),
    ("log2", "Log2Op", "- `operand`: An operand of the log2 operator."),
]
FUNCTION_IDS = [f[0] for f in FUNCTIONS]


@pytest.mark.parametrize("fn, cls, args_line", FUNCTIONS, ids=FUNCTION_IDS)
class TestFunction:
    def test_signature_and_doc(self, fn, cls, args_line):
        f = getattr(qn, fn)
        assert str(inspect.signature(f)) == "(operand)"
        assert f.__text_signature__ == "(operand)"
        assert f.__doc__ == (
            f"Create the `{cls}` object from the expression.\n\n"
            f"Args\n-----\n{args_line}\n\n"
            f"Returns\n--------\n`obj`: The `{cls}` object whose operand is the input.\n\n"
            f"Examples\n---------\nCreate the `{cls}` object whose operand is a placeholder.\n\n"
            '```python\n>>> import quennic as qn\n>>> a = qn.Placeholder("a")\n'
            f">>> qn.{fn}(a)\n\n```\n\n"
            "Raises\n-------\n`ModelingError`: Raises if the input contains a decision variable.\n"
        )

    def test_builds_its_class(self, fn, cls, args_line, a):
        f = getattr(qn, fn)
        e = f(a)
        assert type(e) is getattr(qn, cls)
        assert repr(f(operand=a)) == repr(e)
        assert type(e.operand) is qn.Placeholder and e.operand.name == "a"
        # nothing is evaluated or folded
        assert is_literal(f(3).operand, 3)
        nested = f(f(a))
        assert type(nested.operand) is getattr(qn, cls)

    def test_argument_errors(self, fn, cls, args_line, a):
        f = getattr(qn, fn)
        with pytest.raises(TypeError, match=f"^{fn}\\(\\) missing required argument 'operand'"):
            f()
        for args, kwargs in [((a, a), {}), ((a,), {"operand": a}), ((), {"x": a}),
                             ((), {"operand": a, "x": a})]:
            with pytest.raises(TypeError, match=f"^{fn}\\(\\) "):
                f(*args, **kwargs)


@pytest.mark.parametrize(
    "value, expected",
    [(3, 3), (True, 1), (False, 0), (2.5, 2.5), (2**70, float(2**70)), (-(2**63), -(2**63))],
    ids=["int", "true", "false", "float", "int-beyond-64-bits", "int64-min"],
)
def test_function_number_operands(value, expected):
    assert is_literal(qn.abs(value).operand, expected)


@pytest.mark.parametrize(
    "make",
    [lambda a, v: [1, 2], lambda a, v: "text", lambda a, v: None, lambda a, v: v,
     lambda a, v: a == 1, lambda a, v: qn.Placeholder],
    ids=["list", "str", "none", "one-dimensional", "condition", "class"],
)
def test_function_conversion_error(make, a, v):
    with pytest.raises(TypeError) as info:
        qn.log2(make(a, v))
    assert str(info.value) == "argument 'operand': " + FAIL
    assert type(info.value.__cause__) is TypeError and str(info.value.__cause__) == FAIL


# ---- printing -----------------------------------------------------------------

PRINTS = [
    # expression, text, repr, LaTeX
    pytest.param(lambda a, b, c: qn.abs(a), "|a|", f"abs({A})", r"\left| a \right|", id="abs"),
    pytest.param(lambda a, b, c: qn.ceil(a), "ceil(a)", f"ceil({A})",
        r"\left\lceil a \right\rceil", id="ceil"),
    pytest.param(lambda a, b, c: qn.floor(a), "floor(a)", f"floor({A})",
        r"\left\lfloor a \right\rfloor", id="floor"),
    pytest.param(lambda a, b, c: qn.ln(a), "ln(a)", f"ln({A})", r"\ln a", id="ln"),
    pytest.param(lambda a, b, c: qn.log10(a), "log10(a)", f"log10({A})", r"\log_{10} a",
        id="log10"),
    pytest.param(lambda a, b, c: qn.log2(a), "log2(a)", f"log2({A})", r"\log_{2} a", id="log2"),
    pytest.param(lambda a, b, c: a % 3, "a % 3", f"{A} % NumberLit(value=3)", r"a \bmod 3",
        id="mod"),
    pytest.param(lambda a, b, c: a**2, "a ** 2", f"{A} ** NumberLit(value=2)", "a^{2}", id="pow"),
    pytest.param(lambda a, b, c: qn.abs(-2.5), "|-2.5|", "abs(NumberLit(value=-2.5))",
        r"\left| (-2.5) \right|", id="abs-negative"),
    # operands of the logarithms are wrapped in LaTeX only
    pytest.param(lambda a, b, c: qn.ln(a + 1), "ln(a + 1)", f"ln({A} + NumberLit(value=1))",
        r"\ln \left(a + 1\right)", id="ln-sum"),
    pytest.param(lambda a, b, c: qn.log10(2 * a), "log10(2 * a)",
        f"log10(NumberLit(value=2) * {A})", r"\log_{10} \left(2 \cdot a\right)",
        id="log10-product"),
    pytest.param(lambda a, b, c: qn.log2(a**2), "log2(a ** 2)", f"log2({A} ** NumberLit(value=2))",
        r"\log_{2} \left(a^{2}\right)", id="log2-power"),
    pytest.param(lambda a, b, c: qn.ln(a % b), "ln(a % b)", f"ln({A} % {B})",
        r"\ln \left(a \bmod b\right)", id="ln-mod"),
    pytest.param(lambda a, b, c: qn.ln(qn.abs(a)), "ln(|a|)", f"ln(abs({A}))",
        r"\ln \left| a \right|", id="ln-abs"),
    # ... those of abs, ceil and floor never
    pytest.param(lambda a, b, c: qn.abs(a + 1), "|a + 1|", f"abs({A} + NumberLit(value=1))",
        r"\left| a + 1 \right|", id="abs-sum"),
    pytest.param(lambda a, b, c: qn.floor(a % 2), "floor(a % 2)",
        f"floor({A} % NumberLit(value=2))", r"\left\lfloor a \bmod 2 \right\rfloor",
        id="floor-mod"),
    # powers and remainders
    pytest.param(lambda a, b, c: a**b**c, "a ** (b ** c)", None, "a^{b^{c}}",
        id="pow-right-nested"),
    pytest.param(lambda a, b, c: (a**b) ** c, "(a ** b) ** c", None, r"\left(a^{b}\right)^{c}",
        id="pow-left-nested"),
    pytest.param(lambda a, b, c: a % b % c, "(a % b) % c", None, r"\left(a \bmod b\right) \bmod c",
        id="mod-nested"),
    pytest.param(lambda a, b, c: a**2 % 3, "a ** 2 % 3", None, r"a^{2} \bmod 3",
        id="pow-under-mod"),
    pytest.param(lambda a, b, c: (a % 3) ** 2, "(a % 3) ** 2", None, r"\left(a \bmod 3\right)^{2}",
        id="mod-under-pow"),
    pytest.param(lambda a, b, c: (a + 1) ** 2, "(a + 1) ** 2", None, r"\left(a + 1\right)^{2}",
        id="sum-base"),
    pytest.param(lambda a, b, c: a ** (b + 1), "a ** (b + 1)", None, "a^{b + 1}",
        id="sum-exponent"),
    pytest.param(lambda a, b, c: (2 * a) % b, "(2 * a) % b", None,
        r"\left(2 \cdot a\right) \bmod b", id="product-under-mod"),
    pytest.param(lambda a, b, c: qn.ln(a) % b, "ln(a) % b", None, r"\ln a \bmod b",
        id="ln-dividend"),
    pytest.param(lambda a, b, c: a ** -1, "a ** -1", f"{A} ** NumberLit(value=-1)", "a^{(-1)}",
        id="negative-exponent"),
]


@pytest.mark.parametrize("make, text, rep, latex", PRINTS)
def test_printed_forms(make, text, rep, latex, a, b, c, katex):
    e = make(a, b, c)
    assert str(e) == text
    if rep is not None:
        assert repr(e) == rep
    assert e._repr_latex_() == f"$$\\displaystyle {latex}$$"
    katex.check(latex)


def test_nested_custom_latex_prints_as_its_text(a, katex):
    inner = qn.abs(a)
    inner.set_latex(r"\alpha")
    outer = qn.ln(inner + 1)
    assert outer._repr_latex_() == r"$$\displaystyle \ln \left(\alpha + 1\right)$$"
    assert (inner**2)._repr_latex_() == r"$$\displaystyle \alpha^{2}$$"
    assert str(inner**2) == "|a| ** 2"
    katex.check(r"\ln \left(\alpha + 1\right)")
    katex.check(r"\alpha^{2}")


# ---- set_latex, getters, negation ---------------------------------------------

def test_set_latex(sample, katex):
    text, default = str(sample), sample._repr_latex_()
    assert sample.set_latex("E") is None
    assert sample._repr_latex_() == r"$$\displaystyle E$$"
    assert str(sample) == text
    sample.set_latex()
    assert sample._repr_latex_() == default
    sample.set_latex(latex="E")
    sample.set_latex(None)
    assert sample._repr_latex_() == default
    sample.set_latex("")
    assert sample._repr_latex_() == r"$$\displaystyle $$"
    katex.check(r"$$\displaystyle E$$")
    katex.check(r"$$\displaystyle $$")


def test_set_latex_refuses_non_str(sample):
    sample.set_latex("E")
    for bad in (1, b"E", ["E"]):
        with pytest.raises(TypeError, match="^argument 'latex': "):
            sample.set_latex(bad)
    assert sample._repr_latex_() == r"$$\displaystyle E$$"


def test_set_latex_arguments(u):
    with pytest.raises(TypeError):
        u.set_latex("E", "F")
    with pytest.raises(TypeError):
        u.set_latex(text="E")
    with pytest.raises(TypeError, match="descriptor 'set_latex'"):
        qn.AbsOp.set_latex(qn.ceil(1), "E")


def test_getters_hand_out_copies(sample):
    for name in GETTERS[type(sample).__name__]:
        first = getattr(sample, name)
        assert first is not getattr(sample, name)
        if type(first) is not qn.NumberLit:
            before = sample._repr_latex_()
            first.set_latex("Z")
            assert sample._repr_latex_() == before


@pytest.mark.parametrize(
    "make, left, right",
    [(lambda a: a % 3, ("Placeholder", "a"), 3),
     (lambda a: a**2.5, ("Placeholder", "a"), 2.5),
     (lambda a: 7 % qn.abs(a), 7, ("AbsOp", "|a|")),
     (lambda a: 2 ** qn.abs(a), 2, ("AbsOp", "|a|"))],
    ids=["mod", "pow", "mod-reflected", "pow-reflected"],
)
def test_binary_getters(make, left, right, a):
    e = make(a)
    first, second = (e.left, e.right) if type(e) is qn.ModOp else (e.base, e.exponent)
    for got, want in ((first, left), (second, right)):
        if isinstance(want, tuple):
            assert (type(got).__name__, str(got)) == want
        else:
            assert is_literal(got, want)


def test_negation(sample, katex):
    sample.set_latex("E")
    before = repr(sample)
    neg = -sample
    assert type(neg) is qn.MulOp
    assert neg._repr_latex_() == r"$$\displaystyle - E$$"
    katex.check(r"- E")
    assert repr(sample) == before and sample._repr_latex_() == r"$$\displaystyle E$$"


@pytest.mark.parametrize(
    "make, text",
    [(lambda a: qn.abs(a), "- |a|"), (lambda a: a % 3, "- (a % 3)"),
     (lambda a: a**2, "- a ** 2")],
    ids=["abs", "mod", "pow"],
)
def test_negation_text(make, text, a):
    assert str(-make(a)) == text


# ---- +, -, * ------------------------------------------------------------------

ARITHMETIC = [
    # expression over u = abs(a), class of the result, text
    pytest.param(lambda u, a, b: u + 1, "AddOp", "|a| + 1", id="add"),
    pytest.param(lambda u, a, b: 1 + u, "AddOp", "|a| + 1", id="radd"),
    pytest.param(lambda u, a, b: u * 2, "MulOp", "2 * |a|", id="mul"),
    pytest.param(lambda u, a, b: 2 * u, "MulOp", "2 * |a|", id="rmul"),
    pytest.param(lambda u, a, b: u - 5, "AddOp", "|a| - 5", id="sub"),
    pytest.param(lambda u, a, b: 5 - u, "AddOp", "- |a| + 5", id="rsub"),
    pytest.param(lambda u, a, b: 0 - u, "MulOp", "- |a|", id="zero-minus"),
    pytest.param(lambda u, a, b: u * 0, "NumberLit", "0", id="mul-zero"),
    pytest.param(lambda u, a, b: u * False, "NumberLit", "0", id="mul-false"),
    pytest.param(lambda u, a, b: u + True, "AddOp", "|a| + 1", id="add-true"),
    pytest.param(lambda u, a, b: u + 2.5, "AddOp", "|a| + 2.5", id="add-float"),
    pytest.param(lambda u, a, b: u + u, "AddOp", "|a| + |a|", id="self-add"),
    pytest.param(lambda u, a, b: u - u, "AddOp", "|a| - |a|", id="self-sub"),
    pytest.param(lambda u, a, b: u * u, "MulOp", "|a| * |a|", id="self-mul"),
    pytest.param(lambda u, a, b: u + b, "AddOp", "|a| + b", id="add-placeholder"),
    pytest.param(lambda u, a, b: b - u, "AddOp", "b - |a|", id="placeholder-minus"),
    pytest.param(lambda u, a, b: u.__radd__(3), "AddOp", "|a| + 3", id="radd-method"),
    pytest.param(lambda u, a, b: u.__rsub__(3), "AddOp", "- |a| + 3", id="rsub-method"),
    pytest.param(lambda u, a, b: qn.ceil(b).__radd__(u), "AddOp", "|a| + ceil(b)",
        id="radd-other-class"),
    pytest.param(lambda u, a, b: qn.ceil(b).__rsub__(u), "AddOp", "|a| - ceil(b)",
        id="rsub-other-class"),
    pytest.param(lambda u, a, b: (u + 1) + u, "AddOp", "|a| + |a| + 1", id="sum-extended"),
    pytest.param(lambda u, a, b: 3 * (2 * u), "MulOp", "6 * |a|", id="product-extended"),
    pytest.param(lambda u, a, b: (a**2) * (a**3), "PowOp", "a ** 5", id="powers-merged"),
    pytest.param(lambda u, a, b: (a**2) * (b**3), "MulOp", "a ** 2 * b ** 3",
        id="powers-other-base"),
    pytest.param(lambda u, a, b: (a**2) * a, "MulOp", "a ** 2 * a", id="power-times-base"),
]


@pytest.mark.parametrize("make, cls, text", ARITHMETIC)
def test_arithmetic(make, cls, text, u, a, b):
    before = repr(u)
    result = make(u, a, b)
    assert type(result).__name__ == cls
    assert str(result) == text
    assert repr(u) == before


@pytest.mark.parametrize(
    "op",
    [lambda u: u + 0, lambda u: 0 + u, lambda u: u - 0, lambda u: u + 0.0, lambda u: u - 0.0,
     lambda u: u * 1, lambda u: 1.0 * u],
    ids=["add-zero", "zero-add", "sub-zero", "add-float-zero", "sub-float-zero", "mul-one",
         "float-one-mul"],
)
def test_neutral_operand_gives_a_new_equal_object(op, u):
    u.set_latex("U")
    result = op(u)
    assert type(result) is qn.AbsOp and result is not u
    assert repr(result) == repr(u)
    assert result._repr_latex_() == r"$$\displaystyle U$$"


def test_powers_with_custom_latex_are_not_merged(a):
    p = a**2
    p.set_latex("P")
    assert type(p * a**3) is qn.MulOp
    assert type(a**3 * p) is qn.MulOp


def test_custom_latex_stays_on_the_operand_copy(u, a, katex):
    u.set_latex("U")
    for result, latex in [(u + a, "U + a"), (u / a, r"U \cdot a^{(-1)}"),
                          (u % a, r"U \bmod a"), (u**2, "U^{2}")]:
        assert result._repr_latex_() == f"$$\\displaystyle {latex}$$"
        katex.check(latex)


# Both operand orders of every slot, for each of the eight classes.
SLOT_RESULTS = [
    (lambda s: s + 1, "AddOp"), (lambda s: 1 + s, "AddOp"),
    (lambda s: s - 1, "AddOp"), (lambda s: 1 - s, "AddOp"),
    (lambda s: s * 2, "MulOp"), (lambda s: 2 * s, "MulOp"),
    (lambda s: s / 2, "MulOp"), (lambda s: 2 / s, "MulOp"),
    (lambda s: s % 2, "ModOp"), (lambda s: 2 % s, "ModOp"),
    (lambda s: s**2, "PowOp"), (lambda s: 2**s, "PowOp"),
    (lambda s: pow(s, 2, 3), "ModOp"), (lambda s: pow(2, s, 3), "ModOp"),
    (lambda s: s < 1, "LessThanOp"), (lambda s: 1 < s, "GreaterThanOp"),
    (lambda s: s <= 1, "LessThanEqualOp"), (lambda s: 1 <= s, "GreaterThanEqualOp"),
    (lambda s: s == 1, "EqualOp"), (lambda s: 1 == s, "EqualOp"),
    (lambda s: s != 1, "NotEqualOp"), (lambda s: 1 != s, "NotEqualOp"),
    (lambda s: s > 1, "GreaterThanOp"), (lambda s: 1 > s, "LessThanOp"),
    (lambda s: s >= 1, "GreaterThanEqualOp"), (lambda s: 1 >= s, "LessThanEqualOp"),
    (lambda s: -s, "MulOp"),
]


def test_every_slot_in_both_orders(sample):
    for op, cls in SLOT_RESULTS:
        assert type(op(sample)).__name__ == cls


UNCONVERTIBLE = [
    pytest.param(lambda u, v: u + "s", id="add-str"),
    pytest.param(lambda u, v: "s" + u, id="str-add"),
    pytest.param(lambda u, v: u * [1, 2], id="mul-list"),
    pytest.param(lambda u, v: [1, 2] * u, id="list-mul"),
    pytest.param(lambda u, v: u - None, id="sub-none"),
    pytest.param(lambda u, v: u + v, id="add-1d"),
    pytest.param(lambda u, v: u + (1 + 2j), id="add-complex"),
    pytest.param(lambda u, v: u / "text", id="div-str"),
    pytest.param(lambda u, v: "text" / u, id="str-div"),
    pytest.param(lambda u, v: u % [1], id="mod-list"),
    pytest.param(lambda u, v: [1] % u, id="list-mod"),
    pytest.param(lambda u, v: u ** [1], id="pow-list"),
    pytest.param(lambda u, v: [1] ** u, id="list-pow"),
    pytest.param(lambda u, v: pow(u, 2, [1]), id="pow-list-modulo"),
    pytest.param(lambda u, v: pow(2, u, "m"), id="rpow-str-modulo"),
    pytest.param(lambda u, v: u == None, id="eq-none"),  # noqa: E711
    pytest.param(lambda u, v: u != "text", id="ne-str"),
    pytest.param(lambda u, v: u < [1], id="lt-list"),
    pytest.param(lambda u, v: None == u, id="none-eq"),  # noqa: E711
    pytest.param(lambda u, v: "text" != u, id="str-ne"),
    pytest.param(lambda u, v: u <= v, id="le-1d"),
    pytest.param(lambda u, v: u < (u == 1), id="lt-condition"),
]


@pytest.mark.parametrize("op", UNCONVERTIBLE)
def test_unconvertible_operand(op, u, v):
    with pytest.raises(TypeError, match=f"^{FAIL}$"):
        op(u, v)


def test_foreign_rpow_is_never_tried(u):
    called = []

    class Other:
        def __rpow__(self, base):
            called.append(base)
            return "other"

    with pytest.raises(TypeError, match=f"^{FAIL}$"):
        u ** Other()
    assert called == []


def test_modulo_alone_of_the_class_is_declined(u):
    with pytest.raises(TypeError, match="unsupported operand"):
        pow(2, 3, u)


# ---- / and % ------------------------------------------------------------------

DIVISION = [
    pytest.param(lambda u, a: u / 2, "MulOp", "|a| * 2 ** -1", id="div-int"),
    pytest.param(lambda u, a: u / 1, "MulOp", "|a| * 1 ** -1", id="div-one"),
    pytest.param(lambda u, a: 2 / u, "MulOp", "2 * |a| ** -1", id="int-div"),
    pytest.param(lambda u, a: 1 / u, "PowOp", "|a| ** -1", id="one-div"),
    pytest.param(lambda u, a: 1.0 / u, "PowOp", "|a| ** -1", id="float-one-div"),
    pytest.param(lambda u, a: 0 / u, "NumberLit", "0", id="zero-div"),
    pytest.param(lambda u, a: 0.0 / u, "NumberLit", "0", id="float-zero-div"),
    pytest.param(lambda u, a: u / a, "MulOp", "|a| * a ** -1", id="div-placeholder"),
    pytest.param(lambda u, a: u / (a - a), "MulOp", "|a| * (a - a) ** -1", id="div-zero-by-value"),
    pytest.param(lambda u, a: u / u, "MulOp", "|a| * |a| ** -1", id="self-div"),
    pytest.param(lambda u, a: u / math.nan, "MulOp", "|a| * NaN ** -1", id="div-nan"),
    pytest.param(lambda u, a: (a**2) / a, "PowOp", "a ** 1", id="power-div-base"),
    pytest.param(lambda u, a: u % 3, "ModOp", "|a| % 3", id="mod"),
    pytest.param(lambda u, a: 7 % u, "ModOp", "7 % |a|", id="rmod"),
    pytest.param(lambda u, a: u % 1, "ModOp", "|a| % 1", id="mod-one"),
    pytest.param(lambda u, a: u % u, "ModOp", "|a| % |a|", id="self-mod"),
    pytest.param(lambda u, a: u % -2.5, "ModOp", "|a| % -2.5", id="mod-negative-float"),
    pytest.param(lambda u, a: u.__rtruediv__(2), "MulOp", "2 * |a| ** -1", id="rtruediv-method"),
    pytest.param(lambda u, a: u.__rmod__(2), "ModOp", "2 % |a|", id="rmod-method"),
]


@pytest.mark.parametrize("make, cls, text", DIVISION)
def test_division_and_modulo(make, cls, text, u, a):
    result = make(u, a)
    assert type(result).__name__ == cls
    assert str(result) == text


def test_literal_zero_divisor(sample):
    for zero in (0, 0.0, -0.0, False):
        with pytest.raises(ZeroDivisionError, match="^division by zero$"):
            sample / zero
        with pytest.raises(ZeroDivisionError, match="^modulo by zero$"):
            sample % zero
        with pytest.raises(ZeroDivisionError, match="^modulo by zero$"):
            pow(sample, 2, zero)
        with pytest.raises(ZeroDivisionError, match="^modulo by zero$"):
            pow(2, sample, zero)


def test_in_place_operators_rebind(u):
    c = u
    c /= 2
    assert type(c) is qn.MulOp
    c = u
    c %= 2
    assert type(c) is qn.ModOp
    c = u
    c **= 2
    assert type(c) is qn.PowOp
    c = u
    c -= 2
    assert type(c) is qn.AddOp
    assert type(u) is qn.AbsOp and str(u) == "|a|"


def test_zero_product_is_the_integer_zero(u):
    for result in (u * 0.0, 0.0 * u, u * -0.0, 0.0 / u, -0.0 / u):
        assert is_literal(result, 0)


# ---- comparisons --------------------------------------------------------------

COMPARISONS = [
    pytest.param(lambda u: u < 3, "LessThanOp", "|a| < 3", r"\left| a \right| < 3", id="lt"),
    pytest.param(lambda u: u <= 3, "LessThanEqualOp", "|a| <= 3", r"\left| a \right| \leq 3",
        id="le"),
    pytest.param(lambda u: u == 3, "EqualOp", "|a| == 3", r"\left| a \right| = 3", id="eq"),
    pytest.param(lambda u: u != 3, "NotEqualOp", "|a| != 3", r"\left| a \right| \neq 3", id="ne"),
    pytest.param(lambda u: u > 3, "GreaterThanOp", "|a| > 3", r"\left| a \right| > 3", id="gt"),
    pytest.param(lambda u: u >= 3, "GreaterThanEqualOp", "|a| >= 3", r"\left| a \right| \geq 3",
        id="ge"),
    pytest.param(lambda u: 3 < u, "GreaterThanOp", "|a| > 3", r"\left| a \right| > 3", id="int-lt"),
    pytest.param(lambda u: 3 >= u, "LessThanEqualOp", "|a| <= 3", r"\left| a \right| \leq 3",
        id="int-ge"),
    pytest.param(lambda u: 3 == u, "EqualOp", "|a| == 3", r"\left| a \right| = 3", id="int-eq"),
    pytest.param(lambda u: u == u, "EqualOp", "|a| == |a|", r"\left| a \right| = \left| a \right|",
        id="self-eq"),
    pytest.param(lambda u: u == 2.5, "EqualOp", "|a| == 2.5", r"\left| a \right| = 2.5",
        id="eq-float"),
    pytest.param(lambda u: u == True, "EqualOp", "|a| == 1", r"\left| a \right| = 1", id="eq-true"),
    pytest.param(lambda u: u.__lt__(qn.ceil(2)), "LessThanOp", "|a| < ceil(2)",
        r"\left| a \right| < \left\lceil 2 \right\rceil", id="lt-method"),
    pytest.param(lambda u: (u % 2) >= -1, "GreaterThanEqualOp", "|a| % 2 >= -1",
        r"\left| a \right| \bmod 2 \geq (-1)", id="mod-ge"),
]


@pytest.mark.parametrize("make, cls, text, latex", COMPARISONS)
def test_comparison(make, cls, text, latex, u, katex):
    before = repr(u)
    cond = make(u)
    assert type(cond).__name__ == cls
    assert str(cond) == text
    assert cond._repr_latex_() == f"$$\\displaystyle {latex}$$"
    katex.check(latex)
    assert repr(u) == before


def test_comparison_result_is_never_a_truth_value(u):
    with pytest.raises(TypeError, match="^Converting EqualOp to boolean is unsupported"):
        if u == 3:
            pass
    with pytest.raises(TypeError, match="^Converting GreaterThanOp to boolean is unsupported"):
        1 < u < 2
    with pytest.raises(TypeError, match="^Converting EqualOp to boolean is unsupported"):
        u in [3]
    assert u in [u]


def test_comparison_keeps_custom_latex_on_the_side_only(u, katex):
    u.set_latex("U")
    cond = u <= 1
    assert cond._repr_latex_() == r"$$\displaystyle U \leq 1$$"
    katex.check(r"U \leq 1")


# ---- ** -----------------------------------------------------------------------

POWERS = [
    pytest.param(lambda u, n: u**2, "PowOp", "|a| ** 2", id="int"),
    pytest.param(lambda u, n: u**2.5, "PowOp", "|a| ** 2.5", id="float"),
    pytest.param(lambda u, n: 2**u, "PowOp", "2 ** |a|", id="reflected"),
    pytest.param(lambda u, n: u ** qn.ceil(n), "PowOp", "|a| ** ceil(a)", id="other-class"),
    pytest.param(lambda u, n: qn.ceil(n) ** u, "PowOp", "ceil(a) ** |a|", id="other-class-base"),
    pytest.param(lambda u, n: u**0, "PowOp", "|a| ** 0", id="zero"),
    pytest.param(lambda u, n: u**-1, "PowOp", "|a| ** -1", id="minus-one"),
    pytest.param(lambda u, n: u**1, "PowOp", "|a| ** 1", id="one"),
    pytest.param(lambda u, n: u**n, "PowOp", "|a| ** a", id="placeholder"),
    pytest.param(lambda u, n: pow(u, 2), "PowOp", "|a| ** 2", id="pow-function"),
    pytest.param(lambda u, n: pow(u, 2, None), "PowOp", "|a| ** 2", id="modulo-none"),
    pytest.param(lambda u, n: pow(u, 2, 3), "ModOp", "|a| ** 2 % 3", id="modulo"),
    pytest.param(lambda u, n: pow(2, u, 3), "ModOp", "2 ** |a| % 3", id="reflected-modulo"),
    pytest.param(lambda u, n: pow(u, 2, 1), "ModOp", "|a| ** 2 % 1", id="modulo-one"),
    pytest.param(lambda u, n: pow(u, u, u), "ModOp", "|a| ** |a| % |a|", id="all-self"),
    pytest.param(lambda u, n: u.__pow__(2, 3), "ModOp", "|a| ** 2 % 3", id="pow-method-modulo"),
    pytest.param(lambda u, n: u.__rpow__(2), "PowOp", "2 ** |a|", id="rpow-method"),
    pytest.param(lambda u, n: 0**u, "PowOp", "0 ** |a|", id="zero-base"),
]


@pytest.mark.parametrize("make, cls, text", POWERS)
def test_power(make, cls, text, u, a):
    before = repr(u)
    result = make(u, a)
    assert type(result).__name__ == cls
    assert str(result) == text
    assert repr(u) == before


def test_power_with_modulo_structure(u):
    m = pow(u, 2, 3)
    assert type(m.left) is qn.PowOp and is_literal(m.right, 3)
    assert type(m.left.base) is qn.AbsOp and is_literal(m.left.exponent, 2)


# ---- decision variables -------------------------------------------------------

@pytest.fixture
def x():
    return qn.BinaryVar("x")


DECISION_VARIABLE_ERRORS = [
    pytest.param(lambda u, x, p, n: qn.abs(x), qn.ModelingError, DV_UNARY, id="abs"),
    pytest.param(lambda u, x, p, n: qn.abs(x + 1), qn.ModelingError, DV_UNARY, id="abs-sum"),
    pytest.param(lambda u, x, p, n: qn.ln(2 * x), qn.ModelingError, DV_UNARY, id="ln-product"),
    pytest.param(lambda u, x, p, n: qn.floor(p), qn.ModelingError, DV_UNARY, id="floor-power"),
    pytest.param(lambda u, x, p, n: p**0, qn.ModelingError, DV_POWER, id="pow-zero"),
    pytest.param(lambda u, x, p, n: p**0.0, qn.ModelingError, DV_POWER, id="pow-float-zero"),
    pytest.param(lambda u, x, p, n: p**-0.0, qn.ModelingError, DV_POWER, id="pow-negative-zero"),
    pytest.param(lambda u, x, p, n: p**-1, qn.ModelingError, DV_POWER, id="pow-minus-one"),
    pytest.param(lambda u, x, p, n: p**n, qn.ModelingError, DV_POWER, id="pow-placeholder"),
    pytest.param(lambda u, x, p, n: p**u, qn.ModelingError, DV_POWER, id="pow-unary"),
    pytest.param(lambda u, x, p, n: p ** -math.nan, qn.ModelingError, DV_POWER,
        id="pow-negative-nan"),
    pytest.param(lambda u, x, p, n: u**x, qn.ModelingError, DV_EXPONENT, id="exponent"),
    pytest.param(lambda u, x, p, n: 2**p, qn.ModelingError, DV_EXPONENT, id="reflected-exponent"),
    pytest.param(lambda u, x, p, n: p**p, qn.ModelingError, DV_EXPONENT, id="power-of-power"),
    pytest.param(lambda u, x, p, n: pow(p, 2, 3), qn.ModelingError, DV_MOD, id="modulo-of-power"),
    pytest.param(lambda u, x, p, n: pow(u, 2, x), qn.ModelingError, DV_MOD, id="modulo-variable"),
    pytest.param(lambda u, x, p, n: pow(u, 2, p), qn.ModelingError, DV_MOD, id="modulo-power"),
    pytest.param(lambda u, x, p, n: pow(u, x, [1]), TypeError, FAIL, id="modulo-conversion-first"),
    pytest.param(lambda u, x, p, n: pow(u, x, 0), qn.ModelingError, DV_EXPONENT,
        id="exponent-before-modulo-zero"),
    pytest.param(lambda u, x, p, n: u / x, qn.ModelingError, DV_POWER, id="div-variable"),
    pytest.param(lambda u, x, p, n: u / p, qn.ModelingError, DV_POWER, id="div-power"),
    pytest.param(lambda u, x, p, n: u % x, qn.ModelingError, DV_MOD, id="mod-variable"),
    pytest.param(lambda u, x, p, n: x % u, qn.ModelingError, DV_MOD, id="variable-mod"),
    pytest.param(lambda u, x, p, n: p % 3, qn.ModelingError, DV_MOD, id="power-mod"),
    pytest.param(lambda u, x, p, n: 3 % p, qn.ModelingError, DV_MOD, id="mod-power"),
    pytest.param(lambda u, x, p, n: p % 0, qn.ModelingError, DV_MOD, id="power-mod-zero"),
]


@pytest.mark.parametrize("make, exc, message", DECISION_VARIABLE_ERRORS)
def test_decision_variable_errors(make, exc, message, u, x, a):
    p = x**2
    assert type(p) is qn.PowOp
    with pytest.raises(exc) as info:
        make(u, x, p, a)
    assert type(info.value) is exc and str(info.value) == message


@pytest.mark.parametrize(
    "make, cls, text",
    [(lambda u, x, p: p**3, "PowOp", "(x ** 2) ** 3"),
     (lambda u, x, p: p**0.5, "PowOp", "(x ** 2) ** 0.5"),
     (lambda u, x, p: p / 2, "MulOp", "x ** 2 * 2 ** -1"),
     (lambda u, x, p: p * p, "PowOp", "x ** 4"),
     (lambda u, x, p: p + u, "AddOp", "x ** 2 + |a|"),
     (lambda u, x, p: u <= x, "LessThanEqualOp", "|a| <= x"),
     (lambda u, x, p: u == p, "EqualOp", "|a| == x ** 2"),
     (lambda u, x, p: 1 - p, "AddOp", "- x ** 2 + 1")],
    ids=["pow-int", "pow-float", "div-literal", "merged", "add", "le", "eq", "rsub"],
)
def test_decision_variables_accepted(make, cls, text, u, x):
    result = make(u, x, x**2)
    assert type(result).__name__ == cls
    assert str(result) == text


def test_negated_power_of_decision_variable(x):
    p = x**2
    neg = -p
    assert type(neg) is qn.MulOp
    assert str(neg) == "- x ** 2"


def test_deep_nesting_ends_in_recursion_error(a):
    e = a
    for _ in range(100_000):
        e = qn.abs(e) ** 2
    with pytest.raises(RecursionError):
        str(e)
    assert type(-e) is qn.MulOp and type(e == 1) is qn.EqualOp
