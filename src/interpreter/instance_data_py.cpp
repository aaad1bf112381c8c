#include "interpreter/instance_data_py.hpp"

#include <nanobind/ndarray.h>

#include <cstring>

#include "jagged_array/jagged_array_py.hpp"

namespace quennic {
namespace {

struct NumpyTypes {
  PyObject* ndarray = nullptr;
  PyObject* int64 = nullptr;
  PyObject* float64 = nullptr;
};

// numpy.ndarray and the two dtypes, looked up once; all null when NumPy is
// not installed.
const NumpyTypes& numpy_types() {
  static NumpyTypes types = [] {
    NumpyTypes t;
    PyObject* np = nullptr;
    try {
      np = import_package(PyPackage::Numpy);
    } catch (nb::python_error&) {
      return t;
    }
    t.ndarray = PyObject_GetAttrString(np, "ndarray");
    nb::object dtype = nb::steal(PyObject_GetAttrString(np, "dtype"));
    if (t.ndarray && dtype) {
      t.int64 = PyObject_CallFunction(dtype.ptr(), "s", "int64");
      t.float64 = PyObject_CallFunction(dtype.ptr(), "s", "float64");
    }
    if (!t.ndarray || !t.int64 || !t.float64) {
      PyErr_Clear();
      t = {};
    }
    return t;
  }();
  return types;
}

// Copies a strided buffer of 8-byte items, converting each with `get`.
template <class T>
void copy_strided(const Py_buffer& view, int axis, const char* at, std::vector<double>& out) {
  if (axis == view.ndim) {
    T v;
    std::memcpy(&v, at, sizeof v);
    out.push_back(static_cast<double>(v));
    return;
  }
  for (Py_ssize_t i = 0; i < view.shape[axis]; ++i) {
    copy_strided<T>(view, axis + 1, at + i * view.strides[axis], out);
  }
}

std::optional<InstanceDataValue> from_numpy(PyObject* obj) {
  const NumpyTypes& np = numpy_types();
  if (!np.ndarray) return std::nullopt;
  int is_array = PyObject_IsInstance(obj, np.ndarray);
  if (is_array < 0) throw_python_error();
  if (!is_array) return std::nullopt;
  nb::object dtype = nb::steal(PyObject_GetAttrString(obj, "dtype"));
  if (!dtype) throw_python_error();
  int is_int = PyObject_RichCompareBool(dtype.ptr(), np.int64, Py_EQ);
  int is_float = is_int == 1 ? 0 : PyObject_RichCompareBool(dtype.ptr(), np.float64, Py_EQ);
  if (is_int < 0 || is_float < 0) throw_python_error();
  if (!is_int && !is_float) return std::nullopt;
  Py_buffer view;
  if (PyObject_GetBuffer(obj, &view, PyBUF_RECORDS_RO) != 0) throw_python_error();
  DenseArray a;
  try {
    for (int k = 0; k < view.ndim; ++k)
      a.shape.push_back(static_cast<std::uint64_t>(view.shape[k]));
    a.data.reserve(static_cast<std::size_t>(view.len / 8));
    const char* base = static_cast<const char*>(view.buf);
    if (is_int) {
      copy_strided<std::int64_t>(view, 0, base, a.data);
    } else {
      copy_strided<double>(view, 0, base, a.data);
    }
  } catch (...) {
    PyBuffer_Release(&view);
    throw;
  }
  PyBuffer_Release(&view);
  // A zero-dimensional array holds one number.
  if (a.shape.empty()) return InstanceDataValue(a.data.at(0));
  return InstanceDataValue(std::move(a));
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
    case InstanceDataValue::Kind::Array: {
      const DenseArray& a = value.array();
      // NumPy holds at most 64 dimensions, each below 2^63.
      if (a.shape.size() > 64) {
        raise(ErrorKind::ValueError, "an array of " + std::to_string(a.shape.size()) +
                                         " dimensions cannot be made a NumPy array (at most 64)");
      }
      for (auto d : a.shape) {
        if (d > static_cast<std::uint64_t>(PY_SSIZE_T_MAX)) {
          raise(ErrorKind::ValueError,
                "an array dimension of " + std::to_string(d) + " cannot be made a NumPy array");
        }
      }
      auto* data = new double[a.data.empty() ? 1 : a.data.size()];
      std::copy(a.data.begin(), a.data.end(), data);
      nb::capsule owner(data, [](void* p) noexcept { delete[] static_cast<double*>(p); });
      std::vector<std::size_t> shape(a.shape.begin(), a.shape.end());
      nb::ndarray<nb::numpy, double> arr(data, shape.size(), shape.data(), owner);
      return nb::cast(arr, nb::rv_policy::reference).release().ptr();
    }
    case InstanceDataValue::Kind::Jagged:
      return jagged_to_python(value.jagged());
  }
  Py_RETURN_NONE;
}

}  // namespace quennic
