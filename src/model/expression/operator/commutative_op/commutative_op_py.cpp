#include "model/expression/operator/commutative_op/commutative_op_py.hpp"

#include <string>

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

PyGetSetDef getset[] = {
    {"terms", &get_terms, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

void check_no_decision_var(const std::vector<Expression>& operands) {
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (operands[i].has_decision_var()) {
      modeling_error("the " + std::to_string(i) + "-th term contains a decision variable");
    }
  }
}

PyObject* build(CommutativeOpKind kind, PyObject* operands) {
  return guarded([&] {
    Py_ssize_t n = PyTuple_GET_SIZE(operands);
    std::vector<Expression> terms;
    terms.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* item = PyTuple_GET_ITEM(operands, i);
      terms.push_back(convert_arg("operands", [&] { return expression_from_python(item); }));
    }
    check_no_decision_var(terms);
    return to_python(CommutativeOp{kind, std::move(terms), std::nullopt});
  });
}

}  // namespace quennic::commutative_op
