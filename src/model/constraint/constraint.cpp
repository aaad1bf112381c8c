/*
 * Builds constraints and turns them back into conditions. One table indexed by the sense serves
 * both directions: from_condition searches it for the comparison's kind and takes the position as
 * the sense, while to_condition reads it at the sense. The order of the table and the values of
 * the enum must therefore change together.
 */
#include "model/constraint/constraint.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "error/error.hpp"
#include "model/name_check.hpp"

namespace quennic {

std::string_view debug_name(PyConstraintSense sense) {
  switch (sense) {
    case PyConstraintSense::Equal:
      return "Equal";
    case PyConstraintSense::LessThanEq:
      return "LessThanEq";
    case PyConstraintSense::GreaterThanEq:
      return "GreaterThanEq";
  }
  return "Equal";
}

PyConstraint PyConstraint::try_new(std::string name, PyConstraintSense sense, Expression left,
                                   Expression right, ForallList forall) {
  if (!left.has_decision_var() && !right.has_decision_var()) {
    modeling_error("Constraint expression does not contain a decision variable");
  }
  return PyConstraint{std::move(name), sense, std::move(left), std::move(right), std::move(forall)};
}

namespace {

// The comparison of each sense, by PyConstraintSense.
constexpr ComparisonOpKind kSenseComparison[] = {
    ComparisonOpKind::Equal,
    ComparisonOpKind::LessThanEqual,
    ComparisonOpKind::GreaterThanEqual,
};

}  // namespace

PyConstraint PyConstraint::from_condition(std::string name, const ConditionalExpr& condition,
                                          ForallList forall) {
  validate_forall(forall, extract_elements_conditional_expr(condition));
  const ComparisonOp* cmp = condition.get_if<ComparisonOp>();
  // A condition that is no comparison at all gives the end of the table, just as an unlisted kind
  // such as != does, so both meet the same error.
  const ComparisonOpKind* kind =
      cmp ? std::find(std::begin(kSenseComparison), std::end(kSenseComparison), cmp->kind)
          : std::end(kSenseComparison);
  if (kind == std::end(kSenseComparison)) {
    modeling_error(
        "Invalid constraint -- conditional must be a valid equality or non-strict inequality "
        "(==, >=, or <= only)");
  }
  // For example, >= is found at position 2, which is GreaterThanEq.
  auto sense = static_cast<PyConstraintSense>(kind - std::begin(kSenseComparison));
  // The condition is const, so its sides are copied and it stays intact.
  return try_new(std::move(name), sense, cmp->left, cmp->right, std::move(forall));
}

ConditionalExpr PyConstraint::to_condition() const {
  return ComparisonOp{kSenseComparison[static_cast<std::size_t>(sense)], left, right, std::nullopt};
}

}  // namespace quennic
