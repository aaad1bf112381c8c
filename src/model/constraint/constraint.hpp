#pragma once

#include <cstdint>
#include <string>

#include "model/expression/expression.hpp"
#include "model/forall/forall.hpp"

namespace quennic {

enum class PyConstraintSense : std::uint8_t { Equal = 0, LessThanEq = 1, GreaterThanEq = 2 };

struct PyConstraint {
  std::string name;
  PyConstraintSense sense;
  Expression left;
  Expression right;
  ForallList forall;
};

struct PyCustomPenaltyTerm {
  std::string name;
  Expression expression;
  ForallList forall;
};

}  // namespace quennic
