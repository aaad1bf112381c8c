// Three analyses over the tree visitor: the duplicate-name check that guards
// `Problem +=`, the decision-variable extraction behind a problem's LaTeX
// table, and the bound/free element extraction that constraints and penalty
// terms compare with their forall lists.
#pragma once

#include <array>
#include <concepts>
#include <ranges>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "model/expression/expression.hpp"
#include "model/problem/problem.hpp"
#include "model/visitor.hpp"

namespace quennic {

// ---- name check ------------------------------------------------------------

// A placeholder or a decision variable, as first met under its name.
using NamedOperand = std::variant<PyPlaceholder, DecisionVar>;
using NameTable = std::unordered_map<std::string, NamedOperand>;

// Enters every placeholder and decision variable under its name, keeping the
// first one met. Elements are not entered, but what they belong to is walked.
class CollectNames : public Visitor<CollectNames> {
 public:
  void visit_placeholder(const PyPlaceholder& p);
  void visit_decision_var(const DecisionVar& d);

  NameTable table;
};

// Walks each expression in order into one name table.
template <std::ranges::input_range R>
requires std::convertible_to < std::ranges::range_reference_t<R>,
const Expression& > NameTable collect_named_operands(R&& expressions) {
  CollectNames names;
  for (const Expression& e : expressions) names.visit_expression(e);
  return std::move(names.table);
}

// Extends a name table with what it walks and records every name that stands
// for a variable other than the one the table already holds. Elements are
// compared only with elements met in the same check.
class CheckDuplicates : public Visitor<CheckDuplicates> {
 public:
  explicit CheckDuplicates(NameTable names) : names_(std::move(names)) {}

  void visit_placeholder(const PyPlaceholder& p);
  void visit_decision_var(const DecisionVar& d);
  void visit_element(const PyElement& e);

  // ModelingError "Duplicated name -- different variables share the same
  // name(s): " and the names found so far, in the order found.
  void ensure() const;
  // The table, extended with the placeholders and decision variables walked.
  NameTable take_names() && { return std::move(names_); }

 private:
  // Records a duplicated name once, in the order found.
  void duplicated(const std::string& name);

  NameTable names_;
  std::unordered_map<std::string, PyElement> elements_;
  std::vector<std::string> duplicated_;
  // The decision-variable records checked: the subscripts of a variable
  // share its record, which is checked and walked once.
  std::unordered_set<const DecisionVar*> checked_;
};

void check_duplicates(NameTable names, const Expression& e);
// The left side is checked and reported before the right side is walked.
void check_duplicates_constraint(NameTable names, const Expression& left, const Expression& right);

// ---- decision-variable extraction ------------------------------------------

// Orders by the number of dimensions, then by name.
struct ByNdimThenName {
  bool operator()(const DecisionVar& a, const DecisionVar& b) const;
};
using DecisionVarSet = std::set<DecisionVar, ByNdimThenName>;

// The decision variables of a problem, one set per kind, indexed by
// DecisionVarKind. A set keeps the first variable of each (ndim, name).
struct DecisionVars {
  std::array<DecisionVarSet, 5> by_kind;

  const DecisionVarSet& of(DecisionVarKind kind) const {
    return by_kind[static_cast<std::size_t>(kind)];
  }
};

// Walks the objective, the constraint sides and the penalty-term expressions
// in name order; forall lists, elements and array lengths are not looked into.
DecisionVars extract_decision_vars(const PyProblem& problem);

// ---- element extraction ----------------------------------------------------

using ElementSet = std::unordered_set<PyElement, FeedHash<PyElement>>;

// The elements that an expression uses: those bound as the index of a
// reduction, and the free ones. The bound set is not scoped: once bound,
// an equal element walked later is not free.
struct Elements {
  ElementSet bound;
  ElementSet free;

  // Whether an element of that name is among them, bound or free.
  bool names(std::string_view name) const;
};

Elements extract_elements(const Expression& e);
Elements extract_elements_conditional_expr(const ConditionalExpr& c);

}  // namespace quennic
