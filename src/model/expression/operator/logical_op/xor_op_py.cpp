/*
 * Registers the Python class of logical XOR conditions through the shared logical set-up.
 */
#include "model/expression/operator/logical_op/logical_op_py.hpp"
#include "model/expression/operator/operator_classes_py.hpp"

namespace quennic {

namespace {

constexpr const char* kDoc =
    "A class for representing logical XOR\n\n"
    "The XorOp class is used to represent logical XOR (`^`) of an arbitrary number of operands.\n"
    "The number of dimensions of each operand is zero.\n\n"
    "Attributes\n"
    "----------\n"
    "- `terms` (`list`): A sequence of operands to apply the XOR operation.\n\n"
    "Note\n"
    "----\n"
    "The XorOp class does not have a constructor.\n";

}  // namespace

// For conditions a and b, a ^ b gives a node of this class whose terms are a and then b.
void init_xor_op() {
  logical_op::init_class<ClassId::XorOp>(kDoc);
}

}  // namespace quennic
