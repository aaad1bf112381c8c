#pragma once

#include <vector>

#include "model/expression/expression.hpp"

namespace quennic {

// A decision variable indexed with slices, waiting for `sum()` or `prod()`.
struct PyDummyIndexedVar {
  DecisionVar decision_var;
  SubscriptList subscripts;
  std::vector<PyElement> dummy_indices;
};

}  // namespace quennic
