/*
 * Supplies the docstring of the Python BinaryVar class and creates the class through the
 * initializer shared by the five decision-variable kinds. Constructor, operators and attributes
 * come from that shared code, so just the text and the kind are chosen here.
 */
#include "model/expression/operand/decision_var/decision_var_py.hpp"

namespace quennic {
namespace {

// CPython splits the text at the `--` line: the part before it becomes the signature shown by
// introspection, the rest the docstring. The signature is plain text that nothing compares with
// the real parser, so it must be kept in step with kBinaryKwlist by hand.
constexpr const char* kDoc =
    "BinaryVar(name, *, shape=None, latex=None, description=None)\n--\n\n"
    "A class for creating a binary variable\n\n"
    "The BinaryVar class is used to create a binary variable.\n"
    "The index operator (`[]`) of a binary variable with `ndim >= 1` returns a `Subscript` "
    "object.\n\n"
    "Attributes\n"
    "----------\n"
    "- `name` (`str`): A name of the binary variable.\n"
    "- `shape` (`tuple`): A tuple with the size of each dimension of the binary variable.\n"
    "  Empty if the variable is a scalar.\n"
    "- `description` (`str`): A description of the binary variable.\n\n"
    "Args\n"
    "-----\n"
    "- `name` (`str`): A name of the binary variable.\n"
    "- `shape` (`list | tuple`): A sequence with the size of each dimension of the binary\n"
    "  variable. Defaults to an empty tuple (a scalar value).\n"
    "  - Each item in `shape` must be a valid expression evaluating to a non-negative scalar.\n"
    "- `latex` (`str`, optional): A LaTeX-name of the binary variable to be represented in\n"
    "  Jupyter notebook. It is set to `name` by default.\n"
    "- `description` (`str`, optional): A description of the binary variable.\n\n"
    "Examples\n"
    "--------\n"
    "Create a scalar binary variable whose name is \"z\".\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> z = qn.BinaryVar(\"z\")\n"
    "```\n\n"
    "Create a 2-dimensional binary variable whose name is \"x\" and has a 2x2 shape.\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> x = qn.BinaryVar(\"x\", shape=[2, 2])\n"
    "```\n\n"
    "Create a 1-dimensional binary variable with the index of 123.\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> x = qn.BinaryVar(\"x\", shape=[124])\n"
    ">>> x[123]\n"
    "BinaryVar(name='x', shape=[NumberLit(value=124)])[NumberLit(value=123)]\n"
    "```\n";

}  // namespace

void init_binary_var() {
  // The Binary kind selects the constructor without bound arguments and the attribute table
  // without lower_bound and upper_bound; the record itself still gets the bounds 0 and 1.
  init_decision_var_class(DecisionVarKind::Binary, kDoc);
}

}  // namespace quennic
