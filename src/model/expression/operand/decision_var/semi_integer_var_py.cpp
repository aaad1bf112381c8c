/*
 * Supplies the docstring of the Python SemiIntegerVar class and creates the class through the
 * shared decision-variable initializer. Unlike a binary variable, this kind takes its bounds from
 * the caller, so most of the extra text describes which bounds are accepted; the checks themselves
 * run in the shared constructor.
 */
#include "model/expression/operand/decision_var/decision_var_py.hpp"

namespace quennic {
namespace {

// The signature lists lower_bound and upper_bound without defaults although they follow
// shape=None. That is valid because they are keyword-only, and the constructor raises TypeError
// when either is left out. The stated dimension rule mirrors check_bound_ndim: for shape=[2, 2]
// the variable has ndim 2, so the bounds 0 and 2 of the example pass as scalars, while a
// one-dimensional placeholder raises. Text and check have to change together.
constexpr const char* kDoc =
    "SemiIntegerVar(name, *, shape=None, lower_bound, upper_bound, latex=None, "
    "description=None)\n--\n\n"
    "A class for creating a semi-integer variable\n\n"
    "The SemiIntegerVar class is used to create a semi-integer variable.\n"
    "The index operator (`[]`) of a semi-integer variable with `ndim >= 1` returns a `Subscript` "
    "object.\n\n"
    "A bound of the variable (`lower_bound` and `upper_bound`) can be one of:\n\n"
    "- an integer or a float,\n"
    "- a scalar expression that contains no decision variable,\n"
    "- a `Placeholder` or a subscripted variable (`Subscript`) whose dimensionality is\n"
    "  equal to that of the variable.\n\n"
    "Attributes\n"
    "----------\n"
    "- `name` (`str`): A name of the semi-integer variable.\n"
    "- `shape` (`tuple`): A tuple with the size of each dimension of the semi-integer variable.\n"
    "  Empty if the variable is a scalar.\n"
    "- `lower_bound`: The lower bound of the variable.\n"
    "- `upper_bound`: The upper bound of the variable.\n"
    "- `description` (`str`): A description of the semi-integer variable.\n\n"
    "Args\n"
    "-----\n"
    "- `name` (`str`): A name of the semi-integer variable.\n"
    "- `shape` (`list | tuple`): A sequence with the size of each dimension of the semi-integer\n"
    "  variable. Defaults to an empty tuple (a scalar value).\n"
    "  - Each item in `shape` must be a valid expression evaluating to a non-negative scalar.\n"
    "- `lower_bound`: The lower bound of the variable.\n"
    "- `upper_bound`: The upper bound of the variable.\n"
    "- `latex` (`str`, optional): A LaTeX-name of the semi-integer variable to be represented in\n"
    "  Jupyter notebook. It is set to `name` by default.\n"
    "- `description` (`str`, optional): A description of the semi-integer variable.\n\n"
    "Raises\n"
    "------\n"
    "`ModelingError`: Raised if a bound is a `Placeholder` or `Subscript` object whose `ndim`\n"
    "is neither 0 nor the same value as `ndim` of the semi-integer variable.\n\n"
    "Examples\n"
    "--------\n"
    "Create a scalar semi-integer variable whose name is \"z\" and domain is `[-1, 1]`.\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> z = qn.SemiIntegerVar(\"z\", lower_bound=-1, upper_bound=1)\n"
    "```\n\n"
    "Create a 2-dimensional semi-integer variable whose name is \"x\", domain is `[0, 2]` and has "
    "a\n"
    "2x2 shape.\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> x = qn.SemiIntegerVar(\"x\", shape=[2, 2], lower_bound=0, upper_bound=2)\n"
    "```\n\n"
    "Create a 1-dimensional semi-integer variable with the index of 123.\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> x = qn.SemiIntegerVar(\"x\", shape=[124], lower_bound=0, upper_bound=2)\n"
    ">>> x[123]\n"
    "SemiIntegerVar(name='x', shape=[NumberLit(value=124)], lower_bound=NumberLit(value=0), "
    "upper_bound=NumberLit(value=2))[NumberLit(value=123)]\n"
    "```\n";

}  // namespace

void init_semi_integer_var() {
  // SemiInteger selects the constructor and the attribute table that include the bounds. The
  // docstring must therefore keep describing both, in the argument order of kBoundedKwlist.
  init_decision_var_class(DecisionVarKind::SemiInteger, kDoc);
}

}  // namespace quennic
