// The decision variables of an OMMX instance, kept in blocks: a block is one
// named variable whose entries have consecutive ids in the row-major order of
// its shape, so that millions of entries need no record each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ommx/records.hpp"

namespace quennic {

using Shape = std::vector<std::uint64_t>;

// The ids [start, end) of one variable's entries.
struct IdRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  DecisionVarKind kind = DecisionVarKind::Binary;
  Shape shape;

  // The entry's subscript, or nothing when the id lies outside the block.
  std::optional<std::vector<std::uint64_t>> as_subscript(std::uint64_t id) const;
};

struct VariableBlock {
  std::string name;
  IdRange range;
};

class DecisionVariables {
 public:
  // The next id to hand out: the number of entries of all blocks.
  std::uint64_t next_id() const { return next_id_; }
  // The blocks in the order they were added (ascending ids).
  const std::vector<VariableBlock>& blocks() const { return blocks_; }

  // Adds a block of `size` ids (the product of the shape, checked by the
  // caller to fit after `next_id()`) and returns its index.
  std::size_t add(std::string name, DecisionVarKind kind, Shape shape, std::uint64_t size);

  void set_bounds(std::uint64_t id, double lower, double upper);
  // The bounds set for an entry, else [0, 1] for a binary variable and
  // [-inf, inf] for the others.
  std::pair<double, double> bounds_of(std::uint64_t id, DecisionVarKind kind) const;
  // The entries whose bounds were set, ascending: f(id, lower, upper).
  template <class F>
  void for_each_set_bound(F&& f) const {
    for (std::uint64_t id = 0; id < bounds_.size(); ++id) {
      if (has_bounds_[id]) f(id, bounds_[id].first, bounds_[id].second);
    }
  }

  // One entry of a block in the form of the OMMX message.
  OmmxDecisionVariable entry(std::uint64_t id, const VariableBlock& block) const;

 private:
  std::uint64_t next_id_ = 0;
  std::vector<VariableBlock> blocks_;
  // Indexed by id; `has_bounds_` tells which entries were set.
  std::vector<std::pair<double, double>> bounds_;
  std::vector<bool> has_bounds_;
};

}  // namespace quennic
