// The combination of conditions with `&`, `|` and `^`, shared by every
// condition class, and what AndOp, OrOp and XorOp share: the `terms`
// attribute and the class set-up.
#pragma once

#include "model/expression/classes_py.hpp"

namespace quennic::logical_op {

// One slot for both operand orders: a new two-term logical condition of
// `Kind` with the operands in the written order. The other operand must be a
// condition object (TypeError otherwise, never NotImplemented); operands are
// copied whole and never merged.
template <ClassId Id, LogicalOpKind Kind>
PyObject* combine(PyObject* left, PyObject* right) {
  return guarded([&]() -> PyObject* {
    std::vector<ConditionalExpr> terms;
    terms.reserve(2);
    if (is_instance(left, Id)) {
      terms.push_back(held_condition(left));
      terms.push_back(condition_from_python(right));
    } else if (is_instance(right, Id)) {
      terms.push_back(condition_from_python(left));
      terms.push_back(held_condition(right));
    } else {
      Py_RETURN_NOTIMPLEMENTED;
    }
    return to_python(ConditionalExpr(LogicalOp{Kind, std::move(terms), std::nullopt}));
  });
}

// Adds `&`, `|` and `^` to the slots of a condition class.
template <ClassId Id>
Slots& combination_slots(Slots& slots) {
  return slots.add(Py_nb_and, reinterpret_cast<void*>(&combine<Id, LogicalOpKind::And>))
      .add(Py_nb_or, reinterpret_cast<void*>(&combine<Id, LogicalOpKind::Or>))
      .add(Py_nb_xor, reinterpret_cast<void*>(&combine<Id, LogicalOpKind::Xor>));
}

// The read-only `terms`: a new list of new condition objects, one per term.
extern PyGetSetDef getset[];

// A logical class: the condition protocol, `&`, `|`, `^` and `terms`.
template <ClassId Id>
void init_class(const char* doc) {
  Slots slots;
  combination_slots<Id>(slots).add(Py_tp_getset, getset);
  condition_class<Id>(doc, slots);
}

}  // namespace quennic::logical_op
