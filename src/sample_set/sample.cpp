/*
 * Decides whether a sample meets its constraints, bounds occurrence counts and prints samples.
 */
#include "sample_set/sample.hpp"

#include "error/error.hpp"

namespace quennic {

bool PySample::is_feasible(double epsilon) const {
  // Negative zero leaves every addend unchanged, even another -0.0. Without constraints the sum
  // stays -0.0, which still passes for an epsilon of 0.
  double sum = -0.0;
  for (const auto& [name, violation] : eval.constraints) sum += violation.total_violation;
  return epsilon >= sum;
}

std::uint64_t checked_occurrences(std::uint64_t count) {
  // A count of 2^63 - 1 passes and 2^63 raises.
  if (count > kMaxOccurrences) {
    raise(ErrorKind::OverflowError,
          "num_occurrences " + std::to_string(count) + " is too large (at most 2**63 - 1)");
  }
  return count;
}

void append_text(std::string& out, const PySample& s, bool detailed) {
  out += "Sample(run_id=\"";
  out += s.run_id;
  out += "\", num_occurrences=";
  out += std::to_string(s.num_occurrences);
  out += ", run_info={";
  append_entries(out, s.run_info);
  out += "}, var_values={";
  append_quoted_entries(out, s.var_values,
                        [](std::string& o, const VarValueView& v) { append_text(o, v); });
  out += "}, eval=";
  append_text(out, s.eval, detailed);
  out += ')';
}

}  // namespace quennic
