/*
 * Registers the Python class of logical AND conditions through the shared logical set-up.
 */
#include "model/expression/operator/logical_op/logical_op_py.hpp"
#include "model/expression/operator/operator_classes_py.hpp"

namespace quennic {

namespace {

constexpr const char* kDoc =
    "A class for representing logical AND\n\n"
    "The AndOp class is used to represent logical AND (`&`) of an arbitrary number of operands.\n"
    "The number of dimensions of each operand is zero.\n\n"
    "Attributes\n"
    "----------\n"
    "- `terms` (`list`): A sequence of operands to apply the AND operation.\n\n"
    "Note\n"
    "----\n"
    "The AndOp class does not have a constructor.\n";

}  // namespace

// Combining never extends an existing node: (a & b) & c is an AND of two terms, the first being
// the node a & b.
void init_and_op() {
  logical_op::init_class<ClassId::AndOp>(kDoc);
}

}  // namespace quennic
