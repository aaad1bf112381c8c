/*
 * Defines the Python class ProdOp and the module function `prod`. A call to `prod` passes through
 * a thin wrapper that adds the product kind and an argument format, and the shared reduction code
 * then parses, converts and builds. Only the docstrings, the format and the kind are particular to
 * products; the class gets its attributes and operators from the shared set-up, so a change there
 * reaches sums as well.
 */
#include "model/expression/operator/operator_classes_py.hpp"
#include "model/expression/operator/reduction_op/reduction_op_py.hpp"

namespace quennic {

namespace {

constexpr const char* kDoc =
    "A class for representing product\n\n"
    "The ProdOp class is used to represent a product over an index.\n"
    "The number of dimensions of the operand is zero.\n\n"
    "Attributes\n"
    "----------\n"
    "- `index` (`Element`): The index of the product.\n"
    "- `condition` (`Optional[ConditionalExpression]`): The condition for the product "
    "index.\n"
    "- `operand` (`Expression`): The operand.\n\n"
    "Note\n"
    "----\n"
    "The ProdOp class does not have a constructor.\n";

constexpr const char* kFunctionDoc =
    "prod(index, operand)\n--\n\n"
    "Create the `ProdOp` object.\n\n"
    "Args\n"
    "-----\n"
    "- `index`: An index of the product.\n"
    "- `operand`: The operand of the product.\n\n"
    "Returns\n"
    "-------\n"
    "- `obj`: The `ProdOp` object.\n\n"
    "Examples\n"
    "--------\n"
    "Create $\\prod_{i=0}^{N-1} a_i$:\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> N = qn.Placeholder(\"N\")\n"
    ">>> a = qn.Placeholder(\"a\", ndim=1)\n"
    ">>> i = qn.Element(\"i\", belong_to=(0, N))\n"
    ">>> prod_a = qn.prod(i, a[i])\n"
    "```\n\n"
    "Create $\\prod_{e \\in E} x_e$ over a binary variable $x$ and a one-dimensional\n"
    "placeholder $E$:\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> E = qn.Placeholder(\"E\", ndim=1)\n"
    ">>> e = qn.Element(\"e\", belong_to=E)\n"
    ">>> x = qn.BinaryVar(\"x\", shape=(E.len_at(0),))\n"
    ">>> prod_x = qn.prod(e, x[e])\n"
    "```\n\n"
    "Create $\\prod_{i=0, i \\neq 2}^{9} a_i$ with a conditional index, written as the tuple\n"
    "of an `Element` and the condition on it:\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> a = qn.Placeholder(\"a\", ndim=1)\n"
    ">>> i = qn.Element(\"i\", belong_to=(0, 10))\n"
    ">>> prod_a = qn.prod((i, i != 2), a[i])\n"
    "```\n";

// Two required objects, index then operand; the text after the colon is the name CPython puts in
// its argument errors.
const char* const kFormat = "OO:prod";

// The unnamed first parameter is the module object, which building a product does not need.
PyObject* py_prod(PyObject*, PyObject* args, PyObject* kwargs) {
  return reduction_op::build(ReductionOpKind::Prod, args, kwargs, kFormat);
}

}  // namespace

// The flags must match the three-parameter form of py_prod, since CPython picks the calling
// convention from them.
PyMethodDef prod_function = {"prod", keywords_function(&py_prod), METH_VARARGS | METH_KEYWORDS,
                             kFunctionDoc};

void init_prod_op() {
  reduction_op::init_class<ClassId::ProdOp>(kDoc);
}

}  // namespace quennic
