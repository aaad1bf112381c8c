#include "ommx/ommx_py.hpp"

namespace quennic {

PyObject* into_py_via_ommx(std::string&& bytes, const char* class_name) {
  nb::object data =
      nb::steal(PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
  std::string().swap(bytes);
  if (!data) throw_python_error();
  PyObject* module = import_package(PyPackage::OmmxV1);
  nb::object cls = nb::steal(PyObject_GetAttrString(module, class_name));
  if (!cls) throw_python_error();
  nb::object from_bytes = nb::steal(PyObject_GetAttrString(cls.ptr(), "from_bytes"));
  if (!from_bytes) throw_python_error();
  PyObject* result = PyObject_CallOneArg(from_bytes.ptr(), data.ptr());
  if (!result) throw_python_error();
  return result;
}

}  // namespace quennic
