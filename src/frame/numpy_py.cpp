#include "frame/numpy.hpp"

#include <nanobind/ndarray.h>

#include <cstring>
#include <string>

namespace quennic {
namespace {

struct NumpyTypes {
  PyObject* ndarray = nullptr;
  PyObject* zeros = nullptr;
  PyObject* int64 = nullptr;
  PyObject* float64 = nullptr;
};

// numpy.ndarray, numpy.zeros and the two dtypes, looked up once; all null
// when NumPy is not installed.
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
    t.zeros = PyObject_GetAttrString(np, "zeros");
    nb::object dtype = nb::steal(PyObject_GetAttrString(np, "dtype"));
    if (t.ndarray && dtype) {
      t.int64 = PyObject_CallFunction(dtype.ptr(), "s", "int64");
      t.float64 = PyObject_CallFunction(dtype.ptr(), "s", "float64");
    }
    if (!t.ndarray || !t.zeros || !t.int64 || !t.float64) {
      PyErr_Clear();
      t = {};
    }
    return t;
  }();
  return types;
}

// Copies a strided buffer of 8-byte items, converting each to a double.
template <class T>
void copy_strided(const Py_buffer& view, int axis, const char* at, double*& out) {
  if (axis == view.ndim) {
    T v;
    std::memcpy(&v, at, sizeof v);
    *out++ = static_cast<double>(v);
    return;
  }
  for (Py_ssize_t i = 0; i < view.shape[axis]; ++i) {
    copy_strided<T>(view, axis + 1, at + i * view.strides[axis], out);
  }
}

NdArray copy_buffer(PyObject* obj, bool is_int) {
  Py_buffer view;
  if (PyObject_GetBuffer(obj, &view, PyBUF_RECORDS_RO) != 0) throw_python_error();
  NdArray a;
  try {
    for (int k = 0; k < view.ndim; ++k) {
      a.shape.push_back(static_cast<std::uint64_t>(view.shape[k]));
    }
    a.data.resize(static_cast<std::size_t>(view.len / view.itemsize));
    if (!is_int && PyBuffer_IsContiguous(&view, 'C')) {
      std::memcpy(a.data.data(), view.buf, a.data.size() * sizeof(double));
    } else {
      double* out = a.data.data();
      const char* base = static_cast<const char*>(view.buf);
      if (is_int) {
        copy_strided<std::int64_t>(view, 0, base, out);
      } else {
        copy_strided<double>(view, 0, base, out);
      }
    }
  } catch (...) {
    PyBuffer_Release(&view);
    throw;
  }
  PyBuffer_Release(&view);
  return a;
}

std::string dtype_text(PyObject* dtype) {
  nb::object s = nb::steal(PyObject_Str(dtype));
  if (!s) {
    PyErr_Clear();
    return "?";
  }
  return to_string(s.ptr());
}

}  // namespace

std::optional<NdArray> read_numpy_array(PyObject* obj, NumpyDtypes dtypes, ConvError* why) {
  const NumpyTypes& np = numpy_types();
  int is_array = np.ndarray ? PyObject_IsInstance(obj, np.ndarray) : 0;
  if (is_array < 0) throw_python_error();
  if (!is_array) {
    if (why) *why = class_error(obj, "PyArray<f64, IxDyn>");
    return std::nullopt;
  }
  nb::object dtype = nb::steal(PyObject_GetAttrString(obj, "dtype"));
  if (!dtype) throw_python_error();
  int is_float = PyObject_RichCompareBool(dtype.ptr(), np.float64, Py_EQ);
  int is_int = is_float == 0 && dtypes == NumpyDtypes::Float64OrInt64
                   ? PyObject_RichCompareBool(dtype.ptr(), np.int64, Py_EQ)
                   : 0;
  if (is_int < 0 || is_float < 0) throw_python_error();
  if (!is_int && !is_float) {
    if (why) {
      *why =
          ConvError{PyExc_TypeError,
                    "type mismatch:\n from=" + dtype_text(dtype.ptr()) + ", to=float64", nullptr};
    }
    return std::nullopt;
  }
  return copy_buffer(obj, is_int != 0);
}

namespace {

// NumPy holds at most 64 dimensions, each below 2^63.
void check_numpy_shape(std::span<const std::uint64_t> shape) {
  if (shape.size() > 64) {
    raise(ErrorKind::ValueError, "an array of " + std::to_string(shape.size()) +
                                     " dimensions cannot be made a NumPy array (at most 64)");
  }
  for (auto d : shape) {
    if (d > static_cast<std::uint64_t>(PY_SSIZE_T_MAX)) {
      raise(ErrorKind::ValueError,
            "an array dimension of " + std::to_string(d) + " cannot be made a NumPy array");
    }
  }
}

}  // namespace

PyObject* numpy_array(const NdArray& a) {
  check_numpy_shape(a.shape);
  auto* data = new double[a.data.empty() ? 1 : a.data.size()];
  std::copy(a.data.begin(), a.data.end(), data);
  nb::capsule owner(data, [](void* p) noexcept { delete[] static_cast<double*>(p); });
  std::vector<std::size_t> shape(a.shape.begin(), a.shape.end());
  nb::ndarray<nb::numpy, double> arr(data, shape.size(), shape.data(), owner);
  return nb::cast(arr, nb::rv_policy::reference).release().ptr();
}

nb::object numpy_zeros_array(std::span<const std::uint64_t> shape, double*& data) {
  check_numpy_shape(shape);
  const NumpyTypes& np = numpy_types();
  if (!np.zeros) import_package(PyPackage::Numpy);  // raises why NumPy is missing
  nb::object dims = nb::steal(PyTuple_New(static_cast<Py_ssize_t>(shape.size())));
  if (!dims) throw_python_error();
  for (std::size_t i = 0; i < shape.size(); ++i) {
    PyObject* d = PyLong_FromUnsignedLongLong(shape[i]);
    if (!d) throw_python_error();
    PyTuple_SET_ITEM(dims.ptr(), static_cast<Py_ssize_t>(i), d);
  }
  nb::object array = nb::steal(PyObject_CallFunctionObjArgs(np.zeros, dims.ptr(), nullptr));
  if (!array) throw_python_error();
  Py_buffer view;
  if (PyObject_GetBuffer(array.ptr(), &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) != 0) {
    throw_python_error();
  }
  // The array owns the memory and outlives the caller's writes.
  data = static_cast<double*>(view.buf);
  PyBuffer_Release(&view);
  return array;
}

}  // namespace quennic
