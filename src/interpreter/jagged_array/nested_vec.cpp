/*
 * Works on trees of nested numbers: finds their common depth, flattens rectangular ones, compares,
 * hashes and prints them. The recursive functions call check_stack on entry, because the nesting
 * comes from the input. There are two equalities: operator== follows floating point, while
 * total_eq pairs with total_hash for use as keys, so those two must change together.
 */
#include "interpreter/jagged_array/nested_vec.hpp"

#include <bit>
#include <cmath>

#include "util/stack_guard.hpp"
#include "util/text.hpp"

namespace quennic {

std::optional<std::uint64_t> NestedVec::uniform_depth() const {
  check_stack();
  if (is_leaf()) return 0;
  const List& list = items();
  if (list.empty()) return 1;
  std::optional<std::uint64_t> fixed;
  for (const NestedVec& item : list) {
    std::uint64_t d;
    if (item.is_leaf()) {
      d = 0;
    } else if (item.items().empty()) {
      // An empty item fixes no depth: [[], [[1]]] gets its depth of 3 from the second item alone.
      continue;
    } else {
      auto sub = item.uniform_depth();
      if (!sub) return std::nullopt;
      d = *sub;
    }
    if (fixed && *fixed != d) return std::nullopt;
    fixed = d;
  }
  // With only empty items nothing was fixed, and [[], []] counts as depth 2.
  return fixed ? *fixed + 1 : 2;
}

namespace {

// Appends the leaves of `v` to `out` and records the shape level by level;
// false when the tree is not rectangular.
bool fill_dense(const NestedVec& v, std::size_t level, NestedVec::Dense& out) {
  check_stack();
  if (v.is_leaf()) {
    // The lists on the way down have fixed the shape, so a leaf must lie just below the last
    // level. [[1, 2], [3, 4]] gives shape [2, 2] and data [1, 2, 3, 4]; [[1, 2], [3]] fails on the
    // second row's length.
    if (level != out.shape.size()) return false;
    out.data.push_back(v.leaf());
    return true;
  }
  const auto& list = v.items();
  if (list.empty()) return false;
  if (level == out.shape.size()) {
    // The first list met at this level fixes its length; a leaf met earlier
    // at this level would have fixed the depth already.
    if (!out.data.empty()) return false;
    out.shape.push_back(list.size());
  } else if (level > out.shape.size() || out.shape[level] != list.size()) {
    return false;
  }
  for (const NestedVec& item : list) {
    if (!fill_dense(item, level + 1, out)) return false;
  }
  return true;
}

}  // namespace

std::optional<NestedVec::Dense> NestedVec::as_array() const {
  Dense out;
  // On failure `out` may be partly filled and is dropped. A lone number succeeds with an empty
  // shape and one value.
  if (!fill_dense(*this, 0, out)) return std::nullopt;
  return out;
}

bool operator==(const NestedVec& a, const NestedVec& b) {
  check_stack();
  if (a.is_leaf() != b.is_leaf()) return false;
  if (a.is_leaf()) return a.leaf() == b.leaf();
  const auto& x = a.items();
  const auto& y = b.items();
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!(x[i] == y[i])) return false;
  }
  return true;
}

bool total_eq(const NestedVec& a, const NestedVec& b) {
  check_stack();
  if (a.is_leaf() != b.is_leaf()) return false;
  if (a.is_leaf()) return total_eq(a.leaf(), b.leaf());
  const auto& x = a.items();
  const auto& y = b.items();
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!total_eq(x[i], y[i])) return false;
  }
  return true;
}

namespace {
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  // splitmix-style combination
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xbf58476d1ce4e5b9ull;
  return h ^ (h >> 29);
}
}  // namespace

std::uint64_t total_hash(double v, std::uint64_t seed) {
  std::uint64_t bits;
  // Values that total_eq holds equal must hash alike, so every NaN is reduced to one bit pattern
  // and -0.0 to that of 0.0.
  if (v != v) {
    bits = 0x7ff8000000000000ull;
  } else if (v == 0.0) {
    bits = 0;
  } else {
    bits = std::bit_cast<std::uint64_t>(v);
  }
  return mix(seed, bits);
}

std::uint64_t total_hash(const NestedVec& v, std::uint64_t seed) {
  check_stack();
  // The tags 0 and 1 keep the number 5 apart from the list [5], and the length mixed in below
  // separates [[1], [2]] from [[1, 2]]. Passing h from item to item makes the order count.
  if (v.is_leaf()) return total_hash(v.leaf(), mix(seed, 0));
  std::uint64_t h = mix(mix(seed, 1), v.items().size());
  for (const NestedVec& item : v.items()) h = total_hash(item, h);
  return h;
}

void append_debug_text(std::string& out, const NestedVec& v) {
  check_stack();
  if (v.is_leaf()) {
    out += "Leaf(";
    out += float_debug_text(v.leaf());
    out += ')';
    return;
  }
  out += "Node([";
  bool first = true;
  for (const NestedVec& item : v.items()) {
    if (!first) out += ", ";
    first = false;
    append_debug_text(out, item);
  }
  out += "])";
}

std::string debug_text(const NestedVec& v) {
  std::string out;
  append_debug_text(out, v);
  return out;
}

}  // namespace quennic
