#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "model/expression/fields.hpp"
#include "model/expression/handles.hpp"
#include "model/expression/operand/decision_var/decision_var.hpp"
#include "model/expression/operand/placeholder.hpp"

namespace quennic {

struct PyElement;
struct PySubscript;

// A non-empty list of subscripts, none holding a decision variable.
struct SubscriptList {
  std::vector<Expression> items;

  // "the number of subscripts is zero", "a subscript contains a decision variable".
  static SubscriptList try_from(std::vector<Expression> items);
  // The element alone, which must be scalar.
  static SubscriptList try_from(PyElement element);
};

// The diagnostic form writes it as "SubscriptList([...])".
constexpr auto record_fields(const SubscriptList*) {
  return fields("SubscriptList", field<&SubscriptList::items, kCompared | kFed>("items"));
}

// What a subscript applies to. `VarWithSubscript` only carries a subscript
// being subscripted again into `PySubscript::try_new`, which dissolves it.
using SubscriptedVariable =
    std::variant<PyPlaceholder, Box<PyElement>, Box<DecisionVar>, Box<PySubscript>>;

enum class SubscriptedKind : std::uint8_t { Placeholder, Element, DecisionVar, VarWithSubscript };

std::uint64_t variable_ndim(const SubscriptedVariable& v);
// The refusals of scalars ("the scalar `Placeholder { name: x }` is not subscriptable").
SubscriptedVariable subscripted_variable(PyPlaceholder p);
SubscriptedVariable subscripted_variable(PyElement e);
SubscriptedVariable subscripted_variable(DecisionVar d);
// The same sharing the box of a node's record.
SubscriptedVariable subscripted_variable(Box<PyElement> e);
SubscriptedVariable subscripted_variable(Box<DecisionVar> d);
SubscriptedVariable subscripted_variable(PySubscript s);

struct PySubscript {
  SubscriptedVariable variable;
  SubscriptList subscripts;
  std::uint64_t ndim = 0;
  OptText custom_latex;

  // The one constructor: checks the count and flattens a subscript of a
  // subscript.
  static PySubscript try_new(SubscriptedVariable variable, SubscriptList subscripts);
  bool is_decision_var() const { return std::holds_alternative<Box<DecisionVar>>(variable); }
  // The length of a copy of this subscript along `axis`: "Can't get length of
  // a scalar", then the checks of `array_from` and `PyArrayLength::try_new`.
  PyArrayLength length_at(std::uint64_t axis) const;
};

// The subscript's custom LaTeX counts in equality, unlike other records'.
constexpr auto record_fields(const PySubscript*) {
  return fields("PySubscript", field<&PySubscript::variable, kCompared | kFed>("variable"),
                field<&PySubscript::subscripts, kCompared | kFed>("subscripts"),
                field<&PySubscript::ndim, kCompared | kFed>("ndim"),
                field<&PySubscript::custom_latex, kCompared | kFed>("custom_latex"));
}

// Display forms used in messages: "x", "[i, j + 1]", "x[i, j + 1]".
std::string display(const SubscriptedVariable& v);
std::string display(const SubscriptList& l);
std::string display(const PySubscript& s);

}  // namespace quennic
