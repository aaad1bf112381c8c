// The evaluation of one sample: the objective and, per constraint and per
// penalty term, the total violation and the expression's value per subscript.
#pragma once

#include <map>
#include <string>

#include "sample_set/tuple_map.hpp"

namespace quennic {

struct PyViolation {
  std::string name;
  double total_violation = 0.0;
  TupleMap expr_values;

  bool operator==(const PyViolation&) const = default;
};

// Keyed by constraint or penalty name, in byte order (the order of the text
// forms); a key need not equal the name of its record.
using ViolationMap = std::map<std::string, PyViolation>;

struct PyEvaluation {
  double objective = 0.0;
  ViolationMap constraints;
  ViolationMap penalties;

  // Floats compared as floats: a record holding NaN is unequal to its copy.
  bool operator==(const PyEvaluation&) const = default;
};

// `Violation(name="c", total_violation=0.5, ... )`, or with `detailed` the
// expression values in place of the dots:
// `Violation(name="c", total_violation=0.5, expr_values={(0,): 0.5})`.
void append_text(std::string& out, const PyViolation& v, bool detailed);
// `EvaluationResult(objective=1, constraints={c: Violation(...)}, penalties={})`,
// the violations in their text or detailed form.
void append_text(std::string& out, const PyEvaluation& e, bool detailed);

}  // namespace quennic
