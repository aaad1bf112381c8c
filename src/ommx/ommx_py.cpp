/*
 * Lets the wire writer fill a Python bytes object directly, then passes it to the `from_bytes` of
 * a class in the OMMX package. The store owns the object while `grow` resizes it, until `finish`
 * trims it and hands it over.
 */
#include "ommx/ommx_py.hpp"

#include <new>
#include <utility>

namespace quennic {

char* PyBytesStore::grow(std::size_t capacity) {
  // Python sizes are signed, so a larger capacity would turn negative in the cast.
  if (capacity > static_cast<std::size_t>(PY_SSIZE_T_MAX)) throw std::bad_alloc();
  const auto n = static_cast<Py_ssize_t>(capacity);
  if (!bytes_) {
    // At least one byte: the empty bytes object is shared.
    bytes_ = PyBytes_FromStringAndSize(nullptr, n > 0 ? n : 1);
    if (!bytes_) throw_python_error();
  } else if (_PyBytes_Resize(&bytes_, n) != 0) {
    // The object is gone (bytes_ is null) and the error is set.
    throw_python_error();
  }
  return PyBytes_AS_STRING(bytes_);
}

nb::object PyBytesStore::finish(std::size_t size) {
  // Without an earlier `grow` there is no object yet; for size 0 one byte is made here and cut off
  // below.
  if (!bytes_) grow(size);
  if (static_cast<std::size_t>(PyBytes_GET_SIZE(bytes_)) != size &&
      _PyBytes_Resize(&bytes_, static_cast<Py_ssize_t>(size)) != 0) {
    throw_python_error();
  }
  // Ownership moves to the caller, and the null left behind gives the destructor nothing to
  // release.
  return nb::steal(std::exchange(bytes_, nullptr));
}

PyObject* into_py_via_ommx(nb::object data, const char* class_name) {
  PyObject* module = import_package(PyPackage::OmmxV1);
  nb::object cls = nb::steal(PyObject_GetAttrString(module, class_name));
  if (!cls) throw_python_error();
  nb::object from_bytes = nb::steal(PyObject_GetAttrString(cls.ptr(), "from_bytes"));
  if (!from_bytes) throw_python_error();
  PyObject* result = PyObject_CallOneArg(from_bytes.ptr(), data.ptr());
  data.reset();
  if (!result) throw_python_error();
  return result;
}

PyObject* into_py_via_ommx(std::string_view bytes, const char* class_name) {
  nb::object data =
      nb::steal(PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
  if (!data) throw_python_error();
  return into_py_via_ommx(std::move(data), class_name);
}

}  // namespace quennic
