/*
 * Converts metadata between Python objects and JsonValue trees by mutual recursion: a value
 * function picks the case by type and an object function handles dicts, each calling the other for
 * nested items. Both directions check the native stack at each value, and reading from Python also
 * counts against the interpreter's recursion limit. Errors leave as C++ exceptions, and the
 * handles release what was built so far.
 */
#include "sample_set/legacy/metadata_py.hpp"

#include <cmath>
#include <string>

#include "sample_set/legacy/legacy_py.hpp"
#include "util/stack_guard.hpp"

namespace quennic::legacy {
namespace {

// Python's own recursion limit bounds the nesting, as json.dumps does; the
// native stack, whatever the thread's size, bounds it too.
struct RecursionGuard {
  // If entering fails, the constructor throws and the destructor does not run, so a leave is
  // paired only with an enter that succeeded.
  RecursionGuard() {
    check_stack();
    if (Py_EnterRecursiveCall(" while converting metadata")) throw_python_error();
  }
  ~RecursionGuard() { Py_LeaveRecursiveCall(); }
};

JsonValue::Object object_from_python(PyObject* dict);

JsonValue value_from_python(PyObject* obj) {
  RecursionGuard guard;
  if (PyDict_Check(obj)) return {object_from_python(obj)};
  if (PyList_Check(obj) || PyTuple_Check(obj)) {
    // The tuple keeps the items alive and their number fixed while nested values are converted,
    // even if the source list changes meanwhile.
    nb::object items = nb::steal(PySequence_Tuple(obj));
    if (!items) throw_python_error();
    JsonValue::Array array;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.ptr()); ++i) {
      array.push_back(value_from_python(PyTuple_GET_ITEM(items.ptr(), i)));
    }
    return {std::move(array)};
  }
  if (PyUnicode_Check(obj)) return {to_string(obj)};
  // Must come before the int test: bool is a subclass of int, and True would otherwise be stored
  // as 1.
  if (PyBool_Check(obj)) return {obj == Py_True};
  if (PyLong_Check(obj)) {
    long long v = PyLong_AsLongLong(obj);
    // -1 is both a valid result and the error mark, so the pending error decides.
    if (v == -1 && PyErr_Occurred()) throw_python_error();
    return JsonValue::integer(v);
  }
  if (PyFloat_Check(obj)) {
    double v = PyFloat_AsDouble(obj);
    if (v == -1.0 && PyErr_Occurred()) throw_python_error();
    // JSON has no NaN or infinity; such a float therefore comes back to Python as None.
    if (!std::isfinite(v)) return {nullptr};
    return {v};
  }
  if (obj == Py_None) return {nullptr};
  nb::object type = nb::steal(PyObject_Str(reinterpret_cast<PyObject*>(Py_TYPE(obj))));
  if (!type) throw_python_error();
  throw_python(PyExc_TypeError, "Unsupported type: " + to_string(type.ptr()));
}

JsonValue::Object object_from_python(PyObject* dict) {
  JsonValue::Object object;
  // A list of the pairs made up front, so the loop does not depend on the dict staying unchanged.
  nb::object items = nb::steal(PyDict_Items(dict));
  if (!items) throw_python_error();
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.ptr()); ++i) {
    PyObject* pair = PyList_GET_ITEM(items.ptr(), i);
    PyObject* key = PyTuple_GET_ITEM(pair, 0);
    if (!PyUnicode_Check(key)) {
      throw_python(PyExc_RuntimeError,
                   std::string("dict keys must be str, not '") + Py_TYPE(key)->tp_name + "'");
    }
    object[to_string(key)] = value_from_python(PyTuple_GET_ITEM(pair, 1));
  }
  return object;
}

PyObject* value_to_python(const JsonValue& v);

PyObject* object_to_python(const JsonValue::Object& object) {
  // Python dicts keep insertion order, so filling this one in map order gives the sorted keys.
  nb::object dict = new_dict();
  for (const auto& [key, value] : object) {
    nb::object k = nb::steal(to_str(key));
    nb::object item = nb::steal(value_to_python(value));
    if (PyDict_SetItem(dict.ptr(), k.ptr(), item.ptr()) != 0) throw_python_error();
  }
  return dict.release().ptr();
}

PyObject* value_to_python(const JsonValue& v) {
  check_stack();
  PyObject* out = std::visit(
      [](const auto& x) -> PyObject* {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          return Py_NewRef(Py_None);
        } else if constexpr (std::is_same_v<T, bool>) {
          return PyBool_FromLong(x);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return PyLong_FromLongLong(x);
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          return PyLong_FromUnsignedLongLong(x);
        } else if constexpr (std::is_same_v<T, double>) {
          return PyFloat_FromDouble(x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return to_str(x);
        } else if constexpr (std::is_same_v<T, JsonValue::Array>) {
          nb::object list = nb::steal(PyList_New(static_cast<Py_ssize_t>(x.size())));
          if (!list) throw_python_error();
          for (std::size_t i = 0; i < x.size(); ++i) {
            // The macro takes over the new reference. If a later item throws, the list is released
            // with its remaining slots still null, which list deallocation accepts.
            PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), value_to_python(x[i]));
          }
          return list.release().ptr();
        } else {
          return object_to_python(x);
        }
      },
      v.value);
  // The number constructors return null on failure; throwing here means callers get a valid
  // reference.
  if (out == nullptr) throw_python_error();
  return out;
}

}  // namespace

Metadata metadata_from_python(PyObject* dict) {
  return object_from_python(dict);
}

PyObject* metadata_to_python(const Metadata& metadata) {
  return object_to_python(metadata);
}

}  // namespace quennic::legacy
