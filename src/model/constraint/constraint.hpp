#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/expression/expression.hpp"
#include "model/forall/forall.hpp"

namespace quennic {

enum class PyConstraintSense : std::uint8_t { Equal = 0, LessThanEq = 1, GreaterThanEq = 2 };

// "Equal", "LessThanEq", "GreaterThanEq".
std::string_view debug_name(PyConstraintSense sense);

// A named comparison with a decision variable on at least one side, stored
// as written: a >= constraint keeps its sides.
struct PyConstraint {
  std::string name;
  PyConstraintSense sense;
  Expression left;
  Expression right;
  ForallList forall;

  // The builder of every stored constraint. Checks only that a side holds a
  // decision variable: callers that read a list from elsewhere rely on the
  // list's own checks alone.
  static PyConstraint try_new(std::string name, PyConstraintSense sense, Expression left,
                              Expression right, ForallList forall);
  // What the Python constructor checks, in its order: the forall list against
  // the condition's elements, the comparison kind, then `try_new`.
  static PyConstraint from_condition(std::string name, const ConditionalExpr& condition,
                                     ForallList forall);

  // The comparison of the two sides, without custom LaTeX.
  ConditionalExpr to_condition() const;
};

// A named penalty expression holding a decision variable.
struct PyCustomPenaltyTerm {
  std::string name;
  Expression expression;
  ForallList forall;

  static PyCustomPenaltyTerm try_new(std::string name, Expression expression, ForallList forall);
  // The Python constructor's checks: the forall list, then `try_new`.
  static PyCustomPenaltyTerm from_expression(std::string name, Expression expression,
                                             ForallList forall);
};

}  // namespace quennic
