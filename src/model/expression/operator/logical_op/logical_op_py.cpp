/*
 * Supplies the getter that lists the terms of a logical condition.
 */
#include "model/expression/operator/logical_op/logical_op_py.hpp"

namespace quennic::logical_op {

namespace {

PyObject* get_terms(PyObject* self, void*) {
  return guarded([&] {
    const std::vector<ConditionalExpr>& terms = held_condition(self).get<LogicalOp>().terms;
    nb::list list;
    // The converted term arrives as a new reference and append adds its own, so steal is needed to
    // release the first one.
    for (const ConditionalExpr& t : terms) list.append(nb::steal(to_python(t)));
    return list.release().ptr();
  });
}

}  // namespace

PyGetSetDef getset[] = {
    {"terms", &get_terms, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace quennic::logical_op
