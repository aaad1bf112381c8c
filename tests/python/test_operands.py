"""The operand classes: Placeholder, Element with Range, Subscript, ArrayLength
and NumberLit: construction, attributes, printing, operators and indexing.

Most tables hold Python source text: it is evaluated against this module's
objects and also serves as the case's id."""

import inspect
import math

import numpy as np
import pytest

import quennic as qn

ME = qn.ModelingError
TE = TypeError

# Scalar placeholders x, y, n; one-, two- and three-dimensional v, a, t;
# elements i over [0, n), j over [0, 5) and e over the rows of a; the scalar
# subscript s = a[i, j], the array length L of a along axis 0, the literal 2.
x = qn.Placeholder("x")
y = qn.Placeholder("y")
n = qn.Placeholder("n")
v = qn.Placeholder("v", ndim=1)
a = qn.Placeholder("a", ndim=2)
t = qn.Placeholder("t", ndim=3)
i = qn.Element("i", n)
j = qn.Element("j", 5)
e = qn.Element("e", a)
s = a[i, j]
L = qn.ArrayLength(a, 0)
two = qn.NumberLit(2)

I_REPR = "Element(name='i', belong_to=(NumberLit(value=0), Placeholder(name='n', ndim=0)))"
J_REPR = "Element(name='j', belong_to=(NumberLit(value=0), NumberLit(value=5)))"
A_REPR = "Placeholder(name='a', ndim=2)"
E_REPR = f"Element(name='e', belong_to={A_REPR})"
FAILED = "failed to convert into expression."


def run(src, **names):
    return eval(src, globals(), names)


def raises(exc, message, src, **names):
    with pytest.raises(exc) as info:
        run(src, **names)
    if message is not None:
        assert str(info.value) == message
    return info.value


def not_str(arg, type_name):
    return f"argument '{arg}': '{type_name}' object cannot be converted to 'str'"


def not_int(arg, type_name):
    return f"argument '{arg}': '{type_name}' object cannot be interpreted as an integer"


def scalar(what):
    return f"ModelingError: the scalar `{what}` is not subscriptable"


def too_many(count, var, ndim):
    return (f"ModelingError: the number of subscripts (= {count}) is greater than the "
            f"dimensionality of the variable `{var}` (= {ndim})")


def out_of_bounds(axis, array):
    return f"axis {axis} is out of bounds for the axis of the array {array}"


def by_source(argnames, rows):
    """A table whose rows start with source text, which names each case."""
    return pytest.mark.parametrize(
        argnames, rows, ids=[r[0] if isinstance(r, tuple) else r for r in rows])


def name_of(obj):
    return getattr(obj, "__qualname__", "")


# ---- class frame and signatures ----------------------------------------------------------

CLASSES = [
    (qn.Placeholder, "A class for creating a placeholder"),
    (qn.Element, "A class for creating an element"),
    (qn.Range, "A class representing a half-open interval."),
    (qn.Subscript, "A class for representing a subscripted variable"),
    (qn.ArrayLength, "A class for referring to the length of an array at a given axis."),
    (qn.NumberLit, "A class for creating a number literal"),
]


@pytest.mark.parametrize("cls, first_line", CLASSES, ids=name_of)
def test_class_frame(cls, first_line):
    assert cls.__module__ == "quennic"
    assert repr(cls) == f"<class 'quennic.{cls.__name__}'>"
    assert cls.__doc__.splitlines()[0] == first_line
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


LEN_AT_SIG = "(self, /, axis, *, latex=None, description=None)"


@pytest.mark.parametrize(
    "obj, signature",
    [
        (qn.Placeholder, "(name, *, ndim=None, shape=None, dtype=None, jagged=False, latex=None, "
                         "description=None)"),
        (qn.Element, "(name, belong_to, *, latex=None, description=None)"),
        (qn.ArrayLength, "(array, axis, *, latex=None, description=None)"),
        (qn.NumberLit, "(value)"),
        (qn.Placeholder.len_at, LEN_AT_SIG),
        (qn.Element.len_at, LEN_AT_SIG),
        (qn.Subscript.len_at, LEN_AT_SIG),
        *[(c.set_latex, "(self, /, latex=None)")
          for c in (qn.Placeholder, qn.Element, qn.Subscript, qn.ArrayLength)],
        *[(c._repr_latex_, "(self, /)")
          for c in (qn.Placeholder, qn.Element, qn.Subscript, qn.ArrayLength, qn.NumberLit)],
    ],
    ids=name_of,
)
def test_signatures(obj, signature):
    assert str(inspect.signature(obj)) == signature


@pytest.mark.parametrize("cls", [qn.Range, qn.Subscript], ids=name_of)
def test_classes_without_constructor(cls):
    assert cls.__text_signature__ is None
    with pytest.raises(TE, match=f"^No constructor defined for {cls.__name__}$"):
        cls()


@pytest.mark.parametrize(
    "cls, missing",
    [
        (qn.NumberLit, ("set_latex", "len_at", "shape", "__getitem__")),
        (qn.ArrayLength, ("len_at", "shape", "ndim", "__getitem__")),
    ],
    ids=name_of,
)
def test_members_a_class_lacks(cls, missing):
    for member in missing:
        assert not hasattr(cls, member)


def test_attributes_are_read_only_and_undocumented():
    with pytest.raises(AttributeError):
        x.name = "z"
    with pytest.raises(AttributeError):
        x.anything = 1
    assert qn.Placeholder.name.__doc__ is None
    assert qn.NumberLit.value.__doc__ is None


# ---- Placeholder -------------------------------------------------------------------------

@by_source(
    "src, ndim, shape, text_repr",
    [
        ("qn.Placeholder('p')", 0, [], "Placeholder(name='p', ndim=0)"),
        ("qn.Placeholder('p', ndim=0)", 0, [], "Placeholder(name='p', ndim=0)"),
        ("qn.Placeholder('p', ndim=2, shape=[None, 3])", 2,
         ["ArrayLength(array=Placeholder(name='p', ndim=2), axis=0)", "NumberLit(value=3)"],
         "Placeholder(name='p', ndim=2)"),
        ("qn.Placeholder('p', shape=(n, None))", 2,
         ["Placeholder(name='n', ndim=0)",
          "ArrayLength(array=Placeholder(name='p', ndim=2), axis=1)"],
         "Placeholder(name='p', ndim=2)"),
        ("qn.Placeholder(name='p', shape=np.array([4]))", 1, ["NumberLit(value=4)"],
         "Placeholder(name='p', ndim=1)"),
        (r"qn.Placeholder('p', ndim=1, latex='\\hat{p}', description='weights')", 1,
         ["ArrayLength(array=Placeholder(name='p', ndim=1, latex='\\hat{p}', "
          "description='weights'), axis=0)"],
         "Placeholder(name='p', ndim=1, latex='\\hat{p}', description='weights')"),
    ],
)
def test_placeholder_construction(src, ndim, shape, text_repr):
    p = run(src)
    assert p.name == "p" and p.ndim == ndim
    assert [repr(d) for d in p.shape] == shape
    assert repr(p) == text_repr


def test_placeholder_optional_attributes():
    p = qn.Placeholder("p")
    assert (p.dtype, p.jagged, p.description) == (None, False, None)
    q = qn.Placeholder("q", ndim=1, dtype=qn.DataType.INTEGER, jagged=True, description="d")
    assert (q.dtype, q.jagged, q.description) == (qn.DataType.INTEGER, True, "d")
    assert type(q.shape[0]) is qn.ArrayLength
    assert type(qn.Placeholder("r", shape=[n]).shape[0]) is qn.Placeholder


@by_source(
    "src, exc, message",
    [
        ("qn.Placeholder()", TE, None),
        ("qn.Placeholder('x', 2)", TE, None),
        ("qn.Placeholder('x', size=2)", TE, None),
        ("qn.Placeholder(1)", TE, not_str("name", "int")),
        ("qn.Placeholder('x', ndim=1.5)", TE, not_int("ndim", "float")),
        ("qn.Placeholder('x', ndim=-1)", OverflowError, None),
        ("qn.Placeholder('x', ndim=2**64)", OverflowError, None),
        ("qn.Placeholder('x', shape='ab')", TE, "argument 'shape': a str cannot be read as a list"),
        ("qn.Placeholder('x', shape={1})", TE,
         "argument 'shape': 'set' object cannot be converted to 'Sequence'"),
        ("qn.Placeholder('x', shape=[v])", TE, f"argument 'shape': {FAILED}"),
        ("qn.Placeholder('x', shape=[1, 'a'])", TE, f"argument 'shape': {FAILED}"),
        ("qn.Placeholder('x', dtype='INTEGER')", TE,
         "argument 'dtype': 'str' object cannot be converted to 'DataType'"),
        ("qn.Placeholder('x', jagged=None)", TE,
         "argument 'jagged': 'NoneType' object cannot be converted to 'bool'"),
        ("qn.Placeholder('x', latex=1)", TE, not_str("latex", "int")),
        ("qn.Placeholder('x', description=b'd')", TE, not_str("description", "bytes")),
        ("qn.Placeholder('x', ndim=3, shape=[None, None])", ValueError,
         "The length of the shape must be equal to the number of dimensions: expected 3, "
         "but got 2."),
    ],
)
def test_placeholder_refusals(src, exc, message):
    raises(exc, message, src)


def test_argument_error_keeps_its_cause():
    err = raises(TE, None, "qn.Placeholder('x', ndim='2')")
    assert str(err).startswith("argument 'ndim': ")
    assert type(err.__cause__) is TypeError
    assert str(err).endswith(str(err.__cause__))


def test_placeholder_shape_of_a_huge_ndim_is_a_memory_error():
    with pytest.raises(MemoryError, match=f"^cannot make a tuple of {2**64 - 1} items$"):
        qn.Placeholder("h", ndim=2**64 - 1).shape


# ---- Element and Range -------------------------------------------------------------------

@by_source(
    "belong_to, ndim, set_class, set_text",
    [
        ("10", 0, qn.Range, "[0..10)"),
        ("(0, 10)", 0, qn.Range, "[0..10)"),
        ("10.0", 0, qn.Range, "[0..10)"),
        ("True", 0, qn.Range, "[0..1)"),
        ("np.int64(3)", 0, qn.Range, "[0..3)"),
        ("2**64", 0, qn.Range, "[0..18446744073709552000)"),
        ("n", 0, qn.Range, "[0..n)"),
        ("(0, n)", 0, qn.Range, "[0..n)"),
        ("(5, n)", 0, qn.Range, "[5..n)"),
        ("(-3, float('nan'))", 0, qn.Range, "[-3..NaN)"),
        ("j + 1", 0, qn.Range, "[0..j + 1)"),
        ("a[0, 1]", 0, qn.Range, "[0..a[0, 1])"),
        ("v", 0, qn.Placeholder, "v"),
        ("a", 1, qn.Placeholder, "a"),
        ("e", 0, qn.Element, "e"),
        ("t[i]", 1, qn.Subscript, "t[i]"),
    ],
)
def test_element_sets(belong_to, ndim, set_class, set_text):
    el = qn.Element("k", run(belong_to))
    assert (el.name, el.ndim, el.description) == ("k", ndim, None)
    assert type(el.belong_to) is set_class and str(el.belong_to) == set_text
    assert len(el.shape) == ndim


def test_equal_sets_print_alike():
    same = [qn.Element("i", 10), qn.Element("i", belong_to=(0, 10)), qn.Element("i", 10.0)]
    assert {repr(el) for el in same} == {
        "Element(name='i', belong_to=(NumberLit(value=0), NumberLit(value=10)))"}
    assert repr(qn.Element("i", n)) == repr(qn.Element("i", (0, n))) == I_REPR


def test_range_members():
    r = qn.Element("i", 10).belong_to
    assert (r.start.value, r.end.value) == (0, 10)
    assert type(r.start) is qn.NumberLit
    assert str(r) == "[0..10)"
    assert repr(r) == "(NumberLit(value=0), NumberLit(value=10))"
    assert hash(r) == hash(r)
    assert r == r and r != i.belong_to and i.belong_to != i.belong_to
    with pytest.raises(TypeError):
        r + 1


SET_FAILED = "failed to convert into a set"


@by_source(
    "src, exc, message",
    [
        ("qn.Element('i', 0)", ValueError, "`Range.start` (= 0) is equal to `Range.end` (= 0)"),
        ("qn.Element('i', -1)", ValueError,
         "`Range.start` (= 0) is larger than `Range.end` (= -1)"),
        ("qn.Element('i', (2.0, 2))", ValueError,
         "`Range.start` (= 2) is equal to `Range.end` (= 2)"),
        ("qn.Element('i', (3, 1.5))", ValueError,
         "`Range.start` (= 3) is larger than `Range.end` (= 1.5)"),
        ("qn.Element('i', [0, 10])", TE, SET_FAILED),
        ("qn.Element('i', range(10))", TE, SET_FAILED),
        ("qn.Element('i', (0, 5, 1))", TE, SET_FAILED),
        ("qn.Element('i', (0, 'a'))", TE, SET_FAILED),
        ("qn.Element('i', 'abc')", TE, SET_FAILED),
        ("qn.Element('i', None)", TE, SET_FAILED),
        ("qn.Element('k', j.belong_to)", TE, SET_FAILED),
        ("qn.Element('i', 10, latex=5)", TE, not_str("latex", "int")),
        ("qn.Element('i', 'abc', latex=5)", TE, not_str("latex", "int")),
        ("qn.Element(1, 10)", TE, not_str("name", "int")),
        ("qn.Element('i')", TE, None),
        ("qn.Element('i', 10, 'd')", TE, None),
    ],
)
def test_element_refusals(src, exc, message):
    raises(exc, message, src)


def test_element_shape_and_len_at():
    (length,) = e.shape
    assert repr(length) == f"ArrayLength(array={E_REPR}, axis=0)"
    assert i.shape == ()
    got = e.len_at(0, latex="n_e", description="d")
    assert repr(got) == f"ArrayLength(array={E_REPR}, axis=0, latex='n_e', description='d')"
    assert got._repr_latex_() == r"$$\displaystyle n_e$$"
    f = qn.Element("f", e)
    assert f.ndim == 0 and repr(f.belong_to) == E_REPR


# ---- item access -------------------------------------------------------------------------

@by_source(
    "src, text, ndim",
    [
        ("a[0]", "a[0]", 1),
        ("a[0, 1]", "a[0, 1]", 0),
        ("a[(0, 1)]", "a[0, 1]", 0),
        ("a[[i, j]]", "a[i, j]", 0),
        ("a[i + 1, np.int64(2)]", "a[i + 1, 2]", 0),
        ("a[1.5]", "a[1.5]", 1),
        ("a[two]", "a[2]", 1),
        ("a[L]", "a[len(a, 0)]", 1),
        ("a[i][j]", "a[i, j]", 0),
        ("t[i][j, 0]", "t[i, j, 0]", 0),
        ("e[i]", "e[i]", 0),
        ("qn.Element('f', t)[i][j]", "f[i, j]", 0),
    ],
)
def test_indexing(src, text, ndim):
    got = run(src)
    assert type(got) is qn.Subscript
    assert (str(got), got.ndim) == (text, ndim)


def test_subscript_again_equals_one_subscript():
    assert repr(a[i][j]) == repr(a[i, j]) == f"{A_REPR}[{I_REPR}, {J_REPR}]"
    assert repr(a[i].variable) == A_REPR and type(a[i].variable) is qn.Placeholder
    assert [repr(d) for d in a[i, 2].subscripts] == [I_REPR, "NumberLit(value=2)"]
    assert repr(e[0].variable) == E_REPR


@by_source(
    "src, exc, message",
    [
        ("x[0]", TE, scalar("Placeholder { name: x }")),
        ("x['a']", TE, scalar("Placeholder { name: x }")),
        ("i[0]", TE, scalar("Element { name: i }")),
        ("s[0]", TE, scalar("a[i, j]")),
        ("s['a']", TE, scalar("a[i, j]")),
        ("a[0, 1, 2]", IndexError, too_many(3, "a", 2)),
        ("a[i][j, 0]", IndexError, too_many(2, "a[i]", 1)),
        ("e[0, 1]", IndexError, too_many(2, "e", 1)),
        ("a[()]", ME, "the number of subscripts is zero"),
        ("a[[]]", ME, "the number of subscripts is zero"),
        ("a['ij']", TE, "a str cannot be read as a list"),
        ("a[0:1]", TE, "'slice' object cannot be converted to 'Sequence'"),
        ("a[None]", TE, "'NoneType' object cannot be converted to 'Sequence'"),
        ("a[v]", TE, "'Placeholder' object cannot be converted to 'Sequence'"),
        ("a[0, v]", TE, FAILED),
        ("a[x == 1]", TE, "'EqualOp' object cannot be converted to 'Sequence'"),
    ],
)
def test_indexing_errors(src, exc, message):
    raises(exc, message, src)


class ShrinksItsList:
    """An index whose conversion empties the list that holds it."""

    def __init__(self, owner):
        self.owner = owner

    def __index__(self):
        self.owner.clear()
        return 0


def test_a_list_changed_while_it_is_read():
    # The items are read from a snapshot of the list, whatever their
    # conversion does to it.
    index = []
    index += [ShrinksItsList(index), 1]
    assert str(a[index]) == "a[0, 1]"
    shape = []
    shape += [ShrinksItsList(shape), 3, 4]
    assert qn.Placeholder("p", shape=shape).ndim == 3


@pytest.mark.parametrize("obj", [a, e, a[0]], ids=["Placeholder", "Element", "Subscript"])
def test_indexable_objects_are_not_iterable(obj):
    with pytest.raises(TypeError):
        iter(obj)
    with pytest.raises(TypeError):
        0 in obj
    with pytest.raises(TypeError):
        len(obj)


def test_subscript_latex_is_dropped_by_subscripting_again():
    ti = t[i]
    ti.set_latex("S")
    assert ti._repr_latex_() == r"$$\displaystyle S$$"
    assert ti[j]._repr_latex_() == r"$$\displaystyle t_{i, j}$$"


def test_subscript_shape_is_its_own_length_even_with_a_declared_shape():
    shape = qn.Placeholder("d", shape=[3, 4, 5])[i].shape
    assert [type(d) for d in shape] == [qn.ArrayLength, qn.ArrayLength]
    assert [(str(d.array), d.axis) for d in shape] == [("d[i]", 0), ("d[i]", 1)]
    assert s.shape == ()


# ---- len_at and ArrayLength ---------------------------------------------------------------

@by_source(
    "src, exc, message",
    [
        ("x.len_at(0)", ME, "the placeholder x is a scalar"),
        ("a.len_at(2)", ME, out_of_bounds(2, "a")),
        ("i.len_at(0)", ME, "the element i is a scalar"),
        ("e.len_at(1)", ME, out_of_bounds(1, "e")),
        ("s.len_at(0)", ME, "Can't get length of a scalar"),
        ("t[i].len_at(2)", ME, out_of_bounds(2, "t[i]")),
        ("a.len_at(-1)", OverflowError, None),
        ("a.len_at(1.0)", TE, not_int("axis", "float")),
        ("a.len_at(0, latex=1)", TE, not_str("latex", "int")),
        ("x.len_at(0, description=1)", TE, not_str("description", "int")),
        ("a.len_at(0, 'N')", TE, None),
        ("a.len_at()", TE, None),
    ],
)
def test_len_at_errors(src, exc, message):
    raises(exc, message, src)


@by_source(
    "src, text, axis",
    [
        ("a.len_at(1)", "len(a, 1)", 1),
        ("a.len_at(axis=0, latex='N')", "len(a, 0)", 0),
        ("t[i].len_at(1, description='d')", "len(t[i], 1)", 1),
        ("e.len_at(0)", "len(e, 0)", 0),
    ],
)
def test_len_at(src, text, axis):
    got = run(src)
    assert type(got) is qn.ArrayLength and (str(got), got.axis) == (text, axis)


def test_array_length_members():
    N = qn.ArrayLength(a, 1, latex="N", description="rows")
    assert (str(N), N.axis, N.description) == ("len(a, 1)", 1, "rows")
    assert repr(N) == f"ArrayLength(array={A_REPR}, axis=1, latex='N', description='rows')"
    assert N.array is not N.array and repr(N.array) == A_REPR
    N.array.set_latex("Z")
    assert N._repr_latex_() == r"$$\displaystyle N$$"
    assert repr(qn.ArrayLength(array=e, axis=0).array) == E_REPR
    assert type(qn.ArrayLength(t[i], 0).array) is qn.Subscript


ARRAY_UNION = (
    "argument 'array': failed to extract enum Array "
    "('Placeholder | Element | SubscriptedVariable')\n"
    "- variant Placeholder (Placeholder): TypeError: failed to extract field "
    "Array::Placeholder.0, caused by TypeError: 'int' object cannot be converted to 'Placeholder'\n"
    "- variant Element (Element): TypeError: failed to extract field Array::Element.0, "
    "caused by TypeError: 'int' object cannot be converted to 'Element'\n"
    "- variant SubscriptedVariable (SubscriptedVariable): TypeError: failed to extract field "
    "Array::SubscriptedVariable.0, caused by TypeError: 'int' object cannot be converted to "
    "'Subscript'"
)


@by_source(
    "src, exc, message",
    [
        ("qn.ArrayLength(a, 2)", ME, out_of_bounds(2, "a")),
        ("qn.ArrayLength(x, 0)", ME, out_of_bounds(0, "x")),
        ("qn.ArrayLength(s, 0)", ME, out_of_bounds(0, "a[i, j]")),
        ("qn.ArrayLength(3, 0)", TE, ARRAY_UNION),
        ("qn.ArrayLength(a, -1)", OverflowError, None),
        ("qn.ArrayLength(a, '0')", TE, not_int("axis", "str")),
        ("qn.ArrayLength(a, 0, latex=0)", TE, not_str("latex", "int")),
        ("qn.ArrayLength(a, 0, 'N')", TE, None),
    ],
)
def test_array_length_refusals(src, exc, message):
    raises(exc, message, src)


# ---- NumberLit ---------------------------------------------------------------------------

@by_source(
    "src, held, dtype",
    [
        ("3", 3, qn.DataType.INTEGER),
        ("-2.5", -2.5, qn.DataType.FLOAT),
        ("1.0", 1.0, qn.DataType.FLOAT),
        ("True", 1, qn.DataType.INTEGER),
        ("np.int64(7)", 7, qn.DataType.INTEGER),
        ("np.float32(0.5)", 0.5, qn.DataType.FLOAT),
        ("2**63", 9223372036854775808.0, qn.DataType.FLOAT),
        ("-2**63", -2**63, qn.DataType.INTEGER),
        ("float('inf')", float("inf"), qn.DataType.FLOAT),
    ],
)
def test_number_lit_values(src, held, dtype):
    lit = qn.NumberLit(run(src))
    assert lit.value == held and type(lit.value) is type(held)
    assert lit.dtype == dtype


@by_source(
    "src",
    ["qn.NumberLit('1')", "qn.NumberLit(None)", "qn.NumberLit(10**400)", "qn.NumberLit()",
     "qn.NumberLit(1, 2)", "qn.NumberLit(val=1)"],
)
def test_number_lit_refusals(src):
    raises(TE, None, src)


def test_number_lit_conversion_error_names_both_attempts():
    err = str(raises(TE, None, "qn.NumberLit('1')"))
    assert err.startswith(
        "argument 'value': failed to extract enum NumericValue ('Integer | Float')\n"
        "- variant Integer (Integer): TypeError: failed to extract field "
        "NumericValue::Integer.0, caused by TypeError: ")
    assert "\n- variant Float (Float): TypeError: failed to extract field NumericValue::Float.0" \
        in err
    assert qn.NumberLit(value=4).value == 4


@pytest.mark.parametrize(
    "value, negated",
    [(5, -5), (-2.5, 2.5), (0.0, -0.0), (-2**63, 2.0**63)],
    ids=["int", "float", "zero", "min-int64-gives-float"],
)
def test_number_lit_negation(value, negated):
    got = -qn.NumberLit(value)
    assert type(got) is qn.NumberLit
    assert got.value == negated and type(got.value) is type(negated)
    assert math.copysign(1, got.value) == math.copysign(1, negated)


# ---- printing ----------------------------------------------------------------------------

@by_source(
    "src, text, text_repr, latex",
    [
        ("x", "x", "Placeholder(name='x', ndim=0)", "x"),
        (r"qn.Placeholder('a', ndim=1, latex='\\hat{a}', description='weights')", "a",
         "Placeholder(name='a', ndim=1, latex='\\hat{a}', description='weights')", r"\hat{a}"),
        ("qn.Placeholder('x_1', ndim=2)", "x_1", "Placeholder(name='x_1', ndim=2)", "x_1"),
        ("i", "i", I_REPR, "i"),
        ("qn.Element('i', 10, latex='x', description='d')", "i",
         "Element(name='i', belong_to=(NumberLit(value=0), NumberLit(value=10)), latex='x', "
         "description='d')", "x"),
        ("qn.Element('f', e)", "f", f"Element(name='f', belong_to={E_REPR})", "f"),
        ("qn.Element('g', t[i])", "g",
         f"Element(name='g', belong_to=Placeholder(name='t', ndim=3)[{I_REPR}])", "g"),
        ("s", "a[i, j]", f"{A_REPR}[{I_REPR}, {J_REPR}]", "a_{i, j}"),
        ("a[i + 1, 0]", "a[i + 1, 0]",
         f"{A_REPR}[{I_REPR} + NumberLit(value=1), NumberLit(value=0)]", "a_{i + 1, 0}"),
        ("L", "len(a, 0)", f"ArrayLength(array={A_REPR}, axis=0)",
         r"\mathrm{len}\left(a, 0\right)"),
        ("qn.ArrayLength(t[i], 1)", "len(t[i], 1)",
         f"ArrayLength(array=Placeholder(name='t', ndim=3)[{I_REPR}], axis=1)",
         r"\mathrm{len}\left(t_{i}, 1\right)"),
        ("qn.ArrayLength(a, 0, latex='N', description='rows')", "len(a, 0)",
         f"ArrayLength(array={A_REPR}, axis=0, latex='N', description='rows')", "N"),
    ],
)
def test_printing(katex, src, text, text_repr, latex):
    obj = run(src)
    assert str(obj) == text
    assert repr(obj) == text_repr
    assert obj._repr_latex_() == f"$$\\displaystyle {latex}$$"
    katex.check(obj._repr_latex_())


@pytest.mark.parametrize(
    "value, text, latex",
    [(3, "3", "3"), (-2.5, "-2.5", "(-2.5)"), (1.0, "1", "1"), (-0.0, "-0", "(-0)"),
     (1e20, "100000000000000000000", "100000000000000000000"),
     (1e-7, "0.0000001", "0.0000001"),
     (1e23, "1" + "0" * 23, "1" + "0" * 23), (2.0**63, "9223372036854776000", "9223372036854776000")],
)
def test_number_lit_printing(katex, value, text, latex):
    lit = qn.NumberLit(value)
    assert (str(lit), repr(lit)) == (text, f"NumberLit(value={text})")
    assert lit._repr_latex_() == latex
    katex.check(latex)


def test_printing_needs_no_scalar():
    assert str(a) == "a" and repr(t[i]).startswith("Placeholder(name='t', ndim=3)[")
    raises(ME, "the dimensionality of the Placeholder { name: a } must be zero, but is actually 2",
           "-a")


@by_source(
    "src",
    ["qn.Placeholder('p')", "qn.Element('p', 3)", "qn.Placeholder('p', ndim=1)[0]",
     "qn.ArrayLength(qn.Placeholder('p', ndim=1), 0)"],
)
def test_set_latex(katex, src):
    obj = run(src)
    default = obj._repr_latex_()
    assert obj.set_latex(r"\alpha") is None
    assert obj._repr_latex_() == r"$$\displaystyle \alpha$$"
    before = obj + 1
    obj.set_latex(latex=r"\beta")
    assert before._repr_latex_() == r"$$\displaystyle \alpha + 1$$"
    katex.check(before._repr_latex_())
    raises(TE, not_str("latex", "int"), "obj.set_latex(1)", obj=obj)
    assert obj._repr_latex_() == r"$$\displaystyle \beta$$"
    obj.set_latex()
    assert obj._repr_latex_() == default
    obj.set_latex("x")
    obj.set_latex(None)
    assert obj._repr_latex_() == default


def test_objects_hold_copies():
    p = qn.Placeholder("p", ndim=1)
    sub = p[0]
    el = qn.Element("k", p)
    p.set_latex("P")
    assert sub._repr_latex_() == r"$$\displaystyle p_{0}$$"
    el.belong_to.set_latex("Q")
    assert repr(el.belong_to) == "Placeholder(name='p', ndim=1)"


# ---- operators ---------------------------------------------------------------------------

OPERATORS = [
    # (expression, class of the result, its text)
    ("x + 1", "AddOp", "x + 1"),
    ("1 + x", "AddOp", "x + 1"),
    ("x - 1", "AddOp", "x - 1"),
    ("1 - x", "AddOp", "- x + 1"),
    ("2 * x", "MulOp", "2 * x"),
    ("x * y", "MulOp", "x * y"),
    ("x / 2", "MulOp", "x * 2 ** -1"),
    ("2 / x", "MulOp", "2 * x ** -1"),
    ("x % 3", "ModOp", "x % 3"),
    ("3 % x", "ModOp", "3 % x"),
    ("x ** 2", "PowOp", "x ** 2"),
    ("2 ** x", "PowOp", "2 ** x"),
    ("pow(x, 2, 5)", "ModOp", "x ** 2 % 5"),
    ("pow(2, x, 5)", "ModOp", "2 ** x % 5"),
    ("pow(x, y, x)", "ModOp", "x ** y % x"),
    ("-x", "MulOp", "- x"),
    ("x + 0", "Placeholder", "x"),
    ("i + 1", "AddOp", "i + 1"),
    ("1 - i", "AddOp", "- i + 1"),
    ("i ** 2", "PowOp", "i ** 2"),
    ("2 ** i", "PowOp", "2 ** i"),
    ("-i", "MulOp", "- i"),
    ("s * x", "MulOp", "a[i, j] * x"),
    ("x * s", "MulOp", "x * a[i, j]"),
    ("pow(s, 2, 3)", "ModOp", "a[i, j] ** 2 % 3"),
    ("2 ** s", "PowOp", "2 ** a[i, j]"),
    ("-s", "MulOp", "- a[i, j]"),
    ("L - 1", "AddOp", "len(a, 0) - 1"),
    ("2 * L", "MulOp", "2 * len(a, 0)"),
    ("L % 2", "ModOp", "len(a, 0) % 2"),
    ("pow(2, L, 3)", "ModOp", "2 ** len(a, 0) % 3"),
    ("-L", "MulOp", "- len(a, 0)"),
    ("two + 3", "NumberLit", "5"),
    ("3 - two", "NumberLit", "1"),
    ("two * 1.5", "NumberLit", "3"),
    ("two * x", "MulOp", "2 * x"),
    ("x * two", "MulOp", "2 * x"),
    ("two / 4", "MulOp", "2 * 4 ** -1"),
    ("two ** 3", "PowOp", "2 ** 3"),
    ("3 ** two", "PowOp", "3 ** 2"),
    ("pow(two, 3, 5)", "ModOp", "2 ** 3 % 5"),
    ("7 % two", "ModOp", "7 % 2"),
    ("two + two", "NumberLit", "4"),
    ("x + i", "AddOp", "x + i"),
    ("i + x", "AddOp", "i + x"),
    ("L + s", "AddOp", "len(a, 0) + a[i, j]"),
    # comparisons: the object is always the left side
    ("x < 1", "LessThanOp", "x < 1"),
    ("x <= 1", "LessThanEqualOp", "x <= 1"),
    ("x == y", "EqualOp", "x == y"),
    ("x != 1", "NotEqualOp", "x != 1"),
    ("x > 1", "GreaterThanOp", "x > 1"),
    ("x >= 1", "GreaterThanEqualOp", "x >= 1"),
    ("1 < x", "GreaterThanOp", "x > 1"),
    ("1 == x", "EqualOp", "x == 1"),
    ("1 >= i", "LessThanEqualOp", "i <= 1"),
    ("s != i", "NotEqualOp", "a[i, j] != i"),
    ("L > 0", "GreaterThanOp", "len(a, 0) > 0"),
    ("two == two", "EqualOp", "2 == 2"),
    ("qn.NumberLit(1) == 1", "EqualOp", "1 == 1"),
    ("x == x", "EqualOp", "x == x"),
]


@by_source("src, cls, text", OPERATORS)
def test_operators(src, cls, text):
    got = run(src)
    assert type(got).__name__ == cls and str(got) == text


def test_membership_and_truth():
    assert x in [x]
    raises(TE, None, "x in [y]")
    raises(TE, None, "bool(x == x)")


V_DIM = "the dimensionality of the Placeholder { name: v } must be zero, but is actually 1"
E_DIM = "the dimensionality of the Element { name: e } must be zero, but is actually 1"
S_DIM = "the dimensionality of the subscripted variable `a[i]` must be zero, but actually 1"


@by_source(
    "src, exc, message",
    [
        ("x + 'a'", TE, FAILED),
        ("'a' + x", TE, FAILED),
        ("x * None", TE, FAILED),
        ("[1] * x", TE, FAILED),
        ("i - 'a'", TE, FAILED),
        ("L / 'a'", TE, FAILED),
        ("two + 'a'", TE, FAILED),
        ("'a' - two", TE, FAILED),
        ("x == None", TE, FAILED),
        ("x < 'a'", TE, FAILED),
        ("x + v", TE, FAILED),
        ("x + (x == 1)", TE, FAILED),
        ("v + 1", ME, V_DIM),
        ("1 + v", ME, V_DIM),
        ("v + 'a'", ME, V_DIM),
        ("'a' + v", TE, FAILED),
        ("-v", ME, V_DIM),
        ("v < 1", ME, V_DIM),
        ("1 < v", ME, V_DIM),
        ("v ** 2", ME, V_DIM),
        ("2 ** v", ME, V_DIM),
        ("e + 1", ME, E_DIM),
        ("a[i] + 1", ME, S_DIM),
        ("pow(x, 2, 'm')", TE, FAILED),
        ("pow(2, 3, x)", TE, None),
        ("x / 0", ZeroDivisionError, "division by zero"),
        ("x % 0", ZeroDivisionError, "modulo by zero"),
        ("0 ** -two", ZeroDivisionError, "zero cannot be raised to a negative power"),
        ("x // 2", TE, None),
        ("2 // x", TE, None),
        ("+x", TE, None),
        ("abs(x)", TE, None),
        ("~x", TE, None),
        ("x @ x", TE, None),
        ("x << 1", TE, None),
        ("x & x", TE, None),
        ("divmod(x, 2)", TE, None),
    ],
)
def test_operator_errors(src, exc, message):
    raises(exc, message, src)


def test_in_place_operator_binds_a_new_object():
    z = x
    z += 1
    assert type(z).__name__ == "AddOp" and str(x) == "x"


@pytest.mark.parametrize("obj", [x, i, s, L, two], ids=lambda o: type(o).__name__)
def test_truth_value_and_hash_refused(obj):
    name = type(obj).__name__
    message = (f"Converting {name} to boolean is unsupported to avoid ambiguity and unexpected "
               "behavior.")
    raises(TE, message, "bool(obj)", obj=obj)
    raises(TE, message, "1 if obj else 0", obj=obj)
    raises(TE, None, "hash(obj)", obj=obj)
    raises(TE, None, "{obj}", obj=obj)


# ---- operands next to decision variables -------------------------------------------------

@pytest.fixture
def dvars():
    """A scalar binary variable b and a binary variable xv of shape [n, y, 4]."""
    return {"b": qn.BinaryVar("b"), "xv": qn.BinaryVar("x", shape=[n, y, 4])}


@by_source(
    "src, exc, message",
    [
        ("qn.Placeholder('p', shape=[b]).shape", ME, "DecisionVar is not allowed in dimension"),
        ("qn.Element('k', b)", ME, "the upper bound contains a decision variable"),
        ("qn.Element('k', (b, b))", ME, "the lower bound contains a decision variable"),
        ("qn.Element('k', (0, b + 1))", ME, "the upper bound contains a decision variable"),
        ("qn.Element('k', xv)", TE, SET_FAILED),
        ("v[b]", ME, "a subscript contains a decision variable"),
        ("a[b, 0]", ME, "a subscript contains a decision variable"),
        ("a[i][[b]]", ME, "a subscript contains a decision variable"),
        ("v[xv[i, 0, 0] + 1]", ME, "a subscript contains a decision variable"),
        ("v[xv[:, 0, 0]]", TE, "'DummyIndexedVar' object cannot be converted to 'Sequence'"),
        ("a[0, xv[:, 0, 0]]", ME,
         "dummy indexed BinaryVar with name 'x' must be called the `sum` or `prod` method to be "
         "converted into an expression."),
        ("xv[i].len_at(0)", ME, "the subscripted variable x[i] is a decision variable"),
        ("qn.ArrayLength(xv, 0)", TE, None),
    ],
)
def test_decision_variable_refusals(dvars, src, exc, message):
    raises(exc, message, src, **dvars)


def test_subscript_of_a_decision_variable(dvars):
    xv = dvars["xv"]
    xi = xv[i]
    assert type(xi.variable) is qn.BinaryVar and xi.ndim == 2
    assert [repr(d) for d in xi.shape] == ["Placeholder(name='y', ndim=0)", "NumberLit(value=4)"]
    assert xv[i, 0].shape[0].value == 4 and xv[i, 0, j].shape == ()
    assert str(qn.ArrayLength(xi, 1)) == "len(x[i], 1)"
