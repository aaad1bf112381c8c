#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/expression/handles.hpp"
#include "model/expression/operand/data_type.hpp"

namespace quennic {

struct PyPlaceholder {
  std::string name;
  std::uint64_t ndim = 0;
  // Absent, or one entry per dimension: the declared length or nothing.
  std::optional<std::vector<std::optional<Expression>>> shape;
  std::optional<PyDataType> dtype;
  bool jagged = false;
  OptText description;
  OptText custom_latex;

  // Settles `ndim` and `shape`; ValueError when both are given and disagree.
  static PyPlaceholder make(std::string name, std::optional<std::uint64_t> ndim,
                            std::optional<std::vector<std::optional<Expression>>> shape,
                            std::optional<PyDataType> dtype, bool jagged, OptText description,
                            OptText latex);
};

}  // namespace quennic
