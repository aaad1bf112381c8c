/*
 * Provides the base 10 logarithm to Python, with the class Log10Op and the function `log10` both
 * made from the shared unary templates.
 */
#include "model/expression/operator/unary_binary_classes_py.hpp"
#include "model/expression/operator/unary_op/unary_op_py.hpp"

namespace quennic {
namespace {

constexpr const char* kDoc =
    "A class for representing the base 10 logarithm\n\n"
    "The `Log10Op` class is used to represent the base 10 logarithm.\n"
    "The number of dimensions of the operand is zero.\n\n"
    "Attributes\n"
    "-----------\n"
    "- `operand`: The operand.\n\n"
    "Note\n"
    "-----\n"
    "The `Log10Op` class does not have a constructor.";

}  // namespace

void init_log10_op() {
  unary_op_class<ClassId::Log10Op>(kDoc);
}

// Class and function are tied to their operation separately, by ClassId and UnaryOpKind, so both
// values have to name the same operator.
PyMethodDef log10_function = unary_function_def<UnaryOpKind::Log10>(
    "log10", QUENNIC_UNARY_FUNCTION_DOC("log10", "Log10Op",
                                        "- `operand`: An operand of the log10 operator."));

}  // namespace quennic
