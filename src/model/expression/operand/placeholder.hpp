#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/expression/fields.hpp"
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

  // The subscript of a copy of this placeholder by `subscripts`, or by one
  // scalar element: the list is checked first, then the placeholder.
  PySubscript try_index(std::vector<Expression> subscripts) const;
  PySubscript try_index(PyElement element) const;
  // The length of a copy of this placeholder along `axis`.
  PyArrayLength length_at(std::uint64_t axis) const;
};

// Equal placeholders share name and number of dimensions.
constexpr auto record_fields(const PyPlaceholder*) {
  return fields("PyPlaceholder", field<&PyPlaceholder::name, kCompared | kFed>("name"),
                field<&PyPlaceholder::ndim, kCompared | kFed>("ndim"),
                field<&PyPlaceholder::shape>("shape"), field<&PyPlaceholder::dtype>("dtype"),
                field<&PyPlaceholder::jagged>("jagged"),
                field<&PyPlaceholder::description>("description"),
                field<&PyPlaceholder::custom_latex>("custom_latex"));
}

// The check of one declared dimension: "DecisionVar is not allowed in
// dimension" for an expression holding a decision variable, "Only scalar
// value is allowed in dimension" for an operand with dimensions.
void check_dim_expr(const Expression& e);

}  // namespace quennic
