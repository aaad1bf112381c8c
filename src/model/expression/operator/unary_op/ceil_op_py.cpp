/*
 * Sets up the Python class CeilOp with its docstring and defines `ceil`, whose calls reach
 * build_unary with the kind Ceil.
 */
#include "model/expression/operator/unary_binary_classes_py.hpp"
#include "model/expression/operator/unary_op/unary_op_py.hpp"

namespace quennic {
namespace {

constexpr const char* kDoc =
    "A class for representing the ceil operator\n\n"
    "The `CeilOp` class is used to represent the ceil operator.\n"
    "The number of dimensions of the operand is zero.\n\n"
    "Attributes\n"
    "-----------\n"
    "- `operand`: The operand.\n\n"
    "Note\n"
    "-----\n"
    "The `CeilOp` class does not have a constructor.\n";

}  // namespace

void init_ceil_op() {
  unary_op_class<ClassId::CeilOp>(kDoc);
}

// That kind also picks the entry "O:ceil" in the builder's format table, so enum order and table
// order must agree.
PyMethodDef ceil_function = unary_function_def<UnaryOpKind::Ceil>(
    "ceil",
    QUENNIC_UNARY_FUNCTION_DOC("ceil", "CeilOp", "- `operand`: An operand of the ceil operator."));

}  // namespace quennic
