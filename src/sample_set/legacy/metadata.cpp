#include "sample_set/legacy/metadata.hpp"

#include "util/stack_guard.hpp"

namespace quennic::legacy {

JsonValue::JsonValue(const JsonValue& other) {
  check_stack();
  // An array or object is copied apart and moved in: a copy that fails
  // half-way then leaves nothing behind to free twice.
  if (const auto* array = std::get_if<Array>(&other.value)) {
    Array copy = *array;
    value = std::move(copy);
  } else if (const auto* object = std::get_if<Object>(&other.value)) {
    Object copy = *object;
    value = std::move(copy);
  } else {
    value = other.value;
  }
}

JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) *this = JsonValue(other);
  return *this;
}

void JsonValue::take_nested(std::vector<JsonValue>& out) {
  auto nests = [](const JsonValue& x) {
    const auto* array = std::get_if<Array>(&x.value);
    const auto* object = std::get_if<Object>(&x.value);
    return (array && !array->empty()) || (object && !object->empty());
  };
  if (auto* array = std::get_if<Array>(&value)) {
    for (JsonValue& item : *array) {
      if (nests(item)) out.push_back(std::move(item));
    }
  } else if (auto* object = std::get_if<Object>(&value)) {
    for (auto& member : *object) {
      if (nests(member.second)) out.push_back(std::move(member.second));
    }
  }
}

bool operator==(const JsonValue& a, const JsonValue& b) {
  check_stack();
  return a.value == b.value;
}

}  // namespace quennic::legacy
