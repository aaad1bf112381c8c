/*
 * Builds nested Python dicts and lists from a problem schema through the C API. The helpers
 * returning PyObject* hand over a new reference, which the caller gives to a container or an
 * owning nb::object. A failed call yields null, which a later check turns into nb::python_error to
 * raise the pending Python error.
 */
#include "interpreter/schema/model_py.hpp"

#include "model/expression/expression_py.hpp"
#include "model/expression/operand/data_type_py.hpp"
#include "model/visitor.hpp"

namespace quennic::schema {

namespace {

nb::object new_dict() {
  nb::object d = nb::steal(PyDict_New());
  if (!d) throw nb::python_error();
  return d;
}

// Sets d[key] = value, stealing `value`.
void set_item(const nb::object& d, const char* key, PyObject* value) {
  // PyDict_SetItemString takes its own reference, so `v` drops the stolen one on every path. A
  // null `value` throws here, which lets callers pass the result of a creating call unchecked.
  nb::object v = nb::steal(value);
  if (!v || PyDict_SetItemString(d.ptr(), key, v.ptr()) != 0) throw nb::python_error();
}

PyObject* shape_to_python(const Shape& shape) {
  nb::object list = nb::steal(PyList_New(static_cast<Py_ssize_t>(shape.size())));
  if (!list) throw nb::python_error();
  for (std::size_t i = 0; i < shape.size(); ++i) {
    PyObject* item = shape[i] ? to_python(shape[i]->expr()) : Py_NewRef(Py_None);
    if (!item) throw nb::python_error();
    // PyList_SET_ITEM steals `item`, so nothing is released here on success.
    PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release().ptr();
}

PyObject* array_spec_to_python(const ArraySpec& spec, const char* constructor) {
  nb::object d = new_dict();
  set_item(d, "element", data_type_to_python(spec.element));
  set_item(d, "dim", PyLong_FromUnsignedLongLong(spec.dim));
  // An undeclared shape is None as a whole, while an open dimension is None inside the list.
  set_item(d, "shape", spec.shape ? shape_to_python(*spec.shape) : Py_NewRef(Py_None));
  set_item(d, "constructor", PyUnicode_FromString(constructor));
  return d.release().ptr();
}

PyObject* placeholder_type_to_python(const PlaceholderType& t) {
  return std::visit(
      Overloaded{
          [](const PlaceholderType::Array& a) { return array_spec_to_python(a.spec, "array"); },
          [](const PlaceholderType::JaggedArray& j) {
            return array_spec_to_python(j.spec, "jagged_array");
          },
          [](const PlaceholderType::Scalar& s) { return data_type_to_python(s.dtype); },
      },
      t.type);
}

}  // namespace

PyObject* problem_schema_to_python(const ProblemSchema& schema) {
  nb::object d = new_dict();
  set_item(d, "version",
           PyUnicode_FromStringAndSize(schema.version.data(),
                                       static_cast<Py_ssize_t>(schema.version.size())));
  nb::object inputs = new_dict();
  for (const auto& [name, type] : schema.inputs) {
    nb::object key =
        nb::steal(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
    nb::object value = nb::steal(placeholder_type_to_python(type));
    if (!key || !value || PyDict_SetItem(inputs.ptr(), key.ptr(), value.ptr()) != 0) {
      throw nb::python_error();
    }
  }
  // set_item steals its argument, so `inputs` must give up ownership or the dict would be released
  // twice.
  set_item(d, "inputs", inputs.release().ptr());
  return d.release().ptr();
}

}  // namespace quennic::schema
