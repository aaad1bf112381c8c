// What the four commutative operator classes (AddOp, MulOp, MinOp, MaxOp)
// share: the `terms` attribute, the class set-up and the body of `min` and
// `max`.
#pragma once

#include "model/expression/classes_py.hpp"

namespace quennic::commutative_op {

// The read-only `terms`: a new list of new objects, one per term.
extern PyGetSetDef getset[];

// A commutative class: the expression protocol and `terms`.
template <ClassId Id>
void init_class(const char* doc) {
  expression_class<Id>(doc, Slots().add(Py_tp_getset, getset));
}

// `min(*operands)` and `max(*operands)`: every operand converted in order,
// then checked by `CommutativeOp::try_min_max`; the node is built as given,
// without folding.
PyObject* build(CommutativeOpKind kind, PyObject* operands);

}  // namespace quennic::commutative_op
