// The five decision-variable classes share one face; each class file supplies
// its docstring and calls `init_decision_var_class` with its kind.
#pragma once

#include "frame/frame.hpp"
#include "model/expression/operand/dummy_indexed_var.hpp"

namespace quennic {

// A bound argument: an expression, an array placeholder, or an array
// subscript of a placeholder; otherwise "the input object is not used as the
// bound of a decision variable".
DecisionVarBound bound_from_python(PyObject* obj);
// A new object for a copy of the bound.
PyObject* bound_to_python(const DecisionVarBound& bound);

// The index of `[]`; IndexError "Invalid index: ..." for what it cannot read.
DecisionVarIndex decision_var_index_from_python(PyObject* index);

// Creates the class of `kind` and registers it.
void init_decision_var_class(DecisionVarKind kind, const char* doc);

void init_binary_var();
void init_integer_var();
void init_continuous_var();
void init_semi_integer_var();
void init_semi_continuous_var();
void init_dummy_indexed_var();

}  // namespace quennic
