#include "sample_set/legacy/metadata.hpp"

#include "util/stack_guard.hpp"

namespace quennic::legacy {

bool operator==(const JsonValue& a, const JsonValue& b) {
  check_stack();
  return a.value == b.value;
}

}  // namespace quennic::legacy
