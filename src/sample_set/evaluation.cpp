/*
 * Appends the text of violations and evaluations to a string the caller owns. The evaluation form
 * sends both of its maps through append_violations(), which calls the violation form for each
 * record and passes `detailed` down unchanged.
 */
#include "sample_set/evaluation.hpp"

#include "util/text.hpp"

namespace quennic {
namespace {

// Labels each record with its map key, not its name. An empty map gives `{}`.
void append_violations(std::string& out, const ViolationMap& map, bool detailed) {
  out += '{';
  bool first = true;
  for (const auto& [key, violation] : map) {
    if (!first) out += ", ";
    first = false;
    out += key;
    out += ": ";
    append_text(out, violation, detailed);
  }
  out += '}';
}

}  // namespace

void append_text(std::string& out, const PyViolation& v, bool detailed) {
  out += "Violation(name=\"";
  out += v.name;
  out += "\", total_violation=";
  append_float_text(out, v.total_violation);
  if (!detailed) {
    out += ", ... )";
    return;
  }
  out += ", expr_values={";
  append_entries(out, v.expr_values);
  out += "})";
}

void append_text(std::string& out, const PyEvaluation& e, bool detailed) {
  out += "EvaluationResult(objective=";
  append_float_text(out, e.objective);
  out += ", constraints=";
  append_violations(out, e.constraints, detailed);
  out += ", penalties=";
  append_violations(out, e.penalties, detailed);
  out += ')';
}

}  // namespace quennic
