// What SumOp and ProdOp share: the `index`, `condition` and `operand`
// attributes, the class set-up and the body of `sum` and `prod`.
#pragma once

#include "model/expression/classes_py.hpp"

namespace quennic::reduction_op {

// The read-only `index`, `condition` and `operand`, each a new object.
extern PyGetSetDef getset[];

// A reduction class: the expression protocol and its three attributes.
template <ClassId Id>
void init_class(const char* doc) {
  expression_class<Id>(doc, Slots().add(Py_tp_getset, getset));
}

// `sum(index, operand)` and `prod(index, operand)`: the index converted
// first, then the operand; the levels nested with the first item outermost.
PyObject* build(ReductionOpKind kind, PyObject* args, PyObject* kwargs, const char* format);

}  // namespace quennic::reduction_op
