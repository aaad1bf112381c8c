// The hand-over of encoded OMMX messages to the Python package `ommx`.
#pragma once

#include <string>
#include <string_view>

#include "frame/frame.hpp"
#include "util/wire.hpp"

namespace quennic {

// The bytes of an OMMX message written straight into a Python bytes object,
// grown in place.
class PyBytesStore final : public ByteStore {
 public:
  PyBytesStore() = default;
  PyBytesStore(const PyBytesStore&) = delete;
  PyBytesStore& operator=(const PyBytesStore&) = delete;
  ~PyBytesStore() { Py_XDECREF(bytes_); }
  char* grow(std::size_t capacity) override;
  // The bytes object cut to the `size` bytes written; the store is left empty.
  nb::object finish(std::size_t size);

 private:
  PyObject* bytes_ = nullptr;
};

// Calls `ommx.v1.<class_name>.from_bytes` on the bytes and returns its result
// (a new reference); Python errors of the import or the call are raised
// unchanged. The bytes object is released as soon as the call returns.
PyObject* into_py_via_ommx(nb::object bytes, const char* class_name);
// The same with a copy of `bytes`.
PyObject* into_py_via_ommx(std::string_view bytes, const char* class_name);

}  // namespace quennic
