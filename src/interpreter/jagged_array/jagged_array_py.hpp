// The Python class JaggedArray and the reading of nested lists.
#pragma once

#include "frame/frame.hpp"
#include "interpreter/jagged_array/jagged_array.hpp"

namespace quennic {

struct PyJaggedArray {
  JaggedArray value;
};

void init_jagged_array();

// Reads a number or nested lists and tuples of numbers; an error of type
// `refusal` "invalid type: ..., expected a scalar or nested list of scalars"
// for anything else, OverflowError for an int beyond 64 bits.
NestedVec nested_from_python(PyObject* obj, PyObject* refusal = PyExc_RuntimeError);
// A new JaggedArray object holding `value`.
PyObject* jagged_to_python(JaggedArray value);

}  // namespace quennic
