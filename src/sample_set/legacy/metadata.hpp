// The metadata of a legacy sample set: a JSON object kept sorted by key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace quennic::legacy {

// A JSON value: null, a boolean, an integer (a negative one as int64, any
// other as uint64, so equal integers have one form), a finite float, a text,
// an array or an object. An integer never equals a float.
struct JsonValue {
  using Array = std::vector<JsonValue>;
  using Object = std::map<std::string, JsonValue>;
  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array,
               Object>
      value;

  static JsonValue integer(std::int64_t v) {
    if (v < 0) return {v};
    return {static_cast<std::uint64_t>(v)};
  }

  bool operator==(const JsonValue&) const = default;
};

using Metadata = JsonValue::Object;

}  // namespace quennic::legacy
