#include "model/expression/operand/data_type_py.hpp"

#include <string>

namespace quennic {

namespace {

PyObject* repr(PyObject* self) {
  std::string s = "DataType.";
  s += data_type_name(payload<DataTypeObject>(self).value);
  return PyUnicode_FromString(s.c_str());
}

PyObject* to_int(PyObject* self) {
  return PyLong_FromLong(static_cast<long>(payload<DataTypeObject>(self).value));
}

PyObject* richcompare(PyObject* self, PyObject* other, int op) {
  if ((op != Py_EQ && op != Py_NE) || !is_instance(other, ClassId::DataType)) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  bool same = payload<DataTypeObject>(self).value == payload<DataTypeObject>(other).value;
  return PyBool_FromLong((op == Py_EQ) == same);
}

}  // namespace

PyObject* data_type_to_python(PyDataType t) {
  return new_instance(ClassId::DataType, DataTypeObject{t});
}

PyDataType data_type_from_python(PyObject* obj) {
  if (!is_instance(obj, ClassId::DataType)) class_error(obj, "DataType").raise();
  return payload<DataTypeObject>(obj).value;
}

void init_data_type(nb::handle scope) {
  Slots slots;
  slots.no_constructor()
      .add(Py_tp_repr, reinterpret_cast<void*>(&repr))
      .add(Py_nb_int, reinterpret_cast<void*>(&to_int))
      .add(Py_tp_richcompare, reinterpret_cast<void*>(&richcompare))
      .unhashable();
  auto cls = make_class<DataTypeObject>(scope, ClassId::DataType, nullptr, slots);
  // Made once with the class: every read gives the same object.
  cls.attr("FLOAT") = nb::steal(data_type_to_python(PyDataType::FLOAT));
  cls.attr("INTEGER") = nb::steal(data_type_to_python(PyDataType::INTEGER));
}

}  // namespace quennic
