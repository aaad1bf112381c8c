// The depth-first tree visitor behind printing, the name checks, the
// extractions and the serializer.
//
// A visitor derives from `Visitor<Self>` and redefines only the hooks it
// needs; every other hook walks on into the node's children. A redefined hook
// that still wants the default walk calls `Visitor<Self>::visit_...` itself,
// before or after its own work. The walk functions call the hooks on the
// concrete visitor type, so dispatch is static and the hooks inline.
//
// The order in which children are visited is fixed; the printer, the
// serializer and the extraction queries produce their output in that order.
#pragma once

#include <variant>

#include "model/constraint/constraint.hpp"
#include "model/expression/expression.hpp"
#include "model/forall/forall.hpp"
#include "model/problem/problem.hpp"
#include "util/stack_guard.hpp"

namespace quennic {

// A set of lambdas as one callable for std::visit: a variant alternative
// without a matching lambda is a compile error.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

template <class V>
void walk_problem(V& v, const PyProblem& problem);
template <class V>
void walk_constraint(V& v, const PyConstraint& constraint);
template <class V>
void walk_custom_penalty_term(V& v, const PyCustomPenaltyTerm& term);
template <class V>
void walk_forall(V& v, const Forall& forall);
template <class V>
void walk_expr(V& v, const Expression& e);
template <class V>
void walk_conditional_expr(V& v, const ConditionalExpr& c);
template <class V>
void walk_element(V& v, const PyElement& element);
template <class V>
void walk_subscript(V& v, const PySubscript& subscript);
template <class V>
void walk_decision_var_bound(V& v, const DecisionVarBound& bound);

template <class Self>
class Visitor {
 public:
  void visit_expression(const Expression& e) { walk_expr(self(), e); }
  void visit_number_lit(const PyNumberLit&) {}
  void visit_element(const PyElement& e) { walk_element(self(), e); }
  // The declared shape of a placeholder is not walked.
  void visit_placeholder(const PyPlaceholder&) {}
  void visit_decision_var(const DecisionVar& d) {
    for (const Expression& len : d.shape) self().visit_expression(len);
    self().visit_decision_var_bound(d.upper_bound);
    self().visit_decision_var_bound(d.lower_bound);
  }
  void visit_subscript(const PySubscript& s) { walk_subscript(self(), s); }
  // The axis is a number, not a node: only the array is visited.
  void visit_array_length(const PyArrayLength& a) {
    std::visit(Overloaded{
                   [&](const PyPlaceholder& p) { self().visit_placeholder(p); },
                   [&](const PyElement& e) { self().visit_element(e); },
                   [&](const PySubscript& s) { self().visit_subscript(s); },
               },
               a.array);
  }
  void visit_unary_op(const UnaryOp& u) { self().visit_expression(u.operand); }
  void visit_binary_op(const BinaryOp& b) {
    self().visit_expression(b.left);
    self().visit_expression(b.right);
  }
  void visit_comparison_op(const ComparisonOp& c) {
    self().visit_expression(c.left);
    self().visit_expression(c.right);
  }
  void visit_commutative_op(const CommutativeOp& c) {
    for (const Expression& t : c.terms) self().visit_expression(t);
  }
  void visit_logical_op(const LogicalOp& l) {
    for (const ConditionalExpr& t : l.terms) walk_conditional_expr(self(), t);
  }
  void visit_reduction_op(const ReductionOp& r) {
    self().visit_element(r.index);
    if (r.condition) walk_conditional_expr(self(), *r.condition);
    self().visit_expression(r.operand);
  }
  void visit_decision_var_bound(const DecisionVarBound& b) { walk_decision_var_bound(self(), b); }

 protected:
  Visitor() = default;
  Self& self() { return static_cast<Self&>(*this); }
};

template <class V>
void walk_problem(V& v, const PyProblem& problem) {
  v.visit_expression(problem.objective);
  for (const auto& [name, constraint] : problem.constraints) walk_constraint(v, constraint);
  for (const auto& [name, term] : problem.custom_penalty_terms) {
    walk_custom_penalty_term(v, term);
  }
}

template <class V>
void walk_constraint(V& v, const PyConstraint& constraint) {
  v.visit_expression(constraint.left);
  v.visit_expression(constraint.right);
  for (const Forall& f : constraint.forall) walk_forall(v, f);
}

template <class V>
void walk_custom_penalty_term(V& v, const PyCustomPenaltyTerm& term) {
  v.visit_expression(term.expression);
  for (const Forall& f : term.forall) walk_forall(v, f);
}

template <class V>
void walk_forall(V& v, const Forall& forall) {
  v.visit_element(forall.element);
  if (forall.condition) walk_conditional_expr(v, *forall.condition);
}

template <class V>
void walk_expr(V& v, const Expression& e) {
  check_stack();
  std::visit(Overloaded{
                 [&](const PyNumberLit& r) { v.visit_number_lit(r); },
                 [&](const PyPlaceholder& r) { v.visit_placeholder(r); },
                 [&](const PyElement& r) { v.visit_element(r); },
                 [&](const DecisionVar& r) { v.visit_decision_var(r); },
                 [&](const PySubscript& r) { v.visit_subscript(r); },
                 [&](const PyArrayLength& r) { v.visit_array_length(r); },
                 [&](const UnaryOp& r) { v.visit_unary_op(r); },
                 [&](const BinaryOp& r) { v.visit_binary_op(r); },
                 [&](const CommutativeOp& r) { v.visit_commutative_op(r); },
                 [&](const ReductionOp& r) { v.visit_reduction_op(r); },
             },
             e.node().rec);
}

template <class V>
void walk_conditional_expr(V& v, const ConditionalExpr& c) {
  check_stack();
  std::visit(Overloaded{
                 [&](const ComparisonOp& r) { v.visit_comparison_op(r); },
                 [&](const LogicalOp& r) { v.visit_logical_op(r); },
             },
             c.node().rec);
}

template <class V>
void walk_element(V& v, const PyElement& element) {
  check_stack();
  std::visit(Overloaded{
                 [&](const PyRange& r) {
                   v.visit_expression(r.start);
                   v.visit_expression(r.end);
                 },
                 [&](const PyPlaceholder& p) { v.visit_placeholder(p); },
                 [&](const Box<PyElement>& e) { v.visit_element(*e); },
                 [&](const PySubscript& s) { v.visit_subscript(s); },
             },
             element.belong_to);
}

template <class V>
void walk_subscript(V& v, const PySubscript& subscript) {
  check_stack();
  std::visit(Overloaded{
                 [&](const PyPlaceholder& p) { v.visit_placeholder(p); },
                 [&](const Box<PyElement>& e) { v.visit_element(*e); },
                 [&](const DecisionVar& d) { v.visit_decision_var(d); },
                 [&](const Box<PySubscript>& s) { v.visit_subscript(*s); },
             },
             subscript.variable);
  for (const Expression& s : subscript.subscripts.items) v.visit_expression(s);
}

template <class V>
void walk_decision_var_bound(V& v, const DecisionVarBound& bound) {
  std::visit(Overloaded{
                 [&](const Expression& e) { v.visit_expression(e); },
                 [&](const PyPlaceholder& p) { v.visit_placeholder(p); },
                 [&](const Box<PySubscript>& s) { v.visit_subscript(*s); },
             },
             bound);
}

}  // namespace quennic
