// One solution found by a run of a solver: the sparse values of each
// decision variable, how often the run returned it, the run's id and
// information, and the evaluation of the model at it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "sample_set/evaluation.hpp"
#include "sample_set/info_value.hpp"
#include "sample_set/var_value_map.hpp"

namespace quennic {

// Occurrence counts are kept below 2^63, the largest int the dict form reads
// back.
inline constexpr std::uint64_t kMaxOccurrences = INT64_MAX;

struct PySample {
  std::string run_id;
  std::uint64_t num_occurrences = 1;
  InfoMap run_info;
  VarValueMap var_values;  // a key need not equal its record's name
  PyEvaluation eval;

  // The sum of the constraints' total violations (from -0.0, penalties not
  // counted) is at most `epsilon`; false when either is NaN.
  bool is_feasible(double epsilon) const;

  bool operator==(const PySample&) const = default;
};

// OverflowError for a count of 2^63 or more.
std::uint64_t checked_occurrences(std::uint64_t count);

// Sample(run_id="r", num_occurrences=1, run_info={...}, var_values={...},
// eval=EvaluationResult(...)), the evaluation in its detailed form when
// `detailed`.
void append_text(std::string& out, const PySample& s, bool detailed);

}  // namespace quennic
