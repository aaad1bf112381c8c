// Instance-data values from and to Python objects.
#pragma once

#include "frame/frame.hpp"
#include "interpreter/instance_data.hpp"

namespace quennic {

// A NumPy int64 or float64 array, a number, a JaggedArray object, or nested
// lists of numbers. TypeError "Unsupported type for instance data: ..." for
// anything else; InterpreterError for nested lists of mixed depth.
InstanceDataValue instance_data_from_python(PyObject* obj);
// A float, a new NumPy float64 array, or a new JaggedArray object.
PyObject* instance_data_to_python(const InstanceDataValue& value);

}  // namespace quennic
