// Short forms of the model builders that the fixed MPS and QPLIB models are
// made of. Each call makes new records: no two parts of a model share one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/constraint/constraint.hpp"
#include "model/expression/expression.hpp"

namespace quennic::loaders {

// A placeholder with a number of dimensions and no shape, data type or
// jaggedness.
inline PyPlaceholder placeholder(std::string name, std::uint64_t ndim, std::string description,
                                 std::string latex) {
  return PyPlaceholder::make(std::move(name), ndim, std::nullopt, std::nullopt, false,
                             std::move(description), std::move(latex));
}

// An element over [0, end).
inline PyElement element(std::string name, Expression end, std::string description,
                         OptText latex = std::nullopt) {
  return PyElement::try_new(std::move(name),
                            PyRange::try_new(literal(std::int64_t{0}), std::move(end)),
                            std::move(description), std::move(latex));
}

// The length of an array along axis 0.
template <class Array>
Expression length(const Array& array) {
  return Expression(array.length_at(0));
}

// `variable[indices...]`, with an optional LaTeX text.
template <class Variable>
PySubscript subscript(const Variable& variable, std::vector<Expression> indices,
                      OptText latex = std::nullopt) {
  PySubscript s = variable.try_index(std::move(indices));
  s.custom_latex = std::move(latex);
  return s;
}
// The same as a scalar expression.
template <class Variable>
Expression at(const Variable& variable, std::vector<Expression> indices,
              OptText latex = std::nullopt) {
  return expr_from(subscript(variable, std::move(indices), std::move(latex)));
}

// The sum over `index` of `operand`, without condition.
inline Expression sum_over(PyElement index, Expression operand) {
  return ReductionOp::try_new(ReductionOpKind::Sum, std::move(index), std::nullopt,
                              std::move(operand));
}

// A constraint quantified over the one element `j`.
inline PyConstraint constraint_for_each(std::string name, PyConstraintSense sense, Expression left,
                                        Expression right, PyElement j) {
  ForallList forall = forall_list_try_from({Forall{std::move(j), std::nullopt}});
  return PyConstraint::try_new(std::move(name), sense, std::move(left), std::move(right),
                               std::move(forall));
}

inline Expression integer(std::int64_t v) {
  return literal(v);
}

}  // namespace quennic::loaders
