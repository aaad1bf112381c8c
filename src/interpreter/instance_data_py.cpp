/*
 * Converts instance data between Python objects and `InstanceDataValue`. On the way in, the forms
 * are tried in a fixed order, NumPy array, single number, JaggedArray object, nested lists, and
 * the first reader that accepts the object decides the kind of the value. On the way out, the kind
 * alone selects the Python type, so an int comes back as a float and an int64 array as a float64
 * one.
 */
#include "interpreter/instance_data_py.hpp"

#include "frame/numpy.hpp"
#include "interpreter/jagged_array/jagged_array_py.hpp"

namespace quennic {
namespace {

struct NumpyTypes {
  PyObject* int64 = nullptr;
  PyObject* float64 = nullptr;
};

// The two dtypes, looked up once NumPy is there.
const NumpyTypes& numpy_types() {
  // Initialized by the first call that gets through; if a look-up throws, the next call tries
  // again. The references are not released, so both dtypes stay valid for later calls.
  static NumpyTypes types = [] {
    NumpyTypes t;
    PyObject* np = import_package(PyPackage::Numpy);
    nb::object dtype = nb::steal(PyObject_GetAttrString(np, "dtype"));
    if (!dtype) throw_python_error();
    t.int64 = PyObject_CallFunction(dtype.ptr(), "s", "int64");
    if (!t.int64) throw_python_error();
    t.float64 = PyObject_CallFunction(dtype.ptr(), "s", "float64");
    if (!t.float64) throw_python_error();
    return t;
  }();
  return types;
}

std::optional<InstanceDataValue> from_numpy(PyObject* obj) {
  // Only NumPy arrays (so NumPy is imported) reach the dtypes.
  if (!is_ndarray(obj)) return std::nullopt;
  const NumpyTypes& np = numpy_types();
  nb::object dtype = nb::steal(PyObject_GetAttrString(obj, "dtype"));
  if (!dtype) throw_python_error();
  int is_int = PyObject_RichCompareBool(dtype.ptr(), np.int64, Py_EQ);
  if (is_int < 0) throw_python_error();
  int is_float = is_int == 1 ? 0 : PyObject_RichCompareBool(dtype.ptr(), np.float64, Py_EQ);
  if (is_float < 0) throw_python_error();
  // Another dtype is no error here: an int32 array, for example, is next offered to `read_f64` and
  // then to the readers after it.
  if (!is_int && !is_float) return std::nullopt;
  auto read = read_buffer_f64(obj);
  if (!read) return std::nullopt;
  // A zero-dimensional array holds one number.
  if (read->shape.empty()) return InstanceDataValue(read->data.at(0));
  return InstanceDataValue(DenseArray{std::move(read->shape), std::move(read->data)});
}

[[noreturn]] void unsupported(PyObject* obj) {
  // An error of the type's own repr is raised in place of the message.
  nb::object type_repr = nb::steal(PyObject_Repr(reinterpret_cast<PyObject*>(Py_TYPE(obj))));
  if (!type_repr) throw_python_error();
  throw_python(PyExc_TypeError,
               "Unsupported type for instance data: " + to_string(type_repr.ptr()));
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
    nested = nested_from_python(obj, PyExc_TypeError);
  } catch (nb::python_error& e) {
    // The reader quotes a refused str, whose text may have no UTF-8 form.
    if (!is_refusal(e, Refusal::Type | Refusal::Overflow | Refusal::Encoding)) throw;
    unsupported(obj);
  }
  // Outside the `try`, so an error about mixed depth keeps its own type. [[1, 2], [3, 4]] becomes
  // an Array here and [[1], [2, 3]] stays jagged, while a JaggedArray object stays jagged even
  // when rectangular.
  return InstanceDataValue::from_jagged(JaggedArray::try_from(std::move(nested)));
}

PyObject* instance_data_to_python(const InstanceDataValue& value) {
  switch (value.kind()) {
    case InstanceDataValue::Kind::Scalar:
      return PyFloat_FromDouble(value.scalar());
    case InstanceDataValue::Kind::Array:
      return new_ndarray(value.array().data, value.array().shape);
    case InstanceDataValue::Kind::Jagged:
      return jagged_to_python(value.jagged());
  }
  Py_RETURN_NONE;
}

}  // namespace quennic
