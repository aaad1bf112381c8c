/*
 * Defines the Python class SumOp and the module function `sum`. The function's wrapper hands the
 * raw Python arguments to the shared reduction builder together with the summation kind, and the
 * builder's result goes back to Python unchanged. The class side registers only a docstring of its
 * own, with getters and operators taken from the shared set-up.
 */
#include "model/expression/operator/operator_classes_py.hpp"
#include "model/expression/operator/reduction_op/reduction_op_py.hpp"

namespace quennic {

namespace {

constexpr const char* kDoc =
    "A class for representing summation\n\n"
    "The SumOp class is used to represent summation.\n"
    "The number of dimensions of the operand is zero.\n\n"
    "Attributes\n"
    "----------\n"
    "- `index` (`Element`): The index of summation.\n"
    "- `condition` (`Optional[ConditionalExpression]`): The condition for the summation "
    "index.\n"
    "- `operand` (`Expression`): The operand.\n\n"
    "Note\n"
    "----\n"
    "The SumOp class does not have a constructor.\n";

// CPython splits the text up to the `--` line off as the signature shown by `inspect`, provided it
// starts with the function's name; the rest becomes `__doc__`.
constexpr const char* kFunctionDoc =
    "sum(index, operand)\n--\n\n"
    "Create the `SumOp` object.\n\n"
    "Args\n"
    "-----\n"
    "- `index`: An index of summation.\n"
    "- `operand`: The operand of summation.\n\n"
    "Returns\n"
    "-------\n"
    "- `obj`: The `SumOp` object.\n\n"
    "Examples\n"
    "--------\n"
    "Create $\\sum_{i=0}^{N-1} d_i$:\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> N = qn.Placeholder(\"N\")\n"
    ">>> d = qn.Placeholder(\"d\", ndim=1)\n"
    ">>> i = qn.Element(\"i\", belong_to=(0, N))\n"
    ">>> sum_d = qn.sum(i, d[i])\n"
    "```\n\n"
    "Create $\\sum_{e \\in E} x_e$ over a binary variable $x$ and a one-dimensional\n"
    "placeholder $E$:\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> E = qn.Placeholder(\"E\", ndim=1)\n"
    ">>> e = qn.Element(\"e\", belong_to=E)\n"
    ">>> x = qn.BinaryVar(\"x\", shape=(E.len_at(0),))\n"
    ">>> sum_x = qn.sum(e, x[e])\n"
    "```\n\n"
    "Create $\\sum_{i=0, i \\neq 2}^{N-1} d_i$ with a conditional index: the left entry of\n"
    "the tuple must be an `Element` and the right one the condition on that index:\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> N = qn.Placeholder(\"N\")\n"
    ">>> d = qn.Placeholder(\"d\", ndim=1)\n"
    ">>> i = qn.Element(\"i\", belong_to=(0, N))\n"
    ">>> sum_d = qn.sum((i, i != 2), d[i])\n"
    "```\n";

// Both units stand before any `|`, so leaving out index or operand is an argument error that names
// `sum`.
const char* const kFormat = "OO:sum";

// Errors are turned into Python exceptions inside build, so the wrapper can return its result
// directly.
PyObject* py_sum(PyObject*, PyObject* args, PyObject* kwargs) {
  return reduction_op::build(ReductionOpKind::Sum, args, kwargs, kFormat);
}

}  // namespace

// keywords_function adapts the pointer type: the table field is declared for two parameters, but
// METH_KEYWORDS makes CPython pass three.
PyMethodDef sum_function = {"sum", keywords_function(&py_sum), METH_VARARGS | METH_KEYWORDS,
                            kFunctionDoc};

void init_sum_op() {
  reduction_op::init_class<ClassId::SumOp>(kDoc);
}

}  // namespace quennic
