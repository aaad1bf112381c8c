/*
 * Holds a nested list of numbers together with its one depth and answers lookups by index path.
 * The depth is worked out once, on construction, and each lookup compares the number of indices
 * with it before the shared bounds-checked walk from the root.
 */
#include "interpreter/jagged_array/jagged_array.hpp"

#include "error/error.hpp"

namespace quennic {

JaggedArray JaggedArray::try_from(NestedVec data) {
  auto depth = data.uniform_depth();
  if (!depth) raise(ErrorKind::InterpreterError, "Depth cannot determined in JaggedArray");
  return JaggedArray{std::move(data), *depth};
}

const NestedVec* JaggedArray::walk(std::span<const std::uint64_t> indices) const {
  const NestedVec* node = &data;
  for (std::uint64_t i : indices) {
    // The leaf test must come first: items() throws on a leaf.
    if (node->is_leaf() || i >= node->items().size()) return nullptr;
    node = &node->items()[i];
  }
  return node;
}

std::optional<double> JaggedArray::get(std::span<const std::uint64_t> indices) const {
  if (indices.size() != dim) return std::nullopt;
  const NestedVec* node = walk(indices);
  if (node == nullptr || !node->is_leaf()) return std::nullopt;
  return node->leaf();
}

std::optional<std::uint64_t> JaggedArray::size_at(std::span<const std::uint64_t> indices) const {
  // With dim 2, [] gives the outer length and [0] that of the first row; two indices would name a
  // number.
  if (indices.size() >= dim) return std::nullopt;
  const NestedVec* node = walk(indices);
  if (node == nullptr || node->is_leaf()) return std::nullopt;
  return node->items().size();
}

bool operator==(const JaggedArray& a, const JaggedArray& b) {
  return a.dim == b.dim && a.data == b.data;
}

std::string debug_text(const JaggedArray& a) {
  std::string out = "JaggedArray { data: ";
  append_debug_text(out, a.data);
  out += ", dim: ";
  out += std::to_string(a.dim);
  out += " }";
  return out;
}

}  // namespace quennic
