// Structural sameness of whole models: names, senses, structure and values;
// custom LaTeX and descriptions do not count (a subscript's LaTeX does, as
// in expression equality).
#pragma once

#include "model/problem/problem.hpp"

namespace quennic {

bool is_same(const PyConstraint& a, const PyConstraint& b);
bool is_same(const PyCustomPenaltyTerm& a, const PyCustomPenaltyTerm& b);
// Also the constraints and penalty terms, name by name.
bool is_same(const PyProblem& a, const PyProblem& b);

}  // namespace quennic
