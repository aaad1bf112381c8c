// The hint kinds and what a detector hands the interpreter: a detected
// one-hot constraint with its summed variable families.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/constraint/constraint.hpp"

namespace quennic {

enum class HintName : std::uint8_t { OneHot };

// One summed family of a one-hot sum: a single decision variable, or a
// subscripted variable with the sum's index elements and optional condition.
struct SingleVar {
  DecisionVar variable;
};
struct SubscriptedVars {
  DecisionVar variable;
  std::vector<Expression> subscripts;
  std::vector<PyElement> indices;
  std::optional<ConditionalExpr> condition;
};
using Vars = std::variant<SingleVar, SubscriptedVars>;

// A constraint detected as one-hot: its name, the summed families in the
// order of the sum, and a copy of its forall list.
struct OneHotParams {
  std::string name;
  std::vector<Vars> vars;
  ForallList forall;
};

}  // namespace quennic
