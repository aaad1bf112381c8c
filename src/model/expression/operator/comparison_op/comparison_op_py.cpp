/*
 * Supplies the two operand getters that the comparison classes share.
 */
#include "model/expression/operator/comparison_op/comparison_op_py.hpp"

namespace quennic::comparison_op {

namespace {

// A comparison is held as a condition and not as an expression, hence held_condition; the
// reference is valid while self lives.
const ComparisonOp& record(PyObject* self) {
  return held_condition(self).get<ComparisonOp>();
}

PyObject* get_left(PyObject* self, void*) {
  return guarded([&] { return to_python(record(self).left); });
}

PyObject* get_right(PyObject* self, void*) {
  return guarded([&] { return to_python(record(self).right); });
}

}  // namespace

PyGetSetDef getset[] = {
    {"left", &get_left, nullptr, nullptr, nullptr},
    {"right", &get_right, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace quennic::comparison_op
