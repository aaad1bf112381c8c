// The enumeration classes (DataType, ProblemSense, ConstraintSense): members
// made once as class attributes, repr "Class.MEMBER", int() the value, == and
// != between members of the class, no ordering, no hash, no constructor.
#pragma once

#include <string>
#include <utility>

#include "frame/frame.hpp"

namespace quennic {

template <class Enum>
struct EnumObject {
  Enum value;
};

// `Members` has `static constexpr std::pair<const char*, Enum> list[]` and
// `static constexpr ClassId id`.
template <class Members>
struct EnumClass {
  using Enum = decltype(Members::list[0].second);
  using Object = EnumObject<Enum>;

  static PyObject* make(Enum value) { return new_instance(Members::id, Object{value}); }

  static Enum value_of(PyObject* obj) { return payload<Object>(obj).value; }

  // TypeError "'int' object cannot be converted to 'ProblemSense'".
  static Enum from_python(PyObject* obj) {
    if (!is_instance(obj, Members::id)) class_error(obj, class_name(Members::id)).raise();
    return value_of(obj);
  }

  static PyObject* repr(PyObject* self) {
    return guarded([&] {
      std::string s = class_name(Members::id);
      s += '.';
      for (const auto& [name, value] : Members::list) {
        if (value == value_of(self)) s += name;
      }
      return to_str(s);
    });
  }

  static PyObject* to_int(PyObject* self) {
    return PyLong_FromLong(static_cast<long>(value_of(self)));
  }

  static PyObject* richcompare(PyObject* self, PyObject* other, int op) {
    if ((op != Py_EQ && op != Py_NE) || !is_instance(other, Members::id)) {
      Py_RETURN_NOTIMPLEMENTED;
    }
    bool same = value_of(self) == value_of(other);
    return PyBool_FromLong((op == Py_EQ) == same);
  }

  static void init(const char* doc) {
    Slots slots;
    slots.no_constructor()
        .add(Py_tp_repr, reinterpret_cast<void*>(&repr))
        .add(Py_nb_int, reinterpret_cast<void*>(&to_int))
        .add(Py_tp_richcompare, reinterpret_cast<void*>(&richcompare))
        .unhashable();
    auto cls = make_class<Object>(Members::id, doc, slots);
    for (const auto& [name, value] : Members::list) cls.attr(name) = nb::steal(make(value));
  }
};

}  // namespace quennic
