/*
 * Provides the base 2 logarithm to Python through the class Log2Op and the function `log2`,
 * leaving parsing and construction to build_unary.
 */
#include "model/expression/operator/unary_binary_classes_py.hpp"
#include "model/expression/operator/unary_op/unary_op_py.hpp"

namespace quennic {
namespace {

constexpr const char* kDoc =
    "A class for representing the base 2 logarithm\n\n"
    "The `Log2Op` class is used to represent the base 2 logarithm.\n"
    "The number of dimensions of the operand is zero.\n\n"
    "Attributes\n"
    "-----------\n"
    "`operand`: The operand.\n\n"
    "Note\n"
    "-----\n"
    "The `Log2Op` class does not have a constructor.";

}  // namespace

void init_log2_op() {
  unary_op_class<ClassId::Log2Op>(kDoc);
}

// `log2` takes its operand by position or by the keyword `operand`, which is why both method flags
// are set.
PyMethodDef log2_function = unary_function_def<UnaryOpKind::Log2>(
    "log2",
    QUENNIC_UNARY_FUNCTION_DOC("log2", "Log2Op", "- `operand`: An operand of the log2 operator."));

}  // namespace quennic
