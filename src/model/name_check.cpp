#include "model/name_check.hpp"

#include <algorithm>

#include "util/stack_guard.hpp"

namespace quennic {

// ---- decision-variable extraction ------------------------------------------

bool ByNdimThenName::operator()(const DecisionVar& a, const DecisionVar& b) const {
  if (a.ndim() != b.ndim()) return a.ndim() < b.ndim();
  return a.name < b.name;
}

namespace {

// Collects decision variables only: elements (a reduction's index included)
// and array lengths are skipped, and a variable's own shape and bounds are
// not walked. Subscripts are walked, so a subscripted variable is found.
class CollectDecisionVars : public Visitor<CollectDecisionVars> {
 public:
  void visit_element(const PyElement&) {}
  void visit_array_length(const PyArrayLength&) {}
  void visit_decision_var(const DecisionVar& d) {
    result.by_kind[static_cast<std::size_t>(d.kind)].insert(d);
  }

  DecisionVars result;
};

}  // namespace

DecisionVars extract_decision_vars(const PyProblem& problem) {
  CollectDecisionVars v;
  v.visit_expression(problem.objective());
  for (const auto& [name, c] : problem.constraints()) {
    v.visit_expression(c.left);
    v.visit_expression(c.right);
  }
  for (const auto& [name, t] : problem.custom_penalty_terms()) v.visit_expression(t.expression);
  return std::move(v.result);
}

// ---- element extraction ----------------------------------------------------

namespace {

class ElementExtractor : public Visitor<ElementExtractor> {
 public:
  // The index of a reduction is the first element visited after it.
  void visit_reduction_op(const ReductionOp& r) {
    next_is_bound_ = true;
    Visitor::visit_reduction_op(r);
  }

  // Handles the element and every element of the chain it belongs to, then
  // walks what the chain ends in.
  void visit_element(const PyElement& e) {
    const PyElement* link = &e;
    while (true) {
      check_stack();
      enter(*link);
      auto* inner = std::get_if<Box<PyElement>>(&link->belong_to);
      if (inner == nullptr) break;
      link = &inner->get();
    }
    std::visit(Overloaded{
                   [&](const PyRange& r) {
                     visit_expression(r.start);
                     visit_expression(r.end);
                   },
                   [&](const PyPlaceholder&) {},
                   [&](const Box<PyElement>&) {},  // the loop above went through it
                   [&](const PySubscript& s) { visit_subscript(s); },
               },
               link->belong_to);
  }

  Elements result;

 private:
  void enter(const PyElement& e) {
    if (next_is_bound_) {
      result.bound.insert(e);
      next_is_bound_ = false;
    } else if (!result.bound.contains(e)) {
      result.free.insert(e);
    }
  }

  bool next_is_bound_ = false;
};

}  // namespace

bool Elements::names(std::string_view name) const {
  auto named = [&](const PyElement& e) { return e.name == name; };
  return std::ranges::any_of(bound, named) || std::ranges::any_of(free, named);
}

Elements extract_elements(const Expression& e) {
  ElementExtractor v;
  v.visit_expression(e);
  return std::move(v.result);
}

Elements extract_elements_conditional_expr(const ConditionalExpr& c) {
  ElementExtractor v;
  walk_conditional_expr(v, c);
  return std::move(v.result);
}

}  // namespace quennic
