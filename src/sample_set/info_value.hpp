// InfoValue: the free-form values of the info maps of sample sets and
// samples. What a JSON document holds, except booleans.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "util/deep_value.hpp"

namespace quennic {

struct InfoValue {
  struct Null {
    bool operator==(const Null&) const = default;
  };
  using List = std::vector<InfoValue>;
  // Keys in byte order, so that text forms need no sorting.
  using Dict = std::map<std::string, InfoValue>;

  // The alternatives in the order conversions try them.
  enum class Kind : std::uint8_t { Null, String, Int, Float, List, Dict };
  using Variant = std::variant<Null, std::string, std::int64_t, double, List, Dict>;
  Variant v;

  InfoValue() = default;
  template <class A>
  requires(!std::same_as<std::remove_cvref_t<A>, InfoValue> && std::constructible_from<Variant, A>)
      InfoValue(A&& a)
      : v(std::forward<A>(a)) {}  // NOLINT: each alternative is a value
  // A deep value (util/deep_value.hpp): the copy checks the stack at each
  // level, the destructor does not recurse.
  InfoValue(const InfoValue& other) : v(copy_deep(other.v)) {}
  InfoValue(InfoValue&&) noexcept = default;
  InfoValue& operator=(const InfoValue& other) {
    if (this != &other) v = copy_deep(other.v);
    return *this;
  }
  InfoValue& operator=(InfoValue&&) noexcept = default;
  ~InfoValue() { dismantle(*this, &InfoValue::v); }

  Kind kind() const { return static_cast<Kind>(v.index()); }

  // Same kind and equal contents; floats by IEEE comparison (NaN unequal to
  // itself), so Int 1 and Float 1.0 differ.
  friend bool operator==(const InfoValue& a, const InfoValue& b);
};

// The info maps: text keys in byte order.
using InfoMap = InfoValue::Dict;

// How deep lists and dicts may nest in one value: the walks over a value
// (reading, copying, comparing, printing) recurse once per level, checking
// the stack.
inline constexpr std::size_t kMaxInfoDepth = 1000;

// null, "text" (unescaped), -12, 0.5, [1, null], {"a": 1}
void append_text(std::string& out, const InfoValue& value);
std::string text(const InfoValue& value);

// The entries of a map keyed by text, in key order: "key": value, joined by
// ", " (no braces); `print(out, value)` writes a value.
template <class Map, class Print>
void append_quoted_entries(std::string& out, const Map& map, Print&& print) {
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ", ";
    first = false;
    out += '"';
    out += key;
    out += "\": ";
    print(out, value);
  }
}

// The entries of an info map.
void append_entries(std::string& out, const InfoMap& map);

}  // namespace quennic
