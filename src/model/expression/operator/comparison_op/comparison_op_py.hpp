// What the six comparison classes share: the `left` and `right` attributes
// and the class set-up with `&`, `|` and `^`.
#pragma once

#include "model/expression/classes_py.hpp"
#include "model/expression/operator/logical_op/logical_op_py.hpp"

namespace quennic::comparison_op {

// The read-only `left` and `right`, each a new expression object.
extern PyGetSetDef getset[];

// A comparison class: the condition protocol, `&`, `|`, `^`, `left` and
// `right`.
template <ClassId Id>
void init_class(const char* doc) {
  Slots slots;
  logical_op::combination_slots<Id>(slots).add(Py_tp_getset, getset);
  condition_class<Id>(doc, slots);
}

}  // namespace quennic::comparison_op
