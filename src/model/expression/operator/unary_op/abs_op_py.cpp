/*
 * Registers the Python class AbsOp and defines the module function `abs`, both as instances of the
 * shared unary operator templates.
 */
#include "model/expression/operator/unary_binary_classes_py.hpp"
#include "model/expression/operator/unary_op/unary_op_py.hpp"

namespace quennic {
namespace {

constexpr const char* kDoc =
    "A class for representing the absolute value\n\n"
    "The `AbsOp` class is used to represent the absolute value.\n"
    "The number of dimensions of the operand is zero.\n\n"
    "Attributes\n"
    "-----------\n"
    "- `operand`: The operand.\n\n"
    "Note\n"
    "-----\n"
    "The `AbsOp` class does not have a constructor.";

}  // namespace

void init_abs_op() {
  unary_op_class<ClassId::AbsOp>(kDoc);
}

// The kind is a template argument because a CPython function pointer carries no extra data to tell
// `abs` from its siblings.
PyMethodDef abs_function = unary_function_def<UnaryOpKind::Abs>(
    "abs",
    QUENNIC_UNARY_FUNCTION_DOC("abs", "AbsOp", "`operand`: An operand of the abs operator."));

}  // namespace quennic
