// Class ids and the engine's two error types.
#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace quennic::egraph {

// The number of an e-class (and of the node that created it). In a term list
// it is the index of an earlier node.
using Id = std::uint32_t;
inline constexpr Id kNoId = std::numeric_limits<Id>::max();

// A broken invariant of the engine found at run time: a bug, reported
// instead of aborting.
class EngineError : public std::logic_error {
 public:
  explicit EngineError(const std::string& what) : std::logic_error("e-graph: " + what) {}
};

// A pattern or rule text that cannot be read, or a rule whose sides do not
// fit together.
class PatternError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace quennic::egraph
