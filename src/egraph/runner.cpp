/*
 * Maps each stop reason to a fixed name; a value outside the enumeration falls past the switch and
 * gives "?".
 */
#include "egraph/runner.hpp"

namespace quennic::egraph {

std::string_view stop_reason_name(StopReason r) {
  switch (r) {
    case StopReason::Saturated:
      return "Saturated";
    case StopReason::IterationLimit:
      return "IterationLimit";
    case StopReason::NodeLimit:
      return "NodeLimit";
    case StopReason::TimeLimit:
      return "TimeLimit";
  }
  return "?";
}

}  // namespace quennic::egraph
