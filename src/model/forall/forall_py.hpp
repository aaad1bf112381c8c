// Forall lists from and to Python.
#pragma once

#include <optional>

#include "frame/frame.hpp"
#include "model/forall/forall.hpp"

namespace quennic {

// An Element, an (Element, condition or None) pair, or a sequence (not a
// str) of those, passing `forall_list_try_from`; nothing otherwise. Every
// error met on the way is dropped.
std::optional<ForallList> try_forall_list_from_python(PyObject* obj);
// The same, with TypeError "failed to create a forall list object".
ForallList forall_list_from_python(PyObject* obj);

// A new list of (Element, condition or None) tuples.
PyObject* forall_list_to_python(const ForallList& list);
// The converter of a forall-list field of a record class (read-only).
struct ForallListConv {
  static PyObject* to_python(const ForallList& list) { return forall_list_to_python(list); }
};

}  // namespace quennic
