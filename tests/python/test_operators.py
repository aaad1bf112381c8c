"""The sum, product, comparison and logical operator classes and the functions
sum, prod, min and max."""

import inspect
import types
import weakref

import pytest

import quennic as qn
from helpers import run_docstring_examples

EXPRESSION_CLASSES = ["AddOp", "MulOp", "MinOp", "MaxOp", "SumOp", "ProdOp"]
CONDITION_CLASSES = [
    "EqualOp",
    "NotEqualOp",
    "LessThanOp",
    "LessThanEqualOp",
    "GreaterThanOp",
    "GreaterThanEqualOp",
    "AndOp",
    "OrOp",
    "XorOp",
]
ALL_CLASSES = EXPRESSION_CLASSES + CONDITION_CLASSES

PX = "Placeholder(name='x', ndim=0)"
PY = "Placeholder(name='y', ndim=0)"
PA = "Placeholder(name='a', ndim=1)"
EI = "Element(name='i', belong_to=(NumberLit(value=0), Placeholder(name='N', ndim=0)))"
POSITIVE_POWER = "a decision variable can be raised to only a positive power"
CONDITION_DV = "the condition expression contains a decision variable"
EMPTY_INDEX = "the index of a sum or product is empty: it needs at least one element"
ONE = "NumberLit(value=1)"
TWO = "NumberLit(value=2)"


def make_model():
    """Scalar placeholders x, y, z and N, a one-dimensional placeholder a,
    elements i and j over [0, N), a scalar binary variable v and a binary
    variable vs of shape [N]."""
    N = qn.Placeholder("N")
    x, y, z = qn.Placeholder("x"), qn.Placeholder("y"), qn.Placeholder("z")
    a = qn.Placeholder("a", ndim=1)
    i = qn.Element("i", belong_to=(0, N))
    j = qn.Element("j", belong_to=(0, N))
    v = qn.BinaryVar("v")
    vs = qn.BinaryVar("vs", shape=[N])
    return types.SimpleNamespace(N=N, x=x, y=y, z=z, a=a, i=i, j=j, v=v, vs=vs)


@pytest.fixture
def m():
    return make_model()


# One object of every class, built the way users build them.
SAMPLES = {
    "AddOp": lambda m: m.x + m.y,
    "MulOp": lambda m: m.x * m.y,
    "MinOp": lambda m: qn.min(m.x, m.y),
    "MaxOp": lambda m: qn.max(m.x, m.y),
    "SumOp": lambda m: qn.sum(m.i, m.a[m.i]),
    "ProdOp": lambda m: qn.prod(m.i, m.a[m.i]),
    "EqualOp": lambda m: m.x == 1,
    "NotEqualOp": lambda m: m.x != 1,
    "LessThanOp": lambda m: m.x < 1,
    "LessThanEqualOp": lambda m: m.x <= 1,
    "GreaterThanOp": lambda m: m.x > 1,
    "GreaterThanEqualOp": lambda m: m.x >= 1,
    "AndOp": lambda m: (m.x == 1) & (m.y == 2),
    "OrOp": lambda m: (m.x == 1) | (m.y == 2),
    "XorOp": lambda m: (m.x == 1) ^ (m.y == 2),
}


def sample(name):
    return SAMPLES[name](make_model())


def wrapped(latex):
    return "$$\\displaystyle " + latex + "$$"


def values(terms):
    """A term list as Python numbers (typed) for literals and texts otherwise."""
    out = []
    for t in terms:
        out.append(t.value if isinstance(t, qn.NumberLit) else str(t))
    return [(type(v), v) for v in out]


def tree(c):
    """A condition as its class name, with the trees of its terms when logical."""
    name = type(c).__name__
    if hasattr(c, "terms"):
        return (name, [tree(t) for t in c.terms])
    return name


class TestRegistration:
    SUMMARIES = {
        "AddOp": "A class for representing addition",
        "MulOp": "A class for representing multiplication",
        "MinOp": "A class for representing the minimum value.",
        "MaxOp": "A class for representing the maximum value.",
        "SumOp": "A class for representing summation",
        "ProdOp": "A class for representing product",
        "EqualOp": "A class for representing the equal operator",
        "NotEqualOp": "A class for representing the not equal operator",
        "LessThanOp": "A class for representing the less than operator",
        "LessThanEqualOp": "A class for representing the less than equal operator",
        "GreaterThanOp": "A class for representing the greater than operator",
        "GreaterThanEqualOp": "A class for representing the greater than equal operator",
        "AndOp": "A class for representing logical AND",
        "OrOp": "A class for representing logical OR",
        "XorOp": "A class for representing logical XOR",
    }
    ATTRIBUTES = {
        "AddOp": ["terms"],
        "MulOp": ["terms"],
        "MinOp": ["terms"],
        "MaxOp": ["terms"],
        "SumOp": ["index", "condition", "operand"],
        "ProdOp": ["index", "condition", "operand"],
        "AndOp": ["terms"],
        "OrOp": ["terms"],
        "XorOp": ["terms"],
    }

    @pytest.mark.parametrize("name", ALL_CLASSES)
    def test_class(self, name):
        cls = getattr(qn, name)
        assert cls.__module__ == "quennic"
        assert cls.__name__ == cls.__qualname__ == name
        assert cls.__bases__ == (object,)
        doc = cls.__doc__
        assert doc.split("\n")[:2] == [self.SUMMARIES[name], ""]
        assert "\nAttributes\n----------\n" in doc and "\nNote\n----\n" in doc
        assert cls.__text_signature__ is None
        with pytest.raises(ValueError):
            inspect.signature(cls)
        with pytest.raises(TypeError, match=f"^No constructor defined for {name}$"):
            cls()
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})

    @pytest.mark.parametrize("name", ALL_CLASSES)
    def test_attributes_are_read_only_and_undocumented(self, name):
        obj = sample(name)
        names = self.ATTRIBUTES.get(name, ["left", "right"])
        for attr in names:
            assert getattr(type(obj), attr).__doc__ is None
            with pytest.raises(AttributeError):
                setattr(obj, attr, None)
        with pytest.raises(AttributeError):
            obj.other = 1
        assert not hasattr(obj, "__dict__")
        with pytest.raises(TypeError):
            weakref.ref(obj)

    @pytest.mark.parametrize("name", ALL_CLASSES)
    def test_truth_value_is_refused(self, name):
        obj = sample(name)
        message = (
            f"^Converting {name} to boolean is unsupported to avoid ambiguity and "
            "unexpected behavior.$"
        )
        for test in (bool, lambda o: not o, lambda o: o and 1, lambda o: 1 if o else 0):
            with pytest.raises(TypeError, match=message):
                test(obj)

    def test_chained_comparison_tests_the_first_comparison(self, m):
        with pytest.raises(TypeError, match="^Converting LessThanOp to boolean"):
            m.x < m.y < m.z  # noqa: B015

    @pytest.mark.parametrize("name", EXPRESSION_CLASSES)
    def test_expression_objects_are_unhashable(self, name):
        with pytest.raises(TypeError, match="unhashable"):
            hash(sample(name))

    @pytest.mark.parametrize("name", CONDITION_CLASSES)
    def test_condition_objects_compare_and_hash_by_identity(self, name):
        c, d = sample(name), sample(name)
        assert c == c and not (c != c)
        assert c != d and not (c == d)
        assert hash(c) == hash(c)
        assert {c: 1, d: 2}[c] == 1
        with pytest.raises(TypeError):
            c < d  # noqa: B015

    @pytest.mark.parametrize("name", ALL_CLASSES)
    def test_unregistered_operators_raise(self, name):
        obj = sample(name)
        for op in (lambda o: +o, lambda o: ~o, abs, lambda o: o // 2, iter, len):
            with pytest.raises(TypeError):
                op(obj)


class TestSignatures:
    @pytest.mark.parametrize(
        "function, signature, summary",
        [
            (qn.sum, "(index, operand)", "Create the `SumOp` object."),
            (qn.prod, "(index, operand)", "Create the `ProdOp` object."),
            (qn.min, "(*operands)", "Create the `MinOp` object from the expression."),
            (qn.max, "(*operands)", "Create the `MaxOp` object from the expression."),
        ],
        ids=["sum", "prod", "min", "max"],
    )
    def test_functions(self, function, signature, summary):
        assert str(inspect.signature(function)) == signature
        assert function.__doc__.split("\n")[0] == summary
        for section in ("Args", "Returns", "Examples"):
            assert f"\n{section}\n" in function.__doc__
        assert function.__module__ is None

    @pytest.mark.parametrize(
        "function", [qn.sum, qn.prod, qn.min, qn.max], ids=lambda f: f.__name__
    )
    def test_docstring_examples(self, function):
        run_docstring_examples(function)

    @pytest.mark.parametrize("name", ALL_CLASSES)
    def test_methods(self, name):
        obj = sample(name)
        assert str(inspect.signature(obj.set_latex)) == "(latex=None)"
        assert str(inspect.signature(obj._repr_latex_)) == "()"
        assert obj.set_latex.__doc__.startswith("Set the LaTeX representation of the object.")
        assert "latex" in obj.set_latex.__doc__.split("Args")[1]


class TestPrinting:
    SUM_REPR = f"sum({EI}, {PA}[{EI}])"

    @pytest.mark.parametrize(
        "name, text, repr_, latex",
        [
            ("AddOp", "x + y", f"{PX} + {PY}", "x + y"),
            ("MulOp", "x * y", f"{PX} * {PY}", r"x \cdot y"),
            ("MinOp", "min(x, y)", f"min({PX}, {PY})", r"\min\left(x, y\right)"),
            ("MaxOp", "max(x, y)", f"max({PX}, {PY})", r"\max\left(x, y\right)"),
            ("SumOp", "sum(i in [0..N), a[i])", SUM_REPR, r"\sum_{i = 0}^{N - 1} a_{i}"),
            (
                "ProdOp",
                "prod(i in [0..N), a[i])",
                "prod" + SUM_REPR[3:],
                r"\prod_{i = 0}^{N - 1} a_{i}",
            ),
            ("EqualOp", "x == 1", f"{PX} == {ONE}", "x = 1"),
            ("NotEqualOp", "x != 1", f"{PX} != {ONE}", r"x \neq 1"),
            ("LessThanOp", "x < 1", f"{PX} < {ONE}", "x < 1"),
            ("LessThanEqualOp", "x <= 1", f"{PX} <= {ONE}", r"x \leq 1"),
            ("GreaterThanOp", "x > 1", f"{PX} > {ONE}", "x > 1"),
            ("GreaterThanEqualOp", "x >= 1", f"{PX} >= {ONE}", r"x \geq 1"),
            ("AndOp", "x == 1 and y == 2", f"{PX} == {ONE} & {PY} == {TWO}", r"x = 1 \land y = 2"),
            ("OrOp", "x == 1 or y == 2", f"{PX} == {ONE} | {PY} == {TWO}", r"x = 1 \lor y = 2"),
            ("XorOp", "x == 1 xor y == 2", f"{PX} == {ONE} ^ {PY} == {TWO}", r"x = 1 \oplus y = 2"),
        ],
        ids=ALL_CLASSES,
    )
    def test_text_repr_latex(self, katex, name, text, repr_, latex):
        obj = sample(name)
        assert type(obj).__name__ == name
        assert str(obj) == text
        assert repr(obj) == repr_
        assert obj._repr_latex_() == wrapped(latex)
        assert obj._repr_latex_() == wrapped(latex)  # reading does not change it
        katex.check(obj._repr_latex_())

    @pytest.mark.parametrize("name", ["AddOp", "ProdOp", "LessThanEqualOp", "OrOp"])
    def test_set_latex(self, katex, name):
        obj = sample(name)
        printed, text, repr_ = obj._repr_latex_(), str(obj), repr(obj)
        # stored as given: the special characters are not escaped
        assert obj.set_latex(r"\hat{\alpha}_{1} \% x") is None
        assert obj._repr_latex_() == wrapped(r"\hat{\alpha}_{1} \% x")
        for latex in (r"\hat{\alpha}_{1} \% x", "", "S"):
            katex.check(wrapped(latex))
        assert (str(obj), repr(obj)) == (text, repr_)
        obj.set_latex("")
        assert obj._repr_latex_() == wrapped("")
        obj.set_latex(latex="S")
        with pytest.raises(TypeError, match="^argument 'latex': "):
            obj.set_latex(1)
        with pytest.raises(TypeError):
            obj.set_latex("T", "U")
        with pytest.raises(TypeError):
            obj.set_latex(text="T")
        assert obj._repr_latex_() == wrapped("S")
        obj.set_latex()
        assert obj._repr_latex_() == printed
        obj.set_latex("S")
        obj.set_latex(None)
        assert obj._repr_latex_() == printed

    def test_custom_latex_is_copied_not_shared(self, katex, m):
        s = m.x + m.y
        s.set_latex("S")
        product = 2 * s
        s.set_latex("T")
        assert product._repr_latex_() == wrapped(r"2 \cdot S")
        assert product.terms[1]._repr_latex_() == wrapped("S")
        e = m.x == 1
        e.set_latex("E")
        both = e & (m.y > 2)
        assert both.terms[0]._repr_latex_() == wrapped("E")
        assert both._repr_latex_() == wrapped(r"x = 1 \land y > 2")  # printed, not E
        e.set_latex(None)
        assert both.terms[0]._repr_latex_() == wrapped("E")
        for latex in (r"2 \cdot S", "S", "E", r"x = 1 \land y > 2"):
            katex.check(latex)


# Every operator on an AddOp s = x + y, in both operand orders: the class of the
# result and its text, repr and LaTeX forms.
S = f"{PX} + {PY}"


def N(value):
    return f"NumberLit(value={value})"


ADD_OPERATIONS = [
    (
        "s + 1",
        lambda s: s + 1,
        "AddOp",
        "x + y + 1",
        f"{S} + {N(1)}",
        "x + y + 1",
    ),
    (
        "1 + s",
        lambda s: 1 + s,
        "AddOp",
        "x + y + 1",
        f"{S} + {N(1)}",
        "x + y + 1",
    ),
    (
        "s - 1",
        lambda s: s - 1,
        "AddOp",
        "x + y - 1",
        f"{S} + {N(-1)}",
        "x + y - 1",
    ),
    (
        "1 - s",
        lambda s: 1 - s,
        "AddOp",
        "- (x + y) + 1",
        f"- ({S}) + {N(1)}",
        r"- \left(x + y\right) + 1",
    ),
    (
        "s * 2",
        lambda s: s * 2,
        "MulOp",
        "2 * (x + y)",
        f"{N(2)} * ({S})",
        r"2 \cdot \left(x + y\right)",
    ),
    (
        "2 * s",
        lambda s: 2 * s,
        "MulOp",
        "2 * (x + y)",
        f"{N(2)} * ({S})",
        r"2 \cdot \left(x + y\right)",
    ),
    (
        "s / 2",
        lambda s: s / 2,
        "MulOp",
        "(x + y) * 2 ** -1",
        f"({S}) * {N(2)} ** {N(-1)}",
        r"\left(x + y\right) \cdot 2^{(-1)}",
    ),
    (
        "2 / s",
        lambda s: 2 / s,
        "MulOp",
        "2 * (x + y) ** -1",
        f"{N(2)} * ({S}) ** {N(-1)}",
        r"2 \cdot \left(x + y\right)^{(-1)}",
    ),
    (
        "s % 2",
        lambda s: s % 2,
        "ModOp",
        "(x + y) % 2",
        f"({S}) % {N(2)}",
        r"\left(x + y\right) \bmod 2",
    ),
    (
        "2 % s",
        lambda s: 2 % s,
        "ModOp",
        "2 % (x + y)",
        f"{N(2)} % ({S})",
        r"2 \bmod \left(x + y\right)",
    ),
    (
        "s ** 2",
        lambda s: s**2,
        "PowOp",
        "(x + y) ** 2",
        f"({S}) ** {N(2)}",
        r"\left(x + y\right)^{2}",
    ),
    (
        "2 ** s",
        lambda s: 2**s,
        "PowOp",
        "2 ** (x + y)",
        f"{N(2)} ** ({S})",
        "2^{x + y}",
    ),
    (
        "pow(s, 2, 3)",
        lambda s: pow(s, 2, 3),
        "ModOp",
        "(x + y) ** 2 % 3",
        f"({S}) ** {N(2)} % {N(3)}",
        r"\left(x + y\right)^{2} \bmod 3",
    ),
    (
        "pow(2, s, 3)",
        lambda s: pow(2, s, 3),
        "ModOp",
        "2 ** (x + y) % 3",
        f"{N(2)} ** ({S}) % {N(3)}",
        r"2^{x + y} \bmod 3",
    ),
    (
        "-s",
        lambda s: -s,
        "MulOp",
        "- (x + y)",
        f"- ({S})",
        r"- \left(x + y\right)",
    ),
    (
        "s < 1",
        lambda s: s < 1,
        "LessThanOp",
        "x + y < 1",
        f"{S} < {N(1)}",
        "x + y < 1",
    ),
    (
        "1 < s",
        lambda s: 1 < s,
        "GreaterThanOp",
        "x + y > 1",
        f"{S} > {N(1)}",
        "x + y > 1",
    ),
    (
        "s <= 1",
        lambda s: s <= 1,
        "LessThanEqualOp",
        "x + y <= 1",
        f"{S} <= {N(1)}",
        r"x + y \leq 1",
    ),
    (
        "s == s",
        lambda s: s == s,
        "EqualOp",
        "x + y == x + y",
        f"{S} == {S}",
        "x + y = x + y",
    ),
    (
        "s != 1",
        lambda s: s != 1,
        "NotEqualOp",
        "x + y != 1",
        f"{S} != {N(1)}",
        r"x + y \neq 1",
    ),
    (
        "s >= 1",
        lambda s: s >= 1,
        "GreaterThanEqualOp",
        "x + y >= 1",
        f"{S} >= {N(1)}",
        r"x + y \geq 1",
    ),
]


class TestOperators:
    @pytest.mark.parametrize(
        "op, result_class, text, repr_, latex",
        [row[1:] for row in ADD_OPERATIONS],
        ids=[row[0] for row in ADD_OPERATIONS],
    )
    def test_operations_of_a_sum(self, katex, m, op, result_class, text, repr_, latex):
        s = m.x + m.y
        result = op(s)
        assert type(result).__name__ == result_class
        assert str(result) == text
        assert repr(result) == repr_
        assert result._repr_latex_() == wrapped(latex)
        katex.check(latex)
        assert str(s) == "x + y"  # the operand is unchanged

    @pytest.mark.parametrize("name", EXPRESSION_CLASSES)
    def test_result_classes_in_both_orders(self, m, name):
        s = SAMPLES[name](m)
        expected = {
            "AddOp": [s + 1, 1 + s, s - m.x, m.x - s, s + m.v, m.v + s],
            "MulOp": [s * 2, 2 * s, s / 2, 2 / s, -s, s * m.x, m.x * s],
            "ModOp": [s % 2, 2 % s, pow(s, 2, 3), pow(2, s, 3)],
            "PowOp": [s**2, 2**s, s**m.x, m.x**s],
            "LessThanOp": [s < 1, 1 > s],
            "LessThanEqualOp": [s <= m.x, 1 >= s],
            "EqualOp": [s == 1, 1 == s],
            "NotEqualOp": [s != 1, 1 != s],
            "GreaterThanOp": [s > 1, 1 < s],
            "GreaterThanEqualOp": [s >= 1, 1 <= s],
        }
        for result_class, results in expected.items():
            assert [type(r).__name__ for r in results] == [result_class] * len(results)
        # a comparison keeps the object on its left, whichever side it was written on
        assert str((1 < s).left) == str(s) and (1 < s).right.value == 1
        # neutral factors and terms give back a new object equal to the operand
        for same in (s * 1, 1 * s, s + 0, s - 0, 0 + s):
            assert type(same).__name__ == name and str(same) == str(s) and same is not s
        assert type(s * 0).__name__ == "NumberLit" and (s * 0).value == 0
        s += 1
        assert type(s).__name__ == "AddOp"

    @pytest.mark.parametrize(
        "expr, expected",
        [
            ("2 * x", [2, "x"]),
            ("x * 2", [2, "x"]),
            ("2 * x * 3", [6, "x"]),
            ("x * 2 * y * 3", [6, "x", "y"]),
            ("2 * x * 0.5", [1.0, "x"]),
            ("-(2 * x)", [-2, "x"]),
            ("-x", [-1, "x"]),
            ("-(-1 * x)", [1, "x"]),
            ("(2 * x * y) * (3 * z)", [6, "x", "y", "z"]),
            ("2 * qn.max(x, y)", [2, "max(x, y)"]),
            ("-qn.max(x, y)", [-1, "max(x, y)"]),
            ("x * 2**62 * 4", [18446744073709551616.0, "x"]),
            ("x + 1", ["x", 1]),
            ("1 + x", ["x", 1]),
            ("1 + x + 2", ["x", 3]),
            ("(x + 1) + (y + 2)", ["x", "y", 3]),
            ("(x + 1) + y", ["x", "y", 1]),
            ("x + (y + z)", ["y", "z", "x"]),
            ("x - 3", ["x", -3]),
            ("x + 1.5 - 1", ["x", 0.5]),
            ("x + (2**63 - 1) + 1", ["x", 9223372036854775808.0]),
        ],
    )
    def test_literal_first_products_and_literal_last_sums(self, m, expr, expected):
        result = eval(expr, {"qn": qn}, {"x": m.x, "y": m.y, "z": m.z})
        assert values(result.terms) == [(type(v), v) for v in expected]

    @pytest.mark.parametrize(
        "expr, result",
        [
            ("(x + 1) + (-1)", "x"),
            ("(x + 1) + (y - 1)", "x + y"),
            ("x + 0.0", "x"),
            ("x * 1.0", "x"),
            ("0.0 * x", "0"),
        ],
    )
    def test_folding_to_a_single_term(self, m, expr, result):
        assert str(eval(expr, {}, {"x": m.x, "y": m.y})) == result

    def test_operands_are_values(self, m):
        p = 2 * m.x * m.y
        q = p * 3
        r = p * p
        assert values(p.terms) == values((2 * m.x * m.y).terms)
        assert values(q.terms) == [(int, 6), (str, "x"), (str, "y")]
        assert str(r) == "4 * x * y * y * x"
        t = p.terms
        t.append(1)
        t[1].set_latex("L")
        assert len(p.terms) == 3 and p.terms is not p.terms
        assert p.terms[1] is not p.terms[1]

    @pytest.mark.parametrize(
        "op, error, message",
        [
            ("p + None", TypeError, "failed to convert into expression."),
            ("None + p", TypeError, "failed to convert into expression."),
            ("p * 'a'", TypeError, "failed to convert into expression."),
            ("p == None", TypeError, "failed to convert into expression."),
            ("p < 'a'", TypeError, "failed to convert into expression."),
            ("p + a", TypeError, "failed to convert into expression."),
            ("p + (x == 1)", TypeError, "failed to convert into expression."),
            ("p / 0", ZeroDivisionError, "division by zero"),
            ("p / -0.0", ZeroDivisionError, "division by zero"),
            ("2 / pv", qn.ModelingError, POSITIVE_POWER),
            ("p / v", qn.ModelingError, POSITIVE_POWER),
            ("p % 0.0", ZeroDivisionError, "modulo by zero"),
            ("pv % 2", qn.ModelingError, "the modulo op contains a decision variable"),
            ("v % p", qn.ModelingError, "the modulo op contains a decision variable"),
            ("p % v", qn.ModelingError, "the modulo op contains a decision variable"),
            ("p ** v", qn.ModelingError, "the exponent contains a decision variable"),
            ("pv ** 0", qn.ModelingError, POSITIVE_POWER),
            ("pow(p, 2, 0)", ZeroDivisionError, "modulo by zero"),
            ("pow(pv, 2, 5)", qn.ModelingError, "the modulo op contains a decision variable"),
            ("pow(p, v, 'a')", TypeError, "failed to convert into expression."),
            ("pow(2, 3, p)", TypeError, "unsupported operand type(s) for ** or pow()"),
            ("s / 0", ZeroDivisionError, "division by zero"),
            ("2 / s", qn.ModelingError, POSITIVE_POWER),
            ("p & (x == 1)", TypeError, "failed to convert into a conditional expression."),
        ],
    )
    def test_errors(self, m, op, error, message):
        env = {
            "p": 2 * m.x * m.y,
            "pv": 2 * m.v,
            "s": qn.sum(m.i, m.vs[m.i]),
            "v": m.v,
            "a": m.a,
            "x": m.x,
        }
        with pytest.raises(error) as info:
            eval(op, {}, env)
        if message.startswith("unsupported"):
            assert str(info.value).startswith(message)
        else:
            assert str(info.value) == message


class TestGetters:
    def test_terms_are_fresh_copies(self, m):
        for obj in (m.x + m.y, qn.min(m.x, m.y), (m.x == 1) & (m.y == 2)):
            first, second = obj.terms, obj.terms
            assert first is not second and first[0] is not second[0]
            first.pop()
            first[0].set_latex("ZZ")
            assert len(obj.terms) == 2
            assert "ZZ" not in obj._repr_latex_()

    def test_reduction_attributes(self, katex, m):
        s = qn.sum((m.i, m.i != 2), m.a[m.i])
        index = s.index
        assert type(index).__name__ == "Element" and repr(index) == EI
        assert index is not s.index
        assert type(s.condition).__name__ == "NotEqualOp" and str(s.condition) == "i != 2"
        assert type(s.operand).__name__ == "Subscript" and str(s.operand) == "a[i]"
        p = qn.prod(m.i, m.x)
        assert p.condition is None
        assert type(p.operand).__name__ == "Placeholder"
        index.set_latex("I")
        latex = r"\sum_{\substack{i = 0\\i \neq 2}}^{N - 1} a_{i}"
        assert s._repr_latex_() == wrapped(latex)
        katex.check(latex)

    def test_comparison_sides(self, katex, m):
        e = m.x == 1
        assert type(e.left).__name__ == "Placeholder" and str(e.left) == "x"
        assert type(e.right).__name__ == "NumberLit" and e.right.value == 1
        assert e.left is not e.left
        g = 1 < m.x + m.y
        assert type(g).__name__ == "GreaterThanOp"
        assert type(g.left).__name__ == "AddOp" and g.right.value == 1
        e.left.set_latex("L")
        assert e._repr_latex_() == wrapped("x = 1")
        katex.check("x = 1")


class TestConditions:
    @pytest.mark.parametrize(
        "expr, expected",
        [
            ("e & g", ("AndOp", ["EqualOp", "GreaterThanOp"])),
            ("g & e", ("AndOp", ["GreaterThanOp", "EqualOp"])),
            ("e | g", ("OrOp", ["EqualOp", "GreaterThanOp"])),
            ("e ^ g", ("XorOp", ["EqualOp", "GreaterThanOp"])),
            ("e & e", ("AndOp", ["EqualOp", "EqualOp"])),
            ("(e & g) & h", ("AndOp", [("AndOp", ["EqualOp", "GreaterThanOp"]), "LessThanOp"])),
            ("e & (g & h)", ("AndOp", ["EqualOp", ("AndOp", ["GreaterThanOp", "LessThanOp"])])),
            ("(e | g) | h", ("OrOp", [("OrOp", ["EqualOp", "GreaterThanOp"]), "LessThanOp"])),
            ("(e ^ g) ^ h", ("XorOp", [("XorOp", ["EqualOp", "GreaterThanOp"]), "LessThanOp"])),
            ("h ^ (e ^ g)", ("XorOp", ["LessThanOp", ("XorOp", ["EqualOp", "GreaterThanOp"])])),
            ("(e & g) | h", ("OrOp", [("AndOp", ["EqualOp", "GreaterThanOp"]), "LessThanOp"])),
            ("(e ^ g) & h", ("AndOp", [("XorOp", ["EqualOp", "GreaterThanOp"]), "LessThanOp"])),
            (
                "(e & g) ^ (h | e)",
                (
                    "XorOp",
                    [("AndOp", ["EqualOp", "GreaterThanOp"]), ("OrOp", ["LessThanOp", "EqualOp"])],
                ),
            ),
            (
                "ne & le & ge",
                ("AndOp", [("AndOp", ["NotEqualOp", "LessThanEqualOp"]), "GreaterThanEqualOp"]),
            ),
        ],
    )
    def test_combinations_never_flatten(self, m, expr, expected):
        env = {
            "e": m.x == 1,
            "g": m.y > 2,
            "h": m.z < 3,
            "ne": m.x != 1,
            "le": m.y <= 2,
            "ge": m.z >= 3,
        }
        assert tree(eval(expr, {}, env)) == expected

    @pytest.mark.parametrize(
        "expr, text, latex",
        [
            ("e & g", "x == 1 and y > 2", r"x = 1 \land y > 2"),
            ("e | g", "x == 1 or y > 2", r"x = 1 \lor y > 2"),
            ("e ^ g", "x == 1 xor y > 2", r"x = 1 \oplus y > 2"),
            ("(e & g) | h", "x == 1 and y > 2 or z < 3", r"x = 1 \land y > 2 \lor z < 3"),
        ],
    )
    def test_combination_printing(self, katex, m, expr, text, latex):
        c = eval(expr, {}, {"e": m.x == 1, "g": m.y > 2, "h": m.z < 3})
        assert str(c) == text
        assert c._repr_latex_() == wrapped(latex)
        katex.check(latex)

    @pytest.mark.parametrize("name", CONDITION_CLASSES)
    def test_non_conditions_are_refused_in_both_orders(self, m, name):
        c = SAMPLES[name](m)
        for other in (True, False, 1, 2.5, None, "a", m.x, m.x + m.y, m.v):
            for op in (
                lambda p, q: p & q,
                lambda p, q: p | q,
                lambda p, q: p ^ q,
            ):
                for left, right in ((c, other), (other, c)):
                    with pytest.raises(
                        TypeError, match=r"^failed to convert into a conditional expression\.$"
                    ):
                        op(left, right)

    def test_augmented_assignment_binds_a_new_object(self, m):
        c = e = m.x == 1
        c &= m.y > 2
        assert type(c).__name__ == "AndOp" and type(e).__name__ == "EqualOp"
        assert str(e) == "x == 1"

    def test_condition_compared_with_an_expression(self, m):
        with pytest.raises(TypeError, match=r"^failed to convert into expression\.$"):
            (m.x == 1) == m.y  # noqa: B015


class TestFunctions:
    @pytest.mark.parametrize("fn, cls", [(qn.min, "MinOp"), (qn.max, "MaxOp")], ids=["min", "max"])
    def test_min_max(self, m, fn, cls):
        for args, terms in [
            ((), []),
            ((m.x,), [(str, "x")]),
            ((1, 2), [(int, 1), (int, 2)]),
            ((m.x, 2.5, m.x), [(str, "x"), (float, 2.5), (str, "x")]),
        ]:
            result = fn(*args)
            assert type(result).__name__ == cls and values(result.terms) == terms
        nested = fn(m.x, fn(m.y, m.z))
        assert [type(t).__name__ for t in nested.terms] == ["Placeholder", cls]

    @pytest.mark.parametrize("fn", [qn.min, qn.max], ids=["min", "max"])
    @pytest.mark.parametrize(
        "args, error, message",
        [
            ("x, v", qn.ModelingError, "the 1-th term contains a decision variable"),
            ("v, y", qn.ModelingError, "the 0-th term contains a decision variable"),
            ("x, y, z, 2 * v", qn.ModelingError, "the 3-th term contains a decision variable"),
            ("x, qn.sum(i, vs[i])", qn.ModelingError, "the 1-th term contains a decision variable"),
            ("x, vs[i]", qn.ModelingError, "the 1-th term contains a decision variable"),
            ("v, 'b'", TypeError, "argument 'operands': failed to convert into expression."),
            ("[x, y]", TypeError, "argument 'operands': failed to convert into expression."),
            ("x, a", TypeError, "argument 'operands': failed to convert into expression."),
            ("x, x == 1", TypeError, "argument 'operands': failed to convert into expression."),
        ],
    )
    def test_min_max_errors(self, m, fn, args, error, message):
        with pytest.raises(error) as info:
            eval(f"fn({args})", {"fn": fn, "qn": qn}, vars(m))
        assert str(info.value) == message
        if error is TypeError:
            assert type(info.value.__cause__) is TypeError

    @pytest.mark.parametrize("fn", [qn.min, qn.max], ids=["min", "max"])
    def test_min_max_refuse_keywords(self, m, fn):
        with pytest.raises(TypeError, match="keyword"):
            fn(m.x, key=1)
        with pytest.raises(TypeError, match="keyword"):
            fn(operands=m.x)

    @pytest.mark.parametrize(
        "fn, cls", [(qn.sum, "SumOp"), (qn.prod, "ProdOp")], ids=["sum", "prod"]
    )
    def test_reduction_levels(self, m, fn, cls):
        cond = m.i != 2
        one = fn(m.i, m.vs[m.i])
        assert type(one).__name__ == cls and type(one.operand).__name__ == "Subscript"
        for index in ([m.i, m.j], (m.i, m.j)):
            outer = fn(index, m.x)
            assert str(outer.index) == "i" and outer.condition is None
            assert type(outer.operand).__name__ == cls and str(outer.operand.index) == "j"
        outer = fn([(m.i, cond), m.j], m.x)
        assert str(outer.condition) == "i != 2" and outer.operand.condition is None
        inner = fn([m.i, (m.j, m.j != m.i)], 1)
        assert inner.condition is None and str(inner.operand.condition) == "j != i"
        assert values([inner.operand.operand]) == [(int, 1)]
        assert type(fn(index=m.i, operand=m.x)).__name__ == cls
        assert type(fn(m.i, fn(m.j, m.x))).__name__ == cls

    def test_sum_prod_forms(self, katex, m):
        s = qn.sum([m.i, (m.j, m.j != m.i)], m.a[m.i] * m.a[m.j])
        assert str(s) == "sum(i in [0..N), sum(j in [0..N) s.t. j != i, a[i] * a[j]))"
        latex = r"\sum_{i = 0}^{N - 1} \sum_{\substack{j = 0\\j \neq i}}^{N - 1} a_{i} \cdot a_{j}"
        assert s._repr_latex_() == wrapped(latex)
        katex.check(latex)
        p = -qn.prod(m.i, m.a[m.i])
        assert [type(t).__name__ for t in p.terms] == ["NumberLit", "ProdOp"]
        assert p.terms[0].value == -1
        assert str(p) == "- prod(i in [0..N), a[i])"

    @pytest.mark.parametrize("fn", [qn.sum, qn.prod], ids=["sum", "prod"])
    @pytest.mark.parametrize(
        "args, error, message",
        [
            ("i, x == 1", TypeError, "argument 'operand': failed to convert into expression."),
            ("i, a", TypeError, "argument 'operand': failed to convert into expression."),
            ("i, 'x'", TypeError, "argument 'operand': failed to convert into expression."),
            ("(i, vs[i] == 1), x", qn.ModelingError, CONDITION_DV),
            ("[i, (j, (j != i) | (vs[j] >= 1))], x", qn.ModelingError, CONDITION_DV),
            ("[], x", qn.ModelingError, EMPTY_INDEX),
            ("(), x", qn.ModelingError, EMPTY_INDEX),
        ],
    )
    def test_sum_prod_errors(self, m, fn, args, error, message):
        with pytest.raises(error) as info:
            eval(f"fn({args})", {"fn": fn}, vars(m))
        assert str(info.value) == message

    @staticmethod
    def item_error(type_name):
        """Why an object of `type_name` is no index item, one form per line."""
        return (
            "failed to extract enum IndexItem ('Element | ConditionalElement')\n"
            "- variant Element (Element): TypeError: failed to extract field "
            f"IndexItem::Element.0, caused by TypeError: '{type_name}' object cannot be "
            "converted to 'Element'\n"
            "- variant ConditionalElement (ConditionalElement): TypeError: "
            f"'{type_name}' object cannot be converted to 'tuple'"
        )

    @pytest.mark.parametrize("fn", [qn.sum, qn.prod], ids=["sum", "prod"])
    @pytest.mark.parametrize(
        "index, single, sequence",
        [
            ("'i'", "str", "a str cannot be read as a list"),
            ("1", "int", "'int' object cannot be converted to 'Sequence'"),
            # a condition given as an item of its own
            ("[i, i != 2]", "list", "NotEqualOp"),
        ],
        ids=["str", "int", "condition item"],
    )
    def test_index_error_message(self, m, fn, index, single, sequence):
        if not sequence.startswith(("a ", "'")):
            sequence = self.item_error(sequence)
        expected = (
            "argument 'index': failed to extract enum Index ('Single | Sequence')\n"
            "- variant Single (Single): TypeError: failed to extract field Index::Single.0, "
            f"caused by TypeError: {self.item_error(single)}\n"
            "- variant Sequence (Sequence): TypeError: failed to extract field "
            f"Index::Sequence.0, caused by TypeError: {sequence}"
        )
        with pytest.raises(TypeError) as info:
            eval(f"fn({index}, x)", {"fn": fn}, vars(m))
        assert str(info.value) == expected
        assert type(info.value.__cause__) is TypeError

    @pytest.mark.parametrize("fn", [qn.sum, qn.prod], ids=["sum", "prod"])
    @pytest.mark.parametrize(
        "args",
        [
            "[i, i != 2], x",
            "(i, i != 2, j), x",
            "(i, x), x",
            "(x, i != 2), x",
            "1, x",
            "None, x",
            "'i', 'x'",
        ],
    )
    def test_index_errors_name_the_argument(self, m, fn, args):
        with pytest.raises(TypeError, match="^argument 'index': failed to extract enum Index"):
            eval(f"fn({args})", {"fn": fn}, vars(m))

    def test_a_memory_error_of_the_index_is_no_refusal(self, m):
        class OutOfMemory(MemoryError):
            pass

        class Items:
            def __len__(self):
                raise OutOfMemory

            def __getitem__(self, k):
                raise OutOfMemory

        with pytest.raises(OutOfMemory):
            qn.sum(Items(), m.x)

    @pytest.mark.parametrize("fn", [qn.sum, qn.prod], ids=["sum", "prod"])
    @pytest.mark.parametrize(
        "call", ["fn(i)", "fn(i, x, y)", "fn(i, x, index=i)", "fn(i, operand=x, other=1)"]
    )
    def test_sum_prod_arguments(self, m, fn, call):
        with pytest.raises(TypeError):
            eval(call, {"fn": fn}, vars(m))


class TestModels:
    """Small models written the way users write them."""

    def test_knapsack(self, katex):
        v = qn.Placeholder("v", ndim=1, description="values")
        w = qn.Placeholder("w", ndim=1, description="weights")
        W = qn.Placeholder("W", description="capacity")
        N = qn.Placeholder("N")
        x = qn.BinaryVar("x", shape=[N])
        i = qn.Element("i", belong_to=(0, N))

        objective = qn.sum(i, v[i] * x[i])
        capacity = qn.sum(i, w[i] * x[i]) <= W
        assert type(objective).__name__ == "SumOp"
        assert type(capacity).__name__ == "LessThanEqualOp"
        assert str(objective) == "sum(i in [0..N), v[i] * x[i])"
        assert str(capacity) == "sum(i in [0..N), w[i] * x[i]) <= W"
        cases = [
            (objective, r"\sum_{i = 0}^{N - 1} v_{i} \cdot x_{i}"),
            (capacity, r"\sum_{i = 0}^{N - 1} w_{i} \cdot x_{i} \leq W"),
            (-objective, r"- \sum_{i = 0}^{N - 1} v_{i} \cdot x_{i}"),
        ]
        for obj, latex in cases:
            assert obj._repr_latex_() == wrapped(latex)
            katex.check(latex)

    def test_travelling_salesman(self, katex):
        d = qn.Placeholder("d", ndim=2)
        N = qn.Placeholder("N")
        x = qn.BinaryVar("x", shape=[N, N])
        i = qn.Element("i", belong_to=(0, N))
        j = qn.Element("j", belong_to=(0, N))
        t = qn.Element("t", belong_to=(0, N))

        distance = qn.sum([i, j, t], d[i, j] * x[i, t] * x[j, (t + 1) % N])
        one_city_each_time = qn.sum(i, x[i, t]) == 1  # for every t
        one_time_each_city = qn.sum(t, x[i, t]) == 1  # for every i
        no_self_loop = qn.sum((i, i != j), x[i, j]) >= 0

        cases = [
            (
                distance,
                "sum(i in [0..N), sum(j in [0..N), sum(t in [0..N), "
                "d[i, j] * x[i, t] * x[j, (t + 1) % N])))",
                r"\sum_{i = 0}^{N - 1} \sum_{j = 0}^{N - 1} \sum_{t = 0}^{N - 1} "
                r"d_{i, j} \cdot x_{i, t} \cdot x_{j, \left(t + 1\right) \bmod N}",
            ),
            (
                one_city_each_time,
                "sum(i in [0..N), x[i, t]) == 1",
                r"\sum_{i = 0}^{N - 1} x_{i, t} = 1",
            ),
            (
                one_time_each_city,
                "sum(t in [0..N), x[i, t]) == 1",
                r"\sum_{t = 0}^{N - 1} x_{i, t} = 1",
            ),
            (
                no_self_loop,
                "sum(i in [0..N) s.t. i != j, x[i, j]) >= 0",
                r"\sum_{\substack{i = 0\\i \neq j}}^{N - 1} x_{i, j} \geq 0",
            ),
        ]
        for obj, text, latex in cases:
            assert str(obj) == text
            assert obj._repr_latex_() == wrapped(latex)
            katex.check(latex)
        assert type(one_city_each_time).__name__ == type(one_time_each_city).__name__ == "EqualOp"
        assert type(distance.operand.operand.operand).__name__ == "MulOp"

    def test_sums_and_products_built_in_loops(self):
        """Long sums and products built one term at a time stay values: every
        intermediate result keeps its own terms while later ones grow from it,
        and the result is the same as one built in one go."""
        N = qn.Placeholder("N")
        x = qn.BinaryVar("x", shape=[N])
        a = qn.Placeholder("a", ndim=1)
        n = 3000
        sums, products = [], []
        s, p = x[0] + 1, a[0] * 2
        for k in range(1, n):
            s = s + x[k] if k % 2 else x[k] + s
            p = p * a[k]
            if k % 500 == 0:
                sums.append((k, s))
                products.append((k, p))
        branches = [s + 5, s - x[0], s + s]
        for k, earlier in sums:
            assert len(earlier.terms) == k + 2
            assert str(earlier.terms[-1]) == "1"
        for k, earlier in products:
            assert len(earlier.terms) == k + 2
            assert str(earlier.terms[0]) == "2"
        assert [len(b.terms) for b in branches] == [n + 1, n + 2, 2 * n + 1]
        assert str(branches[0].terms[-1]) == "6" and str(s.terms[-1]) == "1"

        assert str(s) == " + ".join(f"x[{k}]" for k in range(n)) + " + 1"
        at_once = x[0]
        for k in range(1, n):
            at_once = at_once + x[k]
        assert qn.is_same(s, at_once + 1)
        assert not qn.is_same(s, at_once + 2)

        function = qn.Interpreter({"N": n}).eval_expr(s)
        assert function.constant_term == 1
        assert sorted(function.linear_terms.values()) == [1.0] * n
