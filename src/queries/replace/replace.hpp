// The rebuilding walk behind `replace`: nodes of a model are offered to a
// replacer, and what it returns takes their place.
#pragma once

#include <optional>

#include "model/problem/problem.hpp"

namespace quennic {

// The replacer's side. Each offer receives a copy of a node and returns what
// takes its place, or throws. Whether a failed offer ends the walk depends on
// the node: see ExprReplacer.
class Replacer {
 public:
  virtual ~Replacer() = default;
  virtual Expression expression(const Expression& node) = 0;
  // The offers whose failure the walk drops (a composite expression node, a
  // condition): nothing when the replacer failed or its result did not
  // convert. Whatever else goes wrong (an interrupt, running out of memory or
  // stack) is thrown.
  virtual std::optional<Expression> try_expression(const Expression& node) = 0;
  virtual std::optional<ConditionalExpr> try_condition(const ConditionalExpr& node) = 0;
  virtual PyElement element(const PyElement& node) = 0;
  virtual PyPlaceholder placeholder(const PyPlaceholder& node) = 0;
  virtual DecisionVar decision_var(const DecisionVar& node) = 0;
  virtual PySubscript subscript(const PySubscript& node) = 0;
};

// Pre-order: a node is offered before its parts. A leaf (number, placeholder,
// element, decision variable) takes what the offer returns, and a failed
// offer ends the walk. A composite expression or a condition takes the
// offer's result when it differs from the node; when it equals the node, or
// the offer failed (the error is dropped), the node is rebuilt from its
// replaced parts without its custom LaTeX, through the builders' checks.
// Variables of subscripts, array-length operands, reduction indices and
// forall elements are offered but not walked, and their failures end the
// walk.
class ExprReplacer {
 public:
  explicit ExprReplacer(Replacer& replacer) : replacer_(replacer) {}

  Expression replace_expr(const Expression& e);
  ConditionalExpr replace_conditional_expr(const ConditionalExpr& c);
  Forall replace_forall(const Forall& entry);
  // The list is checked by `forall_list_try_from`, and a decision variable
  // must remain; the forall list is not checked against the sides.
  PyConstraint replace_constraint(const PyConstraint& c);
  PyCustomPenaltyTerm replace_penalty(const PyCustomPenaltyTerm& t);
  // The objective, then the constraints and the penalty terms in name order.
  PyProblem replace_problem(const PyProblem& p);

 private:
  Expression rebuild(const Expression& e);

  Replacer& replacer_;
};

}  // namespace quennic
