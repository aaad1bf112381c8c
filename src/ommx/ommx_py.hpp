// The hand-over of encoded OMMX messages to the Python package `ommx`.
#pragma once

#include <string>

#include "frame/frame.hpp"

namespace quennic {

// Calls `ommx.v1.<class_name>.from_bytes` on the bytes and returns its result
// (a new reference); Python errors of the import or the call are raised
// unchanged.
PyObject* into_py_via_ommx(const std::string& bytes, const char* class_name);

}  // namespace quennic
