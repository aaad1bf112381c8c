#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/expression/expression.hpp"

namespace quennic {

struct Elements;

// One quantifier of a constraint or penalty term: an element and an optional
// condition on its values.
struct Forall {
  PyElement element;
  std::optional<ConditionalExpr> condition;
};

// The quantifiers in the order the user wrote them.
using ForallList = std::vector<Forall>;

// Equal elements and equal conditions (both absent, or structurally equal;
// custom LaTeX does not count). Lists compare entry by entry.
bool operator==(const Forall& a, const Forall& b);

// The checks every list passes: no element listed twice ("forall has
// duplicated indices"), and every free element of a condition listed at or
// before its entry ("forall scope error"). Returns the entries unchanged.
ForallList forall_list_try_from(std::vector<Forall> entries);

// Checks the listed elements against the elements of the quantified
// expression: none may be bound by a sum or product inside it, and together
// they must be exactly its free elements.
void validate_forall(const ForallList& list, const Elements& elements);

}  // namespace quennic
