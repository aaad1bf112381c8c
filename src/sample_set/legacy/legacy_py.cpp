/*
 * Small helpers over the Python C API for the legacy bindings: argument parsing, dict access and
 * the columns of a pandas table. A failed Python call becomes a C++ exception here, so callers
 * need no null checks except after dict_get, where null means a missing key. New objects sit in
 * owning handles until they are returned, so a throw midway leaks nothing.
 */
#include "sample_set/legacy/legacy_py.hpp"

#include <algorithm>
#include <limits>

#include "frame/numpy.hpp"

namespace quennic::legacy {

PyObject* single_argument(PyObject* args, PyObject* kwargs, const char* name,
                          const char* function) {
  const char* kwlist[] = {name, nullptr};
  // The text after the colon names the function in argument errors, as in "O:from_json".
  std::string format = std::string("O:") + function;
  PyObject* arg = nullptr;
  parse_args(args, kwargs, format.c_str(), kwlist, &arg);
  return arg;
}

std::string json_argument(PyObject* args, PyObject* kwargs, const char* function) {
  PyObject* arg = single_argument(args, kwargs, "json", function);
  return convert_arg("json", [&] { return to_string(arg); });
}

nb::object new_dict() {
  nb::object dict = nb::steal(PyDict_New());
  if (!dict) throw_python_error();
  return dict;
}

PyObject* data_frame_from_dict(PyObject* data) {
  nb::object frame =
      nb::steal(PyObject_GetAttrString(import_package(PyPackage::Pandas), "DataFrame"));
  if (!frame) throw_python_error();
  PyObject* table = PyObject_CallMethod(frame.ptr(), "from_dict", "O", data);
  if (table == nullptr) throw_python_error();
  return table;
}

PyObject* float_column(std::span<const double> values) {
  return values.empty() ? new_list(values) : new_ndarray(values);
}

PyObject* count_column(std::span<const std::uint64_t> counts) {
  // Counts beyond int64 make pandas choose another type: left to it.
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The unsigned maximum is tested first because the cast to int64 below would turn 2^63 into a
  // negative count.
  if (counts.empty() ||
      std::any_of(counts.begin(), counts.end(), [](std::uint64_t c) { return c > kMax; })) {
    return new_list(counts);
  }
  std::uint64_t n = counts.size();
  void* buffer = nullptr;
  // The array starts uninitialised; the transform fills all n items before it is returned.
  nb::object array = numpy_ndarray("empty", "int64", std::span<const std::uint64_t>(&n, 1), buffer);
  std::transform(counts.begin(), counts.end(), static_cast<std::int64_t*>(buffer),
                 [](std::uint64_t c) { return static_cast<std::int64_t>(c); });
  return array.release().ptr();
}

PyObject* object_column(PyObject* list) {
  // Owning the list from the start releases it even if building the array throws.
  nb::object items = nb::steal(list);
  if (!items) throw_python_error();
  if (PyList_GET_SIZE(list) == 0) return items.release().ptr();
  return new_object_ndarray(list);
}

PyObject* dict_get(PyObject* dict, std::string_view key) {
  nb::object k = nb::steal(to_str(key));
  PyObject* v = PyDict_GetItemWithError(dict, k.ptr());
  // Null alone is ambiguous: it means a missing key unless a Python error is set.
  if (v == nullptr && PyErr_Occurred()) throw_python_error();
  return v;
}

void set_item(PyObject* dict, std::string_view key, PyObject* value) {
  // The value is owned before the key is made, so it is released if that throws. A null value
  // passes on the pending Python error, which lets callers nest the call that creates it.
  nb::object v = nb::steal(value);
  if (!v) throw_python_error();
  nb::object k = nb::steal(to_str(key));
  if (PyDict_SetItem(dict, k.ptr(), v.ptr()) != 0) throw_python_error();
}

}  // namespace quennic::legacy
