/*
 * Compares metadata values and measures their nesting, both by recursion that checks the stack at
 * each level, so deep input raises an error instead of overflowing.
 */
#include "sample_set/legacy/metadata.hpp"

#include <algorithm>

#include "util/stack_guard.hpp"

namespace quennic::legacy {

bool operator==(const JsonValue& a, const JsonValue& b) {
  check_stack();
  return a.value == b.value;
}

std::size_t nesting_depth(const JsonValue& v) {
  check_stack();
  std::size_t inner = 0;
  if (const auto* array = std::get_if<JsonValue::Array>(&v.value)) {
    for (const JsonValue& item : *array) inner = std::max(inner, nesting_depth(item));
  } else if (const auto* object = std::get_if<JsonValue::Object>(&v.value)) {
    for (const auto& [key, item] : *object) inner = std::max(inner, nesting_depth(item));
  } else {
    return 0;
  }
  // An empty container still counts as one level: {"a": []} gives 2.
  return inner + 1;
}

}  // namespace quennic::legacy
