#include "model/name_check.hpp"

#include <algorithm>

#include "error/error.hpp"
#include "util/stack_guard.hpp"

namespace quennic {

// ---- name check ------------------------------------------------------------

void CollectNames::visit_placeholder(const PyPlaceholder& p) {
  table.try_emplace(p.name, p);
}

void CollectNames::visit_decision_var(const DecisionVar& d) {
  table.try_emplace(d.name, d);
  Visitor::visit_decision_var(d);
}

void CheckDuplicates::visit_placeholder(const PyPlaceholder& p) {
  auto [it, inserted] = names_.try_emplace(p.name, p);
  if (inserted) return;
  auto* known = std::get_if<PyPlaceholder>(&it->second);
  // Only the number of dimensions must agree: shape, data type and texts may
  // differ between uses of one placeholder.
  if (known == nullptr || known->ndim != p.ndim) duplicated(p.name);
}

void CheckDuplicates::visit_decision_var(const DecisionVar& d) {
  if (!checked_.insert(&d).second) return;
  auto [it, inserted] = names_.try_emplace(d.name, d);
  if (!inserted) {
    auto* known = std::get_if<DecisionVar>(&it->second);
    if (known == nullptr || !(*known == d)) duplicated(d.name);
  }
  Visitor::visit_decision_var(d);
}

void CheckDuplicates::visit_element(const PyElement& e) {
  Visitor::visit_element(e);
  auto [it, inserted] = elements_.try_emplace(e.name, e);
  if (!inserted && !(it->second == e)) duplicated(e.name);
}

void CheckDuplicates::duplicated(const std::string& name) {
  if (std::find(duplicated_.begin(), duplicated_.end(), name) == duplicated_.end()) {
    duplicated_.push_back(name);
  }
}

void CheckDuplicates::ensure() const {
  if (duplicated_.empty()) return;
  std::string msg = "Duplicated name -- different variables share the same name(s): ";
  bool first = true;
  for (const std::string& name : duplicated_) {
    if (!first) msg += ", ";
    msg += name;
    first = false;
  }
  modeling_error(std::move(msg));
}

void check_duplicates(NameTable names, const Expression& e) {
  CheckDuplicates check(std::move(names));
  check.visit_expression(e);
  check.ensure();
}

void check_duplicates_constraint(NameTable names, const Expression& left, const Expression& right) {
  CheckDuplicates check(std::move(names));
  check.visit_expression(left);
  check.ensure();
  check.visit_expression(right);
  check.ensure();
}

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
  v.visit_expression(problem.objective);
  for (const auto& [name, c] : problem.constraints) {
    v.visit_expression(c.left);
    v.visit_expression(c.right);
  }
  for (const auto& [name, t] : problem.custom_penalty_terms) v.visit_expression(t.expression);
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
