#pragma once

#include <variant>
#include <vector>

#include "error/error.hpp"
#include "model/expression/expression.hpp"

namespace quennic {

// One of `start`, `stop` and `step` of a slice, as read from the index: None,
// its expression, or the error its conversion raised. An error is thrown only
// when the dummy is built and reaches this part, so a later slice does not
// report before an earlier one.
using SlicePart = std::variant<std::monostate, Expression, Error>;

struct Slice {
  SlicePart start;
  SlicePart stop;
  SlicePart step;
};

// One entry of an index that holds a slice.
using Item = std::variant<Slice, Expression>;

// The index of a decision variable's `[]`: plain subscripts, or items when
// at least one entry is a slice.
using DecisionVarIndex = std::variant<std::vector<Expression>, std::vector<Item>>;

// A decision variable indexed with slices, waiting for `sum()` or `prod()`.
struct PyDummyIndexedVar {
  DecisionVar decision_var;
  SubscriptList subscripts;
  std::vector<PyElement> dummy_indices;

  // One dummy element per slice, named after the slice's position among all
  // items. Checks neither the variable's dimensions nor the item count,
  // except where a slice without stop needs the variable's length.
  static PyDummyIndexedVar try_new(DecisionVar decision_var, std::vector<Item> items);
  // The variable subscripted by `subscripts`.
  PySubscript try_py_subscript() const;
  // The nested sums or products over the dummies, the first outermost.
  Expression try_reduce(ReductionOpKind kind) const;
};

}  // namespace quennic
