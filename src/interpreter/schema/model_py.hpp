// The Python form of a problem's data schema.
#pragma once

#include "frame/frame.hpp"
#include "interpreter/schema/model.hpp"

namespace quennic::schema {

// {"version": "0", "inputs": {name: type, ...}} with the names in order; a
// scalar's type is its DataType object, an array's a dict with "element",
// "dim", "shape" and "constructor" ("array" or "jagged_array").
PyObject* problem_schema_to_python(const ProblemSchema& schema);

}  // namespace quennic::schema
