// The Python class Interpreter.
#pragma once

#include "frame/frame.hpp"
#include "interpreter/interpreter.hpp"

namespace quennic {

struct PyInterpreter {
  Interpreter value;
};

void init_interpreter();

// Hands encoded OMMX bytes to `ommx.v1.<class_name>.from_bytes`; Python
// errors of the import or the call are raised unchanged.
PyObject* into_py_via_ommx(const std::string& bytes, const char* class_name);

}  // namespace quennic
