/*
 * Registers decision variables by name, gives each a block of consecutive ids, and translates
 * between names with subscripts, ids and printable entries. Registration stores the block in
 * variables_ and its index in by_name_; lookups by name go through that index, while lookups by id
 * scan the blocks. Bounds are checked when an entry is read, or for all set bounds at once by
 * check_bounds. Errors are raised as InterpreterError through fail.
 */
#include "interpreter/namespace.hpp"

#include <cmath>
#include <limits>

#include "error/error.hpp"
#include "interpreter/instance_data.hpp"
#include "util/text.hpp"

namespace quennic {

namespace {
[[noreturn]] void fail(std::string message) {
  raise(ErrorKind::InterpreterError, std::move(message));
}
}  // namespace

std::string subscript_debug(std::span<const std::uint64_t> s) {
  return "Subscript(" + index_list_text(s) + ")";
}
std::string shape_debug(std::span<const std::uint64_t> s) {
  return "Shape(" + index_list_text(s) + ")";
}

std::optional<std::size_t> Namespace::find(const std::string& name) const {
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

const IdRange& Namespace::get(const std::string& name) const {
  auto i = find(name);
  if (!i) fail("Unknown decision variable name '" + name + "'");
  return entries()[*i].range;
}

void Namespace::out_of_range(const std::string& name, const Shape& shape,
                             std::span<const std::uint64_t> subscript) {
  fail("Subscript for decision variable '" + name +
       "' out of range: " + subscript_debug(subscript) + " not in " + shape_debug(shape));
}

std::uint64_t Namespace::name_to_id(const std::string& name,
                                    std::span<const std::uint64_t> subscript) const {
  return id_of(name, get(name), subscript);
}

std::size_t Namespace::register_variable(const std::string& name, DecisionVarKind kind,
                                         Shape shape) {
  if (by_name_.count(name)) fail("Decision variable '" + name + "' is already registered");
  std::uint64_t size = 1;
  bool overflow = false;
  for (std::uint64_t s : shape) {
    // Tested by division before the multiplication, which would wrap silently; the test for zero
    // avoids dividing by it.
    if (s != 0 && size > UINT64_MAX / s) overflow = true;
    size *= s;
  }
  // One zero length empties the block whatever the other lengths are: 2^40 by 2^40 by 0 overflows
  // in the loop above, yet has no entries.
  for (std::uint64_t s : shape) {
    if (s == 0) overflow = false, size = 0;
  }
  // last_id() is the next free id. Subtracting it from the maximum avoids a sum that could wrap.
  // Both failures come before anything is stored, so a refused variable leaves the namespace
  // unchanged.
  if (overflow || size > UINT64_MAX - last_id()) {
    fail("Decision variable '" + name + "' of " + shape_debug(shape) +
         " has more entries than 64-bit ids can number");
  }
  // The index returned here must be the block's position in entries(), because get and get_by_name
  // use it to subscript that vector.
  std::size_t index = variables_.add(name, kind, std::move(shape), size);
  by_name_.emplace(name, index);
  return index;
}

OmmxDecisionVariable Namespace::get_by_id(std::uint64_t id) const {
  for (const Entry& e : entries()) {
    // Ranges are half open, so an empty block matches no id.
    if (id >= e.range.start && id < e.range.end) {
      OmmxDecisionVariable v = variables_.entry(id, e);
      // Bounds are checked on reading, so an entry with bounds OMMX refuses raises an error
      // instead of being returned.
      check_bound(id, v.kind, v.lower, v.upper);
      return v;
    }
  }
  fail("Unknown decision variable ID " + std::to_string(id));
}

OmmxDecisionVariable Namespace::get_by_name(const std::string& name,
                                            std::span<const std::uint64_t> subscript) const {
  auto i = find(name);
  if (!i) fail("Unknown decision variable name '" + name + "'");
  const Entry& e = entries()[*i];
  OmmxDecisionVariable v = variables_.entry(id_of(name, e.range, subscript), e);
  check_bound(v.id, v.kind, v.lower, v.upper);
  return v;
}

std::string Namespace::entry_text(std::uint64_t id) const {
  for (const Entry& e : entries()) {
    if (id < e.range.start || id >= e.range.end) continue;
    std::string out = e.name;
    // The id was just found to lie in this block, which the unchecked dereference below relies on.
    // A scalar variable has an empty subscript and prints as its name alone.
    auto subscript = e.range.as_subscript(id);
    if (!subscript->empty()) {
      out += "[";
      for (std::size_t k = 0; k < subscript->size(); ++k) {
        if (k) out += ", ";
        out += std::to_string((*subscript)[k]);
      }
      out += "]";
    }
    return out;
  }
  // Gives error messages a text even for an id that belongs to no block.
  return "the decision variable of ID " + std::to_string(id);
}

namespace {

// OMMX rounds the bounds of an integer variable inward, after widening each
// by its tolerance of 1e-6, and refuses them when nothing is left. Infinite
// bounds stay as they are. A semi-integer variable may still be 0 (OMMX
// keeps such bounds as [0, 0]); a binary one has no bounds to set.
constexpr double kIntegerTolerance = 1e-6;

bool holds_no_integer(double lower, double upper) {
  // For [0.2, 0.8] the rounded bounds are 1 and 0, so nothing is left. For [1.0000005, 1.5] the
  // tolerance brings the lower bound back to 1, and the integer 1 remains.
  return std::ceil(lower - kIntegerTolerance) > std::floor(upper + kIntegerTolerance);
}

}  // namespace

void Namespace::check_bound(std::uint64_t id, DecisionVarKind kind, double lower,
                            double upper) const {
  const char* reason = nullptr;
  // NaN must be tested first: every comparison with it is false, so the later tests would let it
  // through.
  if (std::isnan(lower) || std::isnan(upper)) {
    reason = "a bound must not be NaN";
  } else if (lower > upper) {
    reason = "the lower bound is above the upper bound";
  } else if (lower == INFINITY || upper == -INFINITY) {
    // Catches [inf, inf] and [-inf, -inf], which pass the test of order above.
    reason = "the lower bound must be below inf and the upper bound above -inf";
  } else if (kind == DecisionVarKind::Integer && holds_no_integer(lower, upper)) {
    reason = "no integer lies within the bound of an integer variable";
  }
  if (!reason) return;
  fail("Decision variable " + entry_text(id) + " has the bound [" + float_text(lower) + ", " +
       float_text(upper) + "], which OMMX refuses: " + reason);
}

void Namespace::check_bounds() const {
  // The entries come in ascending ids, and so do the blocks.
  std::size_t block = 0;
  // `block` only moves forward, which makes this one pass over both sequences. With blocks 0..3,
  // 3..3 and 3..5, id 3 steps past the first block and the empty one to the third.
  variables_.for_each_set_bound([&](std::uint64_t id, double lower, double upper) {
    while (entries()[block].range.end <= id) ++block;
    check_bound(id, entries()[block].range.kind, lower, upper);
  });
}

std::string Namespace::debug() const {
  std::string out = "Namespace { last_id: " + std::to_string(last_id()) + ", id_ranges: {";
  bool first = true;
  for (const Entry& e : entries()) {
    if (!first) out += ", ";
    first = false;
    out += quoted(e.name) + ": IdRange { range: " + std::to_string(e.range.start) + ".." +
           std::to_string(e.range.end) + ", kind: " + std::string(kind_text(e.range.kind)) +
           ", shape: " + shape_debug(e.range.shape) + " }";
  }
  out += "}, bounds: {";
  first = true;
  variables_.for_each_set_bound([&](std::uint64_t id, double lower, double upper) {
    if (!first) out += ", ";
    first = false;
    out += "DecisionVarId(" + std::to_string(id) + "): (" + float_debug_text(lower) + ", " +
           float_debug_text(upper) + ")";
  });
  return out + "} }";
}

}  // namespace quennic
