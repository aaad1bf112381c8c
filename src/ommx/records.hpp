// The OMMX v1 records that evaluation produces and the encoder writes: one
// decision variable, a constraint, a one-hot hint and an instance.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/expression/expression.hpp"
#include "ommx/function.hpp"

namespace quennic {

// One entry as the OMMX DecisionVariable message describes it.
struct OmmxDecisionVariable {
  std::uint64_t id = 0;
  DecisionVarKind kind = DecisionVarKind::Binary;
  double lower = 0.0;
  double upper = 1.0;
  std::string name;
  std::vector<std::int64_t> subscripts;
};

// The values of OMMX's Equality enum.
enum class Equality : std::uint8_t { EqualToZero = 1, LessThanOrEqualToZero = 2 };

struct OmmxConstraint {
  std::uint64_t id = 0;
  Equality equality = Equality::EqualToZero;
  Function function;
  std::vector<std::int64_t> subscripts;
  std::vector<std::pair<std::string, std::string>> parameters;
  std::string name;
};

struct OmmxOneHot {
  std::uint64_t constraint_id;
  std::vector<std::uint64_t> decision_variables;
};

}  // namespace quennic
