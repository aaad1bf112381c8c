// What `ModOp` and `PowOp` share: the class with the getters of its two
// operands.
#pragma once

#include "model/expression/classes_py.hpp"

namespace quennic {

// The getters of the left and the right side: a new object for a copy.
inline PyObject* binary_op_left(PyObject* self, void*) {
  return guarded([&] { return to_python(held_expression(self).get<BinaryOp>().left); });
}
inline PyObject* binary_op_right(PyObject* self, void*) {
  return guarded([&] { return to_python(held_expression(self).get<BinaryOp>().right); });
}

// A binary operator class: the shared protocol and `getters`, read-only
// attributes without docstrings.
template <ClassId Id>
void binary_op_class(const char* doc, PyGetSetDef* getters) {
  expression_class<Id>(doc, Slots().add(Py_tp_getset, getters));
}

}  // namespace quennic
