"""The one conversion path from Python objects into expressions and
conditions, as every operator, function and constructor uses it."""

import numpy as np
import pytest

import quennic as qn

ZERO = qn.NumberLit(0)

p = qn.Placeholder("p")
v = qn.Placeholder("v", ndim=1)
n = qn.Placeholder("n")
i = qn.Element("i", belong_to=n)
x = qn.BinaryVar("x", shape=[n])


def converted(obj):
    """`obj` as the expression an operator sees: 0 + obj is obj itself."""
    return ZERO + obj


@pytest.mark.parametrize(
    "obj, cls, text",
    [
        (True, qn.NumberLit, "1"),
        (False, qn.NumberLit, "0"),
        (2.0, qn.NumberLit, "2"),
        (2**63, qn.NumberLit, "9223372036854776000"),
        (np.int64(5), qn.NumberLit, "5"),
        (np.float32(0.5), qn.NumberLit, "0.5"),
        (float("nan"), qn.NumberLit, "NaN"),
        (qn.NumberLit(7), qn.NumberLit, "7"),
        (p, qn.Placeholder, "p"),
        (i, qn.Element, "i"),
        (x[0], qn.Subscript, "x[0]"),
        (v.len_at(0), qn.ArrayLength, "len(v, 0)"),
        (qn.IntegerVar("y", lower_bound=0, upper_bound=3), qn.IntegerVar, "y"),
        (qn.abs(p), qn.AbsOp, "|p|"),
        (p % 2, qn.ModOp, "p % 2"),
        (qn.min(p, 1), qn.MinOp, "min(p, 1)"),
        (qn.prod(i, x[i]), qn.ProdOp, "prod(i in [0..n), x[i])"),
    ],
    ids=lambda a: type(a).__name__,
)
def test_accepted(obj, cls, text):
    e = converted(obj)
    assert type(e) is cls
    assert str(e) == text


def test_integer_kinds():
    assert converted(True).dtype == qn.DataType.INTEGER
    assert converted(2.0).dtype == qn.DataType.FLOAT
    assert converted(2**63).dtype == qn.DataType.FLOAT
    assert converted(np.int64(5)).dtype == qn.DataType.INTEGER


@pytest.mark.parametrize(
    "obj",
    ["s", None, [1], 10**400, v, x, p == 1, (p <= 1) & (p >= 0)],
    ids=["str", "None", "list", "int-beyond-float", "1-dim-placeholder", "1-dim-variable",
         "comparison", "logical"],
)
def test_refused(obj):
    with pytest.raises(TypeError, match=r"^failed to convert into expression\.$"):
        converted(obj)


def test_dummy_indexed_variable_is_refused():
    with pytest.raises(qn.ModelingError, match=r"^dummy indexed BinaryVar with name 'x' must be "
                                               r"called the `sum` or `prod` method to be "
                                               r"converted into an expression\.$"):
        converted(x[:])


def test_own_operand_with_dimensions_reports_them():
    with pytest.raises(qn.ModelingError, match=r"^the dimensionality of the Placeholder "
                                               r"\{ name: v \} must be zero, but is actually 1$"):
        v + 1
    with pytest.raises(TypeError, match="failed to convert into expression"):
        p + v


def test_conditions():
    assert type(qn.sum((i, i != 1), x[i]).condition) is qn.NotEqualOp
    with pytest.raises(TypeError, match=r"^argument 'index': "):
        qn.sum((i, p), x[i])
    for cond, cls in [(p <= 1, qn.LessThanEqualOp), ((p <= 1) ^ (p >= 0), qn.XorOp)]:
        assert type(qn.sum((i, cond), x[i]).condition) is cls


def test_each_conversion_makes_a_new_object():
    e = p + 1
    a, b = converted(e), converted(e)
    assert a is not b and a is not e
    a.set_latex("a")
    assert e._repr_latex_() == b._repr_latex_() != a._repr_latex_()
