#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/expression/fields.hpp"
#include "model/expression/handles.hpp"
#include "model/expression/operand/placeholder.hpp"

namespace quennic {

struct PyElement;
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
  // The record of a bounded class's constructor: an array bound must have
  // zero dimensions or the variable's.
  static DecisionVar try_new(DecisionVarKind kind, std::string name, std::vector<Expression> shape,
                             DecisionVarBound lower, DecisionVarBound upper, OptText latex,
                             OptText description);
  std::uint64_t ndim() const { return shape.size(); }

  // The variable divided by `divisor`: the variable must be scalar and the
  // divisor free of decision variables.
  Expression try_div(Expression divisor) const;
  // The refusal of the variable as a divisor; always throws.
  [[noreturn]] void err_rdiv(const Expression& dividend) const;
  // The variable subscripted by one scalar element or by a list.
  PySubscript try_index(PyElement index) const;
  PySubscript try_index(std::vector<Expression> subscripts) const;
};

// The kind and the bounds count in equality but are not fed to the hash.
constexpr auto record_fields(const DecisionVar*) {
  return fields("DecisionVar", field<&DecisionVar::name, kCompared | kFed>("name"),
                field<&DecisionVar::shape, kCompared | kFed>("shape"),
                field<&DecisionVar::kind, kCompared>("kind"),
                field<&DecisionVar::lower_bound, kCompared>("lower_bound"),
                field<&DecisionVar::upper_bound, kCompared>("upper_bound"),
                field<&DecisionVar::description>("description"),
                field<&DecisionVar::custom_latex>("custom_latex"));
}

// Its bounds hold subscripts, never a decision variable.
template <>
inline constexpr bool kSelfEqualLooksIntoBox<DecisionVar> = true;

// The number of dimensions of a bound: 0 for an expression bound.
std::uint64_t bound_ndim(const DecisionVarBound& b);

// A placeholder or subscript as a bound (the scalar checks).
DecisionVarBound bound_from_placeholder(PyPlaceholder p);
DecisionVarBound bound_from_subscript(PySubscript s);

}  // namespace quennic
