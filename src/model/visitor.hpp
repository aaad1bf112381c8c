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
#include <vector>

#include "model/constraint/constraint.hpp"
#include "model/expression/expression.hpp"
#include "model/forall/forall.hpp"
#include "model/problem/problem.hpp"
#include "util/post_order.hpp"
#include "util/stack_guard.hpp"

namespace quennic {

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

// ---- the iterative post-order walk --------------------------------------------
//
// The nodes of a tree are its Expression and ConditionalExpr handles. A node's
// children are the nodes its record holds, directly or inside the operand
// records it holds (an element's range, a subscript's variable and
// subscripts, a decision variable's shape and bounds), in the order in which
// the Visitor walks them.

// Calls f(child) for each child node, in walk order; f takes a
// `const Expression&` and a `const ConditionalExpr&`.
template <class F>
void for_each_child(const Expression& e, F&& f);
template <class F>
void for_each_child(const ConditionalExpr& c, F&& f);

// Calls f(node) for every node of the tree, each after all its children,
// children in walk order. The walk keeps its own stack, so trees of any depth
// are walked (a chain of nested operand records deeper than the native stack
// still ends in RecursionError).
template <class F>
void walk_post_order(const Expression& root, F&& f);
template <class F>
void walk_post_order(const ConditionalExpr& root, F&& f);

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
  v.visit_expression(problem.objective());
  for (const auto& [name, constraint] : problem.constraints()) walk_constraint(v, constraint);
  for (const auto& [name, term] : problem.custom_penalty_terms()) {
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

// Each kind's record goes to the hook the list of node kinds names.
#define QUENNIC_VISIT_HOOK(kind, record, hook) [&](const record& r) { v.hook(r); },

template <class V>
void walk_expr(V& v, const Expression& e) {
  check_stack();
  e.node().visit(Overloaded{QUENNIC_EXPR_KINDS(QUENNIC_VISIT_HOOK)});
}

template <class V>
void walk_conditional_expr(V& v, const ConditionalExpr& c) {
  check_stack();
  c.node().visit(Overloaded{QUENNIC_COND_KINDS(QUENNIC_VISIT_HOOK)});
}

#undef QUENNIC_VISIT_HOOK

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
                 [&](const Box<DecisionVar>& d) { v.visit_decision_var(*d); },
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

namespace detail {

// Lists the child nodes of one node to `f`.
template <class F>
struct ChildLister {
  F& f;

  void operator()(const PyNumberLit&) {}
  // The declared shape of a placeholder is not walked.
  void operator()(const PyPlaceholder&) {}
  void operator()(const PyElement& e) { element(e); }
  void operator()(const DecisionVar& d) { decision_var(d); }
  void operator()(const PySubscript& s) { subscript(s); }
  void operator()(const PyArrayLength& a) {
    std::visit(Overloaded{
                   [](const PyPlaceholder&) {},
                   [&](const PyElement& e) { element(e); },
                   [&](const PySubscript& s) { subscript(s); },
               },
               a.array);
  }
  void operator()(const UnaryOp& u) { f(u.operand); }
  void operator()(const BinaryOp& b) {
    f(b.left);
    f(b.right);
  }
  void operator()(const CommutativeOp& c) {
    for (const Expression& t : c.terms) f(t);
  }
  void operator()(const ReductionOp& r) {
    element(r.index);
    if (r.condition) f(*r.condition);
    f(r.operand);
  }
  void operator()(const ComparisonOp& c) {
    f(c.left);
    f(c.right);
  }
  void operator()(const LogicalOp& l) {
    for (const ConditionalExpr& t : l.terms) f(t);
  }

  // An element over elements: the chain is followed in a loop.
  void element(const PyElement& e) {
    const PyElement* link = &e;
    while (const auto* inner = std::get_if<Box<PyElement>>(&link->belong_to)) link = &inner->get();
    std::visit(Overloaded{
                   [&](const PyRange& r) {
                     f(r.start);
                     f(r.end);
                   },
                   [](const PyPlaceholder&) {},
                   [](const Box<PyElement>&) {},  // followed above
                   [&](const PySubscript& s) { subscript(s); },
               },
               link->belong_to);
  }
  void subscript(const PySubscript& s) {
    check_stack();
    std::visit(Overloaded{
                   [](const PyPlaceholder&) {},
                   [&](const Box<PyElement>& e) { element(*e); },
                   [&](const Box<DecisionVar>& d) { decision_var(*d); },
                   [&](const Box<PySubscript>& inner) { subscript(*inner); },
               },
               s.variable);
    for (const Expression& x : s.subscripts.items) f(x);
  }
  void decision_var(const DecisionVar& d) {
    for (const Expression& x : d.shape) f(x);
    bound(d.upper_bound);
    bound(d.lower_bound);
  }
  void bound(const DecisionVarBound& b) {
    std::visit(Overloaded{
                   [&](const Expression& x) { f(x); },
                   [](const PyPlaceholder&) {},
                   [&](const Box<PySubscript>& s) { subscript(*s); },
               },
               b);
  }
};

// A node of the post-order walk: an expression or a condition.
struct PostOrderItem {
  const Expression* expr;
  const ConditionalExpr* cond;
};

template <class F>
void walk_post_order(PostOrderItem root, F& f) {
  auto expand = [](PostOrderItem item, auto& push) {
    auto child = Overloaded{
        [&](const Expression& e) {
          push(PostOrderItem{&e, nullptr});
        },
        [&](const ConditionalExpr& c) {
          push(PostOrderItem{nullptr, &c});
        },
    };
    if (item.expr) {
      for_each_child(*item.expr, child);
    } else {
      for_each_child(*item.cond, child);
    }
  };
  post_order(root, expand, [&](PostOrderItem item) {
    if (item.expr) {
      f(*item.expr);
    } else {
      f(*item.cond);
    }
  });
}

}  // namespace detail

template <class F>
void for_each_child(const Expression& e, F&& f) {
  e.node().visit(detail::ChildLister<F>{f});
}

template <class F>
void for_each_child(const ConditionalExpr& c, F&& f) {
  c.node().visit(detail::ChildLister<F>{f});
}

template <class F>
void walk_post_order(const Expression& root, F&& f) {
  detail::walk_post_order(detail::PostOrderItem{&root, nullptr}, f);
}

template <class F>
void walk_post_order(const ConditionalExpr& root, F&& f) {
  detail::walk_post_order(detail::PostOrderItem{nullptr, &root}, f);
}

}  // namespace quennic
