// JaggedArray: a nested list of numbers with its uniform depth.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "interpreter/jagged_array/nested_vec.hpp"

namespace quennic {

struct JaggedArray {
  NestedVec data;
  std::uint64_t dim = 0;

  // InterpreterError "Depth cannot determined in JaggedArray" when the leaves
  // lie at different depths.
  static JaggedArray try_from(NestedVec data);

  // The node reached by walking `indices` from the root, or null when a
  // step meets a leaf or an index past a list's end.
  const NestedVec* walk(std::span<const std::uint64_t> indices) const;
  // The number at exactly `dim` indices.
  std::optional<double> get(std::span<const std::uint64_t> indices) const;
  // The length of the list at fewer than `dim` indices.
  std::optional<std::uint64_t> size_at(std::span<const std::uint64_t> indices) const;
};

bool operator==(const JaggedArray& a, const JaggedArray& b);

// "JaggedArray { data: Node([...]), dim: 2 }"
std::string debug_text(const JaggedArray& a);

}  // namespace quennic
