/*
 * Defines when two variables count as one; equal variables must hash alike.
 */
#include "queries/extract_variables/extract_variables.hpp"

namespace quennic {

bool same_variable(const Variable& a, const Variable& b) {
  return equal(a, b);
}

std::size_t variable_hash(const Variable& v) {
  return FeedHash<Variable>{}(v);
}

}  // namespace quennic
