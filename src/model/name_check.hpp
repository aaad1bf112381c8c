// Two analyses over the tree visitor: the decision-variable extraction behind
// a problem's LaTeX table, and the bound/free element extraction that
// constraints and penalty terms compare with their forall lists. (The
// duplicate-name check of `Problem +=` is in model/problem/name_index.hpp.)
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

#include "model/expression/expression.hpp"
#include "model/problem/problem.hpp"
#include "model/visitor.hpp"

namespace quennic {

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
