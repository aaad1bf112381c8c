#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "model/constraint/constraint.hpp"
#include "model/expression/expression.hpp"

namespace quennic {

enum class PyProblemSense : std::uint8_t { Minimize = 0, Maximize = 1 };

struct PyProblem {
  std::string name;
  PyProblemSense sense = PyProblemSense::Minimize;
  Expression objective = literal(std::int64_t{0});
  // Iterated in byte-wise order of the names.
  std::map<std::string, PyConstraint> constraints;
  std::map<std::string, PyCustomPenaltyTerm> custom_penalty_terms;
};

}  // namespace quennic
