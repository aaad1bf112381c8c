/*
 * Provides the natural logarithm to Python: the class LnOp for the expression objects and the
 * function `ln` that builds them.
 */
#include "model/expression/operator/unary_binary_classes_py.hpp"
#include "model/expression/operator/unary_op/unary_op_py.hpp"

namespace quennic {
namespace {

constexpr const char* kDoc =
    "A class for representing the natural logarithm\n\n"
    "The `LnOp` class is used to represent the natural logarithm.\n"
    "The number of dimensions of the operand is zero.\n\n"
    "Attributes\n"
    "-----------\n"
    "`operand`: The operand.\n\n"
    "Note\n"
    "-----\n"
    "The `LnOp` class does not have a constructor.\n";

}  // namespace

void init_ln_op() {
  unary_op_class<ClassId::LnOp>(kDoc);
}

// The macro joins string literals at compile time, so its arguments must be literals and the text
// lasts as long as the program.
PyMethodDef ln_function = unary_function_def<UnaryOpKind::Ln>(
    "ln",
    QUENNIC_UNARY_FUNCTION_DOC("ln", "LnOp", "`operand`: An operand of the natural logarithm."));

}  // namespace quennic
