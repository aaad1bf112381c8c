// The decision-variable namespace: one block of consecutive OMMX ids per
// variable, an entry's id being the block start plus its row-major position.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/expression/expression.hpp"

namespace quennic {

using Shape = std::vector<std::uint64_t>;

struct IdRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  DecisionVarKind kind = DecisionVarKind::Binary;
  Shape shape;

  // The entry's subscript, or nothing when the id lies outside the block.
  std::optional<std::vector<std::uint64_t>> as_subscript(std::uint64_t id) const;
};

// One entry as the OMMX DecisionVariable message describes it.
struct OmmxDecisionVariable {
  std::uint64_t id = 0;
  DecisionVarKind kind = DecisionVarKind::Binary;
  double lower = 0.0;
  double upper = 1.0;
  std::string name;
  std::vector<std::int64_t> subscripts;
};

class Namespace {
 public:
  struct Entry {
    std::string name;
    IdRange range;
  };

  std::uint64_t last_id() const { return last_id_; }
  // The registered variables in registration order (ascending ids).
  const std::vector<Entry>& entries() const { return entries_; }

  // The index of the variable's entry, or nothing.
  std::optional<std::size_t> find(const std::string& name) const;
  // "Unknown decision variable name '{}'"
  const IdRange& get(const std::string& name) const;
  // The entry's id; InterpreterError "Subscript for decision variable ...
  // out of range" when the subscript does not fit the shape.
  static std::uint64_t id_of(const std::string& name, const IdRange& range,
                             std::span<const std::uint64_t> subscript);
  std::uint64_t name_to_id(const std::string& name, std::span<const std::uint64_t> subscript) const;

  // Reserves the variable's block and returns its entry index.
  // "Decision variable '{}' is already registered"; InterpreterError when
  // the block would not fit in 64 bits.
  std::size_t register_variable(const std::string& name, DecisionVarKind kind, Shape shape);

  void set_bounds(std::uint64_t id, double lower, double upper);

  // The OMMX form of an entry: the stored bounds, else [0, 1] for a binary
  // variable and [-inf, inf] for the others.
  OmmxDecisionVariable as_ommx(std::uint64_t id, const Entry& entry) const;
  // "Unknown decision variable ID {}"
  OmmxDecisionVariable get_by_id(std::uint64_t id) const;
  OmmxDecisionVariable get_by_name(const std::string& name,
                                   std::span<const std::uint64_t> subscript) const;
  // The bounds of one entry of `entry` (for encoding without copies).
  void bounds_of(std::uint64_t id, DecisionVarKind kind, double& lower, double& upper) const;

  // "Namespace { last_id: 7, id_ranges: {...}, bounds: {...} }"
  std::string debug() const;

 private:
  std::uint64_t last_id_ = 0;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> by_name_;
  // Indexed by id; `has_bounds_` tells which entries were evaluated.
  std::vector<std::pair<double, double>> bounds_;
  std::vector<bool> has_bounds_;
};

// "Subscript([1, 2])", "Shape([2, 3])"
std::string subscript_debug(std::span<const std::uint64_t> s);
std::string shape_debug(std::span<const std::uint64_t> s);

}  // namespace quennic
