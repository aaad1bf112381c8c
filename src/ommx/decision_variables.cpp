/*
 * Hands out consecutive ids to blocks of variables and turns an id back into the full record of
 * one entry. `add` gives a block the next free range; `entry` works out the subscripts from that
 * range and shape and takes the bounds from a table shared by all blocks, or the default of the
 * kind.
 */
#include "ommx/decision_variables.hpp"

#include <algorithm>
#include <cassert>
#include <limits>
#include <tuple>

namespace quennic {

// Peels off digits from the last axis. With start 10 and shape {2, 3}, id 14 has offset 4: 4 % 3 =
// 1, then 4 / 3 = 1 and 1 % 2 = 1, giving {1, 1}.
std::optional<std::vector<std::uint64_t>> IdRange::as_subscript(std::uint64_t id) const {
  if (id < start || id >= end) return std::nullopt;
  std::uint64_t offset = id - start;
  std::vector<std::uint64_t> digits(shape.size());
  for (std::size_t k = shape.size(); k-- > 0;) {
    digits[k] = offset % shape[k];
    offset /= shape[k];
  }
  return digits;
}

std::size_t DecisionVariables::add(std::string name, DecisionVarKind kind, Shape shape,
                                   std::uint64_t size) {
  IdRange range{next_id_, next_id_ + size, kind, std::move(shape)};
  next_id_ = range.end;
  blocks_.push_back({std::move(name), std::move(range)});
  return blocks_.size() - 1;
}

void DecisionVariables::set_bounds(std::uint64_t id, double lower, double upper) {
  if (id >= bounds_.size()) {
    // Grow geometrically, but never past the ids handed out.
    std::uint64_t n = std::max<std::uint64_t>(id + 1, std::min(next_id_, bounds_.size() * 2));
    // Both vectors must keep the same length. With 8 slots and next_id_ 100, setting id 8 grows
    // them to max(9, min(100, 16)) = 16.
    bounds_.resize(n);
    has_bounds_.resize(n);
  }
  bounds_[id] = {lower, upper};
  has_bounds_[id] = true;
}

std::pair<double, double> DecisionVariables::bounds_of(std::uint64_t id,
                                                       DecisionVarKind kind) const {
  if (id < bounds_.size() && has_bounds_[id]) return bounds_[id];
  if (kind == DecisionVarKind::Binary) return {0.0, 1.0};
  constexpr double kInf = std::numeric_limits<double>::infinity();
  return {-kInf, kInf};
}

OmmxDecisionVariable DecisionVariables::entry(std::uint64_t id, const VariableBlock& block) const {
  OmmxDecisionVariable v;
  v.id = id;
  v.kind = block.range.kind;
  std::tie(v.lower, v.upper) = bounds_of(id, v.kind);
  v.name = block.name;
  auto subscript = block.range.as_subscript(id);
  assert(subscript.has_value());
  for (std::uint64_t s : *subscript) v.subscripts.push_back(static_cast<std::int64_t>(s));
  return v;
}

}  // namespace quennic
