#pragma once

#include <optional>
#include <vector>

#include "model/expression/expression.hpp"

namespace quennic {

// One quantifier of a constraint or penalty term: an element and an optional
// condition on its values.
struct Forall {
  PyElement element;
  std::optional<ConditionalExpr> condition;
};

using ForallList = std::vector<Forall>;

}  // namespace quennic
