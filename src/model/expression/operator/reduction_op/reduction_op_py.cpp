/*
 * Supplies the attribute getters and the common builder behind the sum and product classes. The
 * getters read the ReductionOp record held by the Python object, while the builder turns call
 * arguments into a new expression.
 */
#include "model/expression/operator/reduction_op/reduction_op_py.hpp"

namespace quennic::reduction_op {

namespace {

const ReductionOp& record(PyObject* self) {
  return held_expression(self).get<ReductionOp>();
}

PyObject* get_index(PyObject* self, void*) {
  return guarded([&] { return to_python(Expression(record(self).index)); });
}

PyObject* get_condition(PyObject* self, void*) {
  return guarded([&]() -> PyObject* {
    const std::optional<ConditionalExpr>& condition = record(self).condition;
    // An index without a condition shows as None in Python.
    if (!condition) Py_RETURN_NONE;
    return to_python(*condition);
  });
}

PyObject* get_operand(PyObject* self, void*) {
  return guarded([&] { return to_python(record(self).operand); });
}

// The names pair by position with the two `O` units of the format and the two pointers given to
// parse_args; the null ends the list.
const char* kKwlist[] = {"index", "operand", nullptr};

}  // namespace

PyGetSetDef getset[] = {
    {"index", &get_index, nullptr, nullptr, nullptr},
    {"condition", &get_condition, nullptr, nullptr, nullptr},
    {"operand", &get_operand, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Apart from the format, `kind` is all that tells a sum from a product here.
PyObject* build(ReductionOpKind kind, PyObject* args, PyObject* kwargs, const char* format) {
  return guarded([&] {
    PyObject* index = nullptr;
    PyObject* operand = nullptr;
    parse_args(args, kwargs, format, kKwlist, &index, &operand);
    Index items = convert_arg("index", [&] { return index_from_python(index); });
    Expression body = convert_arg("operand", [&] { return expression_from_python(operand); });
    return to_python(reduce(kind, std::move(items), std::move(body)));
  });
}

}  // namespace quennic::reduction_op
