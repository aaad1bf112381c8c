/*
 * Registers the Python class of the `!=` condition through the set-up shared by the comparison
 * classes.
 */
#include "model/expression/operator/comparison_op/comparison_op_py.hpp"
#include "model/expression/operator/operator_classes_py.hpp"

namespace quennic {

namespace {

constexpr const char* kDoc =
    "A class for representing the not equal operator\n\n"
    "The NotEqualOp class is used to represent the not equal operator (`!=`).\n"
    "The number of dimensions of each operand is zero.\n\n"
    "Attributes\n"
    "----------\n"
    "- `left` (`Expression`): The left-hand operand.\n"
    "- `right` (`Expression`): The right-hand operand.\n\n"
    "Note\n"
    "----\n"
    "The NotEqualOp class does not have a constructor.\n";

}  // namespace

// The class id also goes into the `&`, `|` and `^` slots, where it tells which operand is of this
// class.
void init_not_equal_op() {
  comparison_op::init_class<ClassId::NotEqualOp>(kDoc);
}

}  // namespace quennic
