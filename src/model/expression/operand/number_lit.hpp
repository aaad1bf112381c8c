#pragma once

#include "model/expression/numeric.hpp"

namespace quennic {

struct PyNumberLit {
  NumericValue value;
};

}  // namespace quennic
