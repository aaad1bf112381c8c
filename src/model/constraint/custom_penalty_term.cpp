#include <utility>

#include "error/error.hpp"
#include "model/constraint/constraint.hpp"
#include "model/name_check.hpp"
#include "model/print/printer.hpp"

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
  validate_forall(forall, extract_elements(expression));
  return try_new(std::move(name), std::move(expression), std::move(forall));
}

std::string PyCustomPenaltyTerm::latex_string() const {
  // The expression printer writes the expression's custom LaTeX when it has one.
  return detail::latex_row(name, print(expression, PrintMode::Latex), forall);
}

std::string PyCustomPenaltyTerm::display() const {
  return detail::display_form("CustomPenaltyTerm", name, to_text(expression), forall);
}

}  // namespace quennic
