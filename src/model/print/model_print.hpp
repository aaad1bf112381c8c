// The text and LaTeX forms of the model's parts above the tree: forall
// lists, constraints, custom penalty terms and the problem's display.
#pragma once

#include <string>
#include <string_view>

#include "model/constraint/constraint.hpp"
#include "model/forall/forall.hpp"
#include "model/problem/problem.hpp"

namespace quennic {

// "i", "(j, j != i)" and "[i, (j, j != i)]".
std::string to_text(const Forall& entry);
std::string to_text(const ForallList& list);

// "\forall i \in \left\{0,\ldots,N - 1\right\}"; a list joins its entries
// with a space, the empty list is the empty text.
std::string latex_string(const Forall& entry);
std::string latex_string(const ForallList& list);

// The custom LaTeX of a condition, else its printed LaTeX.
std::string condition_latex(const ConditionalExpr& c);

// One row of a four-column LaTeX array, ending in "\\".
std::string latex_string(const PyConstraint& c);
std::string latex_string(const PyCustomPenaltyTerm& t);
// The row alone in a four-column array (the notebook display).
std::string latex_display(const PyConstraint& c);
std::string latex_display(const PyCustomPenaltyTerm& t);
// Constraint(name="c", expression=x <= 1, forall=[i]);
// CustomPenaltyTerm(name="p", expression=x * y)
std::string display(const PyConstraint& c);
std::string display(const PyCustomPenaltyTerm& t);

// The notebook display of a problem: one four-column array between "$$".
std::string latex(const PyProblem& p);
// One decision variable's rows of a problem's LaTeX table.
std::string problem_dvar_latex(const DecisionVar& d);
// Escapes the LaTeX special characters of a name printed inside \text{...}.
std::string escape_latex_special_character(std::string_view s);

}  // namespace quennic
