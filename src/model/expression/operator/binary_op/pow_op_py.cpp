/*
 * Registers the Python class of power nodes on top of the shared binary operator set-up.
 */
#include "model/expression/operator/binary_op/binary_op_py.hpp"
#include "model/expression/operator/unary_binary_classes_py.hpp"

namespace quennic {
namespace {

constexpr const char* kDoc =
    "A class for representing the power operator\n\n"
    "The PowOp class is used to represent the power operator(`**`).\n"
    "The number of dimensions of each operand is zero.\n\n"
    "Attributes\n"
    "-----------\n"
    "- `base`: The base operand.\n"
    "- `exponent`: The exponent operand.\n\n"
    "Note\n"
    "-----\n"
    "The `PowOp` class does not have a constructor.";

// The shared getters appear under other names here: for x ** 2, base reads the left operand x and
// exponent reads the right operand 2. The table must live as long as the class.
PyGetSetDef kGetters[] = {
    {"base", &binary_op_left, nullptr, nullptr, nullptr},
    {"exponent", &binary_op_right, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

void init_pow_op() {
  binary_op_class<ClassId::PowOp>(kDoc, kGetters);
}

}  // namespace quennic
