// Python values of the loaders' instance data: dicts, lists of numbers,
// lists of such lists, NumPy float64 arrays. The lists of a large file run to
// millions of items: their loops poll for an interrupt.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "frame/frame.hpp"
#include "interpreter/instance_data_py.hpp"
#include "util/interrupt.hpp"

namespace quennic::loaders {

inline nb::object new_dict() {
  nb::object d = nb::steal(PyDict_New());
  if (!d) throw nb::python_error();
  return d;
}

// d[key] = value, taking over `value` (a new reference, or null for an error
// already raised).
inline void set_item(const nb::object& d, const char* key, PyObject* value) {
  nb::object v = nb::steal(value);
  if (!v || PyDict_SetItemString(d.ptr(), key, v.ptr()) != 0) throw nb::python_error();
}
inline void set_item(const nb::object& d, PyObject* key, PyObject* value) {
  nb::object k = nb::steal(key);
  nb::object v = nb::steal(value);
  if (!k || !v || PyDict_SetItem(d.ptr(), k.ptr(), v.ptr()) != 0) throw nb::python_error();
}

inline PyObject* py_int(std::uint64_t v) {
  return PyLong_FromUnsignedLongLong(v);
}
inline PyObject* py_float(double v) {
  return PyFloat_FromDouble(v);
}
inline PyObject* py_pair(const std::pair<std::uint64_t, std::uint64_t>& p) {
  nb::object a = nb::steal(py_int(p.first));
  if (!a) return nullptr;
  nb::object b = nb::steal(py_int(p.second));
  if (!b) return nullptr;
  return PyTuple_Pack(2, a.ptr(), b.ptr());
}

// A new list of `convert(item)` for each item.
template <class T, class Convert>
PyObject* list_of(std::span<const T> items, Convert convert, InterruptPoll& poll) {
  nb::object list = nb::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) throw nb::python_error();
  for (std::size_t i = 0; i < items.size(); ++i) {
    poll.step();
    PyObject* item = convert(items[i]);
    if (!item) throw nb::python_error();
    PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release().ptr();
}
inline PyObject* float_list(std::span<const double> items, InterruptPoll& poll) {
  return list_of(items, py_float, poll);
}
inline PyObject* int_list(std::span<const std::uint64_t> items, InterruptPoll& poll) {
  return list_of(items, py_int, poll);
}

// One list per group: group g holds items[offsets[g] .. offsets[g + 1]).
template <class T, class Convert>
PyObject* lists_of(const std::vector<std::uint64_t>& offsets, const std::vector<T>& items,
                   Convert convert, InterruptPoll& poll) {
  std::span<const std::uint64_t> groups(offsets.data(), offsets.size() - 1);
  std::span<const T> all(items);
  std::size_t g = 0;
  return list_of(
      groups,
      [&](std::uint64_t begin) {
        std::uint64_t end = offsets[++g];
        return list_of(all.subspan(begin, end - begin), convert, poll);
      },
      poll);
}

// A new one-dimensional NumPy float64 array holding a copy of the values.
inline PyObject* float_array(const std::vector<double>& values) {
  return instance_data_to_python(InstanceDataValue(DenseArray{{values.size()}, values}));
}

}  // namespace quennic::loaders
