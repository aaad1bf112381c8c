/*
 * Gives Python the terms of a commutative node as a list, and builds minimum and maximum nodes
 * from a tuple of arguments.
 */
#include "model/expression/operator/commutative_op/commutative_op_py.hpp"

namespace quennic::commutative_op {

namespace {

PyObject* get_terms(PyObject* self, void*) {
  return guarded([&] {
    const Terms& terms = held_expression(self).get<CommutativeOp>().terms;
    nb::list list;
    for (const Expression& t : terms) list.append(to_object(t));
    return list.release().ptr();
  });
}

}  // namespace

// This has external linkage because the class set-up template in the header refers to it from
// other source files.
PyGetSetDef getset[] = {
    {"terms", &get_terms, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The operands must be a real tuple, since the size and item macros do not check; its items are
// borrowed while they are converted.
PyObject* build(CommutativeOpKind kind, PyObject* operands) {
  return guarded([&] {
    Py_ssize_t n = PyTuple_GET_SIZE(operands);
    std::vector<Expression> terms;
    terms.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* item = PyTuple_GET_ITEM(operands, i);
      terms.push_back(convert_arg("operands", [&] { return expression_from_python(item); }));
    }
    return to_python(CommutativeOp::try_min_max(kind, std::move(terms)));
  });
}

}  // namespace quennic::commutative_op
