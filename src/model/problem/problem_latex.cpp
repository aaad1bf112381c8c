// The LaTeX display of a whole problem.
#include "model/name_check.hpp"
#include "model/print/printer.hpp"
#include "model/problem/problem.hpp"

namespace quennic {

// Builds one four-column array, with rows in a fixed order: name, sense and objective,
// constraints, penalty terms, decision variables. The last three groups get a heading only when
// they have entries, so an empty problem ends after its objective row.
std::string PyProblem::latex() const {
  std::string out = "$$\\begin{array}{cccc}";
  out += "\\text{Problem:} & \\text{";
  out += escape_latex_special_character(name);
  out += "} & & \\\\";
  out += "& & ";
  out += sense == PyProblemSense::Minimize ? "\\min" : "\\max";
  out += " \\quad \\displaystyle ";
  // The printer writes the objective's custom LaTeX when it has one.
  out += print(objective, PrintMode::Latex);
  out += " & \\\\";
  if (!constraints.empty()) {
    out += "\\text{{s.t.}} & & & \\\\";
    for (const auto& [key, c] : constraints) out += c.latex_string();
  }
  if (!custom_penalty_terms.empty()) {
    out += "\\text{{penalty terms}} & & & \\\\";
    for (const auto& [key, t] : custom_penalty_terms) out += t.latex_string();
  }
  DecisionVars vars = extract_decision_vars(*this);
  bool any = false;
  // The "where" heading must come before the first decision variable of whichever kind, so all the
  // sets are checked for an entry before a row is written.
  for (const DecisionVarSet& set : vars.by_kind) any = any || !set.empty();
  if (any) {
    out += "\\text{{where}} & & & \\\\";
    for (const DecisionVarSet& set : vars.by_kind) {
      for (const DecisionVar& d : set) out += problem_dvar_latex(d);
    }
  }
  out += "\\end{array}$$";
  return out;
}

}  // namespace quennic
