/*
 * Compares constraints, penalty terms and problems field by field, from the cheap names to the
 * expression trees, stopping at the first difference.
 */
#include "queries/is_same/is_same.hpp"

#include <algorithm>

namespace quennic {

bool is_same(const PyConstraint& a, const PyConstraint& b) {
  return a.name == b.name && a.sense == b.sense && a.left == b.left && a.right == b.right &&
         a.forall == b.forall;
}

bool is_same(const PyCustomPenaltyTerm& a, const PyCustomPenaltyTerm& b) {
  return a.name == b.name && a.expression == b.expression && a.forall == b.forall;
}

namespace {

// Walks both maps in step, so the entries must come in the same order. Maps of different length
// are unequal.
template <class Map>
bool same_entries(const Map& a, const Map& b) {
  return std::ranges::equal(a, b, [](const auto& x, const auto& y) {
    return x.first == y.first && is_same(x.second, y.second);
  });
}

}  // namespace

bool is_same(const PyProblem& a, const PyProblem& b) {
  return a.name == b.name && a.sense == b.sense && a.objective() == b.objective() &&
         same_entries(a.constraints(), b.constraints()) &&
         same_entries(a.custom_penalty_terms(), b.custom_penalty_terms());
}

}  // namespace quennic
