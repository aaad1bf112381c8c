#include "model/constraint/constraint.hpp"

#include <utility>

#include "error/error.hpp"
#include "model/name_check.hpp"
#include "model/print/printer.hpp"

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

PyConstraint PyConstraint::from_condition(std::string name, const ConditionalExpr& condition,
                                          ForallList forall) {
  validate_forall(forall, extract_elements_conditional_expr(condition));
  const ComparisonOp* cmp = condition.get_if<ComparisonOp>();
  PyConstraintSense sense = PyConstraintSense::Equal;
  switch (cmp ? cmp->kind : ComparisonOpKind::NotEqual) {
    case ComparisonOpKind::Equal:
      sense = PyConstraintSense::Equal;
      break;
    case ComparisonOpKind::LessThanEqual:
      sense = PyConstraintSense::LessThanEq;
      break;
    case ComparisonOpKind::GreaterThanEqual:
      sense = PyConstraintSense::GreaterThanEq;
      break;
    default:
      modeling_error(
          "Invalid constraint -- conditional must be a valid equality or non-strict inequality "
          "(==, >=, or <= only)");
  }
  return try_new(std::move(name), sense, cmp->left, cmp->right, std::move(forall));
}

ConditionalExpr PyConstraint::to_condition() const {
  ComparisonOpKind kind = ComparisonOpKind::Equal;
  switch (sense) {
    case PyConstraintSense::Equal:
      kind = ComparisonOpKind::Equal;
      break;
    case PyConstraintSense::LessThanEq:
      kind = ComparisonOpKind::LessThanEqual;
      break;
    case PyConstraintSense::GreaterThanEq:
      kind = ComparisonOpKind::GreaterThanEqual;
      break;
  }
  return ComparisonOp{kind, left, right, std::nullopt};
}

namespace detail {

// " & \text{name} & \displaystyle body & forall \\"
std::string latex_row(const std::string& name, const std::string& body, const ForallList& forall) {
  std::string out = " & \\text{";
  out += escape_latex_special_character(name);
  out += "} & \\displaystyle ";
  out += body;
  out += " & ";
  out += latex_string(forall);
  out += " \\\\";
  return out;
}

// Class(name="name", expression=body[, forall=[...]])
std::string display_form(std::string_view cls, const std::string& name, const std::string& body,
                         const ForallList& forall) {
  std::string out(cls);
  out += "(name=\"";
  out += name;
  out += "\", expression=";
  out += body;
  if (!forall.empty()) {
    out += ", forall=";
    out += to_text(forall);
  }
  out += ')';
  return out;
}

}  // namespace detail

std::string PyConstraint::latex_string() const {
  return detail::latex_row(name, print(to_condition(), PrintMode::Latex), forall);
}

std::string PyConstraint::display() const {
  return detail::display_form("Constraint", name, to_text(to_condition()), forall);
}

}  // namespace quennic
