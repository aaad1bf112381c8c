// What the six unary operator classes share: the class with its `operand`
// getter, and the module functions that build them.
#pragma once

#include "model/expression/classes_py.hpp"

namespace quennic {

// abs(operand) and its siblings: reads the one argument `operand`, converts
// it ("argument 'operand': ..." on a TypeError) and builds the operation,
// refusing an operand with a decision variable.
PyObject* build_unary(UnaryOpKind kind, PyObject* args, PyObject* kwargs);

template <UnaryOpKind Kind>
PyObject* unary_function(PyObject*, PyObject* args, PyObject* kwargs) {
  return build_unary(Kind, args, kwargs);
}

// The definition of a module function; `doc` starts with its text signature.
template <UnaryOpKind Kind>
PyMethodDef unary_function_def(const char* name, const char* doc) {
  return {name, keywords_function(&unary_function<Kind>), METH_VARARGS | METH_KEYWORDS, doc};
}

// The read-only attribute `operand`, without docstring.
extern PyGetSetDef unary_op_getters[];

// A unary operator class: the shared protocol and the getter `operand`.
template <ClassId Id>
void unary_op_class(const char* doc) {
  expression_class<Id>(doc, Slots().add(Py_tp_getset, unary_op_getters));
}

}  // namespace quennic

// The documentation of a module function: its text signature, then the
// docstring that names the class it returns and describes its argument.
// clang-format off
#define QUENNIC_UNARY_FUNCTION_DOC(NAME, CLASS, ARG_LINE)                         \
  NAME "(operand)\n--\n\n"                                                        \
  "Create the `" CLASS "` object from the expression.\n\n"                        \
  "Args\n-----\n"                                                                 \
  ARG_LINE "\n\n"                                                                 \
  "Returns\n--------\n"                                                           \
  "`obj`: The `" CLASS "` object whose operand is the input.\n\n"                 \
  "Examples\n---------\n"                                                         \
  "Create the `" CLASS "` object whose operand is a placeholder.\n\n"             \
  "```python\n"                                                                   \
  ">>> import quennic as qn\n"                                                    \
  ">>> a = qn.Placeholder(\"a\")\n"                                               \
  ">>> qn." NAME "(a)\n\n"                                                        \
  "```\n\n"                                                                       \
  "Raises\n-------\n"                                                             \
  "`ModelingError`: Raises if the input contains a decision variable.\n"
// clang-format on
