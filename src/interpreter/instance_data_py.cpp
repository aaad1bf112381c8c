#include "interpreter/instance_data_py.hpp"

#include "frame/numpy.hpp"
#include "jagged_array/jagged_array_py.hpp"

namespace quennic {
namespace {

std::optional<InstanceDataValue> from_numpy(PyObject* obj) {
  auto a = read_numpy_array(obj, NumpyDtypes::Float64OrInt64);
  if (!a) return std::nullopt;
  // A zero-dimensional array holds one number.
  if (a->shape.empty()) return InstanceDataValue(a->data.at(0));
  return InstanceDataValue(std::move(*a));
}

[[noreturn]] void unsupported(PyObject* obj) {
  nb::object type_repr = nb::steal(PyObject_Repr(reinterpret_cast<PyObject*>(Py_TYPE(obj))));
  std::string text = type_repr ? to_string(type_repr.ptr()) : "?";
  throw_python(PyExc_TypeError, "Unsupported type for instance data: " + text);
}

}  // namespace

InstanceDataValue instance_data_from_python(PyObject* obj) {
  if (auto v = from_numpy(obj)) return *v;
  if (auto d = read_f64(obj)) return InstanceDataValue(*d);
  if (is_instance(obj, ClassId::JaggedArray)) {
    return InstanceDataValue::keep_jagged(payload<PyJaggedArray>(obj).value);
  }
  NestedVec nested;
  try {
    nested = nested_from_python(obj);
  } catch (nb::python_error& e) {
    if (e.matches(PyExc_RecursionError) || e.matches(PyExc_MemoryError)) throw;
    unsupported(obj);
  }
  return InstanceDataValue::from_jagged(JaggedArray::try_from(std::move(nested)));
}

PyObject* instance_data_to_python(const InstanceDataValue& value) {
  switch (value.kind()) {
    case InstanceDataValue::Kind::Scalar:
      return PyFloat_FromDouble(value.scalar());
    case InstanceDataValue::Kind::Array:
      return numpy_array(value.array());
    case InstanceDataValue::Kind::Jagged:
      return jagged_to_python(value.jagged());
  }
  Py_RETURN_NONE;
}

}  // namespace quennic
