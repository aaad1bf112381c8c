/*
 * Checks what an array length may refer to and builds its record. The array_from overloads refuse
 * unsuitable operands before they become an Array, and try_new then checks the axis against the
 * dimensions of that array.
 */
#include "model/expression/operand/array_length.hpp"

#include "error/error.hpp"
#include "model/expression/expression.hpp"

namespace quennic {

std::uint64_t array_ndim(const Array& a) {
  return std::visit(NdimOf{}, a);
}

std::string display(const Array& a) {
  return std::visit(Overloaded{
                        [](const PyPlaceholder& p) { return p.name; },
                        [](const PyElement& e) { return e.name; },
                        [](const PySubscript& s) { return display(s); },
                    },
                    a);
}

Array array_from(PyPlaceholder p) {
  if (p.ndim == 0) modeling_error("the placeholder " + p.name + " is a scalar");
  return p;
}

Array array_from(PyElement e) {
  if (e.ndim == 0) modeling_error("the element " + e.name + " is a scalar");
  return e;
}

Array array_from(PySubscript s) {
  // Tested before the dimension, so a scalar decision variable is reported as a decision variable.
  if (s.is_decision_var()) {
    modeling_error("the subscripted variable " + display(s) + " is a decision variable");
  }
  if (s.ndim == 0) modeling_error("the subscripted variable " + display(s) + " is a scalar");
  return s;
}

PyArrayLength PyArrayLength::try_new(Array array, std::uint64_t axis, OptText latex,
                                     OptText description) {
  // With ndim 2, axes 0 and 1 pass and 2 is refused; with ndim 0 no axis passes.
  if (axis >= array_ndim(array)) {
    modeling_error("axis " + std::to_string(axis) + " is out of bounds for the axis of the array " +
                   display(array));
  }
  // The record declares description before custom_latex, the reverse of the parameters. Both have
  // the same type, so a swap would still compile.
  return PyArrayLength{std::move(array), axis, std::move(description), std::move(latex)};
}

}  // namespace quennic
