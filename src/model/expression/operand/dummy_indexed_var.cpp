/*
 * Turns a decision variable indexed with slices into a sum or product over generated elements.
 * try_new walks the index items, keeps plain subscripts and replaces each slice by a dummy element
 * over a range, storing that element both as a subscript and in the dummy list. try_reduce later
 * subscripts the variable and reduces over the dummies, so some errors appear only then.
 */
#include "model/expression/operand/dummy_indexed_var.hpp"

#include <string>

#include "model/print/printer.hpp"

namespace quennic {

namespace {

// The expression of a slice part; throws the error its conversion raised.
std::optional<Expression> take(SlicePart& part) {
  // Moves the content out, so each part can be taken just once.
  if (auto* e = std::get_if<Expression>(&part)) return std::move(*e);
  if (auto* err = std::get_if<Error>(&part)) throw std::move(*err);
  return std::nullopt;
}

// The end of a stop-less slice at `position`: the variable's length there.
// Without that axis the index is refused as a subscript of the variable
// would be.
Expression axis_length(const DecisionVar& d, std::size_t position, std::size_t item_count) {
  // For shape (n, m), the open slice in `x[i, 1:]` is at position 1 and ends at m.
  if (position < d.shape.size()) return d.shape[position];
  if (d.shape.empty()) subscripted_variable(d);  // throws the scalar refusal
  modeling_error("the number of subscripts (= " + std::to_string(item_count) +
                 ") is greater than the dimensionality of the variable `" + d.name +
                 "` (= " + std::to_string(d.shape.size()) + ")");
}

PyElement dummy_element(const DecisionVar& d, std::size_t position, PyRange range) {
  std::string p = std::to_string(position);
  // The position counts plain subscripts too: in `x[i, :]` the dummy is `__dummy_x_1`, not
  // `__dummy_x_0`.
  return PyElement::try_new("__dummy_" + d.name + "_" + p, Set(std::move(range)),
                            "dummy index at " + p + " for " + d.name, "\\ast_{" + p + "}");
}

}  // namespace

PyDummyIndexedVar PyDummyIndexedVar::try_new(DecisionVar decision_var, std::vector<Item> items) {
  std::vector<Expression> subscripts;
  std::vector<PyElement> dummies;
  subscripts.reserve(items.size());
  for (std::size_t p = 0; p < items.size(); ++p) {
    if (auto* e = std::get_if<Expression>(&items[p])) {
      subscripts.push_back(std::move(*e));
      continue;
    }
    Slice& slice = std::get<Slice>(items[p]);
    // The parts are taken as start, stop, step, and this order decides which error is seen. For
    // `x[::2]` on a scalar variable, the missing axis is reported before the step.
    Expression start = take(slice.start).value_or(literal(std::int64_t{0}));
    std::optional<Expression> stop = take(slice.stop);
    if (!stop) stop = axis_length(decision_var, p, items.size());
    // A step whose conversion failed throws its own error from take; one that converted is refused
    // below, even a step of 1.
    if (std::optional<Expression> step = take(slice.step)) {
      modeling_error("The " + std::to_string(p) + "-th subscript of the " +
                     std::string(kind_text(decision_var.kind)) + "Var named '" + decision_var.name +
                     "' uses a slice with a step `" + to_text(*step) +
                     "`. However, the slice with a step is not supported.");
    }
    PyElement dummy =
        dummy_element(decision_var, p, PyRange::try_new(std::move(start), std::move(*stop)));
    // The same element goes into both lists; this is what ties the subscript to the reduction that
    // runs over it.
    subscripts.push_back(Expression(dummy));
    dummies.push_back(std::move(dummy));
  }
  SubscriptList list = SubscriptList::try_from(std::move(subscripts));
  return PyDummyIndexedVar{std::move(decision_var), std::move(list), std::move(dummies)};
}

PySubscript PyDummyIndexedVar::try_py_subscript() const {
  return PySubscript::try_new(subscripted_variable(decision_var), subscripts);
}

Expression PyDummyIndexedVar::try_reduce(ReductionOpKind kind) const {
  // The subscript is built first, so an invalid one is refused before any reduction is formed.
  Expression operand = expr_from(try_py_subscript());
  Index index;
  index.reserve(dummy_indices.size());
  // Slice order is kept: for `x[:, j, :]` the dummy of axis 0 is the outer reduction and that of
  // axis 2 the inner.
  for (const PyElement& e : dummy_indices) index.push_back(IndexItem{e, std::nullopt});
  return reduce(kind, std::move(index), std::move(operand));
}

}  // namespace quennic
