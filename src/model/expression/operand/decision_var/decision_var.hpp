#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/expression/handles.hpp"
#include "model/expression/operand/placeholder.hpp"

namespace quennic {

struct PySubscript;

enum class DecisionVarKind : std::uint8_t {
  Binary,
  Integer,
  Continuous,
  SemiInteger,
  SemiContinuous,
};

// "Binary", "Integer", ... (messages add "Var").
std::string_view kind_text(DecisionVarKind k);
// Reads a kind from its exact name; ValueError otherwise.
DecisionVarKind parse_decision_var_kind(std::string_view text);

// A bound: an expression, an array placeholder, or an array subscript of a
// placeholder.
using DecisionVarBound = std::variant<Expression, PyPlaceholder, Box<PySubscript>>;

struct DecisionVar {
  std::string name;
  std::vector<Expression> shape;
  DecisionVarKind kind = DecisionVarKind::Binary;
  DecisionVarBound lower_bound;
  DecisionVarBound upper_bound;
  OptText description;
  OptText custom_latex;

  static DecisionVar binary(std::string name, std::vector<Expression> shape);
  static DecisionVar with_bounds(DecisionVarKind kind, std::string name,
                                 std::vector<Expression> shape, DecisionVarBound lower,
                                 DecisionVarBound upper);
  std::uint64_t ndim() const { return shape.size(); }
};

// The number of dimensions of a bound: 0 for an expression bound.
std::uint64_t bound_ndim(const DecisionVarBound& b);

// A placeholder or subscript as a bound (the scalar checks).
DecisionVarBound bound_from_placeholder(PyPlaceholder p);
DecisionVarBound bound_from_subscript(PySubscript s);

}  // namespace quennic
