#pragma once

#include "frame/frame.hpp"
#include "model/expression/operand/data_type.hpp"

namespace quennic {

void init_data_type();
// A new DataType object holding the member.
PyObject* data_type_to_python(PyDataType t);
// TypeError when `obj` is no DataType object.
PyDataType data_type_from_python(PyObject* obj);

}  // namespace quennic
