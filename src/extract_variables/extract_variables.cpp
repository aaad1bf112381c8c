/*
 * Compares and hashes variables by variant index first and then by the held value, so variables of
 * different alternatives are never equal.
 */
#include "extract_variables/extract_variables.hpp"

namespace quennic {

bool same_variable(const Variable& a, const Variable& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        return x == std::get<T>(b);
      },
      a);
}

std::size_t variable_hash(const Variable& v) {
  Hasher h;
  h.u64(v.index());
  std::visit([&](const auto& x) { feed(h, x); }, v);
  return h.finish();
}

}  // namespace quennic
