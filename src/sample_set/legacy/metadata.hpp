// The metadata of a legacy sample set: a JSON object kept sorted by key.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "util/deep_value.hpp"

namespace quennic::legacy {

// A JSON value: null, a boolean, an integer (a negative one as int64, any
// other as uint64, so equal integers have one form), a finite float, a text,
// an array or an object. An integer never equals a float.
struct JsonValue {
  using Array = std::vector<JsonValue>;
  using Object = std::map<std::string, JsonValue>;
  using Variant = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double,
                               std::string, Array, Object>;
  Variant value;

  JsonValue() = default;
  template <class A>
  requires(!std::same_as<std::remove_cvref_t<A>, JsonValue> && std::constructible_from<Variant, A>)
      JsonValue(A&& a)
      : value(std::forward<A>(a)) {}  // NOLINT: each alternative is a value
  // A deep value (util/deep_value.hpp): the copy checks the stack at each
  // level, the destructor does not recurse.
  JsonValue(const JsonValue& other) : value(copy_deep(other.value)) {}
  JsonValue(JsonValue&&) noexcept = default;
  JsonValue& operator=(const JsonValue& other) {
    if (this != &other) value = copy_deep(other.value);
    return *this;
  }
  JsonValue& operator=(JsonValue&&) noexcept = default;
  ~JsonValue() { dismantle(*this, &JsonValue::value); }

  static JsonValue integer(std::int64_t v) {
    if (v < 0) return {v};
    return {static_cast<std::uint64_t>(v)};
  }

  friend bool operator==(const JsonValue& a, const JsonValue& b);
};

using Metadata = JsonValue::Object;

// The nesting of arrays and objects in a value: 0 for a scalar, 1 for an
// array of scalars. RecursionError when the thread's stack ends first.
std::size_t nesting_depth(const JsonValue& v);

}  // namespace quennic::legacy
