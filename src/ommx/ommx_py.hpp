// The hand-over of encoded OMMX messages to the Python package `ommx`.
#pragma once

#include <string>

#include "frame/frame.hpp"

namespace quennic {

// Calls `ommx.v1.<class_name>.from_bytes` on the bytes and returns its result
// (a new reference); Python errors of the import or the call are raised
// unchanged. The bytes are moved into a Python bytes object and freed before
// the call, which holds no other copy of them.
PyObject* into_py_via_ommx(std::string&& bytes, const char* class_name);

}  // namespace quennic
