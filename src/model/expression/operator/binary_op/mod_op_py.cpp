/*
 * Registers the Python class of modulo nodes, with the shared operand getters under the names left
 * and right.
 */
#include "model/expression/operator/binary_op/binary_op_py.hpp"
#include "model/expression/operator/unary_binary_classes_py.hpp"

namespace quennic {
namespace {

constexpr const char* kDoc =
    "A class for representing modulo\n\n"
    "The `ModOp` class is used to represent modulo (or remainder) (`%`).\n"
    "The number of dimensions of each operand is zero.\n\n"
    "Attributes\n"
    "-----------\n"
    "- `left`: The left-hand operand.\n"
    "- `right`: The right-hand operand.\n\n"
    "Note\n"
    "-----\n"
    "The `ModOp` class does not have a constructor.";

// Python's attribute descriptors keep pointing into this table, so it needs static storage. The
// all-null entry marks its end.
PyGetSetDef kGetters[] = {
    {"left", &binary_op_left, nullptr, nullptr, nullptr},
    {"right", &binary_op_right, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

void init_mod_op() {
  binary_op_class<ClassId::ModOp>(kDoc, kGetters);
}

}  // namespace quennic
