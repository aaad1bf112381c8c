// NestedVec: a number or a list of nested values, the data of a jagged array.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "util/deep_value.hpp"

namespace quennic {

struct NestedVec {
  using List = std::vector<NestedVec>;
  std::variant<double, List> value;

  NestedVec() : value(List{}) {}
  explicit NestedVec(double leaf) : value(leaf) {}
  explicit NestedVec(List items) : value(std::move(items)) {}
  // A deep value (util/deep_value.hpp): the copy checks the stack at each
  // level, the destructor does not recurse.
  NestedVec(const NestedVec& other) : value(copy_deep(other.value)) {}
  NestedVec(NestedVec&&) noexcept = default;
  NestedVec& operator=(const NestedVec& other) {
    if (this != &other) value = copy_deep(other.value);
    return *this;
  }
  NestedVec& operator=(NestedVec&&) noexcept = default;
  ~NestedVec() { dismantle(*this, &NestedVec::value); }

  bool is_leaf() const { return std::holds_alternative<double>(value); }
  double leaf() const { return std::get<double>(value); }
  const List& items() const { return std::get<List>(value); }
  List& items() { return std::get<List>(value); }

  // The depth at which all leaves lie; empty lists among the items of a list
  // are passed over when the items' depths are compared.
  std::optional<std::uint64_t> uniform_depth() const;

  // The list lengths from the outside in and the leaves in row-major order,
  // when the tree is rectangular (no empty list, all lists of a level equally
  // long, all leaves at one depth).
  struct Dense {
    std::vector<std::uint64_t> shape;
    std::vector<double> data;
  };
  std::optional<Dense> as_array() const;
};

// Floating-point equality: NaN differs from everything, 0.0 equals -0.0.
bool operator==(const NestedVec& a, const NestedVec& b);
// Total equality: every NaN equals every NaN; used where values are keys.
bool total_eq(const NestedVec& a, const NestedVec& b);
// A hash agreeing with `total_eq`.
std::uint64_t total_hash(const NestedVec& v, std::uint64_t seed);
// Total equality and hashing of one number (NaNs alike, 0.0 and -0.0 alike).
inline bool total_eq(double a, double b) {
  return a == b || (a != a && b != b);
}
std::uint64_t total_hash(double v, std::uint64_t seed);

// "Node([Leaf(1.0), Leaf(2.0)])"
std::string debug_text(const NestedVec& v);
void append_debug_text(std::string& out, const NestedVec& v);

}  // namespace quennic
