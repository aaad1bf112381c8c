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

  // `problem += ...`: each first checks that no name of the added object
  // stands for another placeholder or decision variable than in the problem
  // ("Duplicated name -- ..."), and changes nothing when it does. A
  // constraint or penalty term replaces the stored one of its name, which
  // is left out of the check.
  void add_to_objective(Expression e);
  void add_constraint(PyConstraint c);
  void add_custom_penalty_term(PyCustomPenaltyTerm t);
  // The check of `+=` for a problem made whole at once (one read from
  // bytes): the objective, then the constraints and then the penalty terms
  // in the order of their keys, each against the parts before it.
  void check_names() const;

  // The placeholders the problem uses, by name, the last one met under a
  // name kept; the declared shapes of placeholders are searched too.
  std::map<std::string, PyPlaceholder> used_placeholders() const;
};

}  // namespace quennic
