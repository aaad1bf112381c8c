// Creating the Python classes of expressions and conditions on the shared
// protocol. Each class file adds its own members to what these return.
#pragma once

#include "model/expression/protocol_py.hpp"

namespace quennic {

// An expression class: the protocol's slots and methods plus `extra`.
// `constructor` is null for classes that cannot be called.
template <ClassId Id>
nb::class_<ExprObject<Id>> expression_class(const char* doc, Slots slots,
                                            newfunc constructor = nullptr, bool with_mod = true) {
  if (constructor) {
    slots.constructor(constructor);
  } else {
    slots.no_constructor();
  }
  protocol::expression_slots<Id>(slots, with_mod);
  slots.add_default(Py_tp_methods, Id == ClassId::NumberLit ? protocol::number_lit_methods
                                                            : protocol::expression_methods);
  return make_class<ExprObject<Id>>(Id, doc, slots);
}

// A condition class: text forms, LaTeX methods and the truth-value refusal;
// `&`, `|` and `^` come in `slots`.
template <ClassId Id>
nb::class_<CondObject<Id>> condition_class(const char* doc, Slots slots) {
  slots.no_constructor()
      .add(Py_nb_bool, reinterpret_cast<void*>(&refuse_bool))
      .add(Py_tp_str, reinterpret_cast<void*>(&protocol::cond_str))
      .add(Py_tp_repr, reinterpret_cast<void*>(&protocol::cond_repr))
      .methods(protocol::condition_methods);
  return make_class<CondObject<Id>>(Id, doc, slots);
}

// A class whose members are not written yet: the shared protocol only.
template <ClassId Id>
void init_shell() {
  if constexpr (is_condition_class(Id)) {
    condition_class<Id>(nullptr, Slots());
  } else {
    expression_class<Id>(nullptr, Slots());
  }
}

}  // namespace quennic
