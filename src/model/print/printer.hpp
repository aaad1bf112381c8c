// The one printer behind every text, repr and LaTeX form.
#pragma once

#include <string>
#include <string_view>

#include "model/expression/expression.hpp"

namespace quennic {

enum class PrintMode : unsigned char { Text = 0, Repr = 1, Latex = 2 };

// Entries: the whole expression is judged as a child of itself, so a root
// power or modulo is parenthesized; the record entries print the root bare.
std::string print(const Expression& e, PrintMode mode);
std::string print(const ConditionalExpr& c, PrintMode mode);
std::string print(const PyNumberLit& r, PrintMode mode);
std::string print(const PyPlaceholder& r, PrintMode mode);
std::string print(const PyElement& r, PrintMode mode);
std::string print(const DecisionVar& r, PrintMode mode);
std::string print(const PySubscript& r, PrintMode mode);
std::string print(const PyArrayLength& r, PrintMode mode);
std::string print(const UnaryOp& r, PrintMode mode);
std::string print(const BinaryOp& r, PrintMode mode);
std::string print(const CommutativeOp& r, PrintMode mode);
std::string print(const ReductionOp& r, PrintMode mode);
std::string print(const ComparisonOp& r, PrintMode mode);
std::string print(const LogicalOp& r, PrintMode mode);

// The text form of an expression or condition (what `str()` and messages show).
inline std::string to_text(const Expression& e) {
  return print(e, PrintMode::Text);
}
inline std::string to_text(const ConditionalExpr& c) {
  return print(c, PrintMode::Text);
}

// One decision variable's rows of a problem's LaTeX table.
std::string problem_dvar_latex(const DecisionVar& d);
// Escapes the LaTeX special characters of a name printed inside \text{...}.
std::string escape_latex_special_character(std::string_view s);

}  // namespace quennic
