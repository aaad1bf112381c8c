// The Python class Interpreter.
#pragma once

#include "frame/frame.hpp"
#include "interpreter/interpreter.hpp"

namespace quennic {

struct PyInterpreter {
  Interpreter value;
};

void init_interpreter();

}  // namespace quennic
