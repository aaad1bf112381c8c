/*
 * Builds custom penalty terms: from_expression checks the forall list against the expression's
 * elements, then try_new refuses an expression without a decision variable.
 */
#include <utility>

#include "error/error.hpp"
#include "model/constraint/constraint.hpp"
#include "model/name_check.hpp"

namespace quennic {

PyCustomPenaltyTerm PyCustomPenaltyTerm::try_new(std::string name, Expression expression,
                                                 ForallList forall) {
  if (!expression.has_decision_var()) {
    modeling_error("the custom penalty term does not contain a decision variable");
  }
  return PyCustomPenaltyTerm{std::move(name), std::move(expression), std::move(forall)};
}

PyCustomPenaltyTerm PyCustomPenaltyTerm::from_expression(std::string name, Expression expression,
                                                         ForallList forall) {
  // Reads both arguments, so it must come before they are moved into try_new.
  validate_forall(forall, extract_elements(expression));
  return try_new(std::move(name), std::move(expression), std::move(forall));
}

}  // namespace quennic
