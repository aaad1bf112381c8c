/*
 * Turns a variable and a list of index expressions into one flat subscript record. The overloads
 * taking a variable refuse scalars and the list factories refuse unusable lists, so the
 * constructor is left with comparing the number of subscripts with the number of dimensions. It
 * also merges a subscript of a subscript into a single record over the underlying variable. The
 * text forms at the end supply the names quoted in the error messages.
 */
#include "model/expression/operand/subscript.hpp"

#include <iterator>

#include "error/error.hpp"
#include "model/expression/expression.hpp"
#include "model/print/printer.hpp"

namespace quennic {

SubscriptList SubscriptList::try_from(std::vector<Expression> items) {
  if (items.empty()) modeling_error("the number of subscripts is zero");
  for (auto& e : items) {
    if (e.has_decision_var()) modeling_error("a subscript contains a decision variable");
  }
  return SubscriptList{std::move(items)};
}

SubscriptList SubscriptList::try_from(PyElement element) {
  std::vector<Expression> items;
  items.push_back(expr_from(std::move(element)));
  return try_from(std::move(items));
}

std::uint64_t variable_ndim(const SubscriptedVariable& v) {
  return std::visit(NdimOf{}, v);
}

SubscriptedVariable subscripted_variable(PyPlaceholder p) {
  if (p.ndim == 0) {
    modeling_error("the scalar `Placeholder { name: " + p.name + " }` is not subscriptable");
  }
  return p;
}

SubscriptedVariable subscripted_variable(Box<PyElement> e) {
  if (e->ndim == 0) {
    modeling_error("the scalar `Element { name: " + e->name + " }` is not subscriptable");
  }
  return e;
}

// Boxing first leaves the scalar check to the one overload that takes a box.
SubscriptedVariable subscripted_variable(PyElement e) {
  return subscripted_variable(Box<PyElement>(std::move(e)));
}

SubscriptedVariable subscripted_variable(Box<DecisionVar> d) {
  // A decision variable is judged by its shape, one length per axis, so an empty shape marks a
  // scalar.
  if (d->shape.empty()) {
    modeling_error("the scalar `" + std::string(kind_text(d->kind)) + "Var { name: " + d->name +
                   " }` is not subscriptable");
  }
  return d;
}

SubscriptedVariable subscripted_variable(DecisionVar d) {
  return subscripted_variable(Box<DecisionVar>(std::move(d)));
}

SubscriptedVariable subscripted_variable(PySubscript s) {
  // The count is of the axes still open: with a two-dimensional x, x[i] has 1 left and passes,
  // while x[i, j] has 0 and is refused.
  if (s.ndim == 0) modeling_error("the scalar `" + display(s) + "` is not subscriptable");
  return Box<PySubscript>(std::move(s));
}

// Subscripting x[i] by [j], with x two-dimensional, gives n = 1 and d = 1, and the result is x[i,
// j] with ndim 0.
PySubscript PySubscript::try_new(SubscriptedVariable variable, SubscriptList subscripts) {
  std::uint64_t n = subscripts.items.size();
  std::uint64_t d = variable_ndim(variable);
  // This check also keeps the unsigned d - n below from wrapping around.
  if (n > d) {
    modeling_error("the number of subscripts (= " + std::to_string(n) +
                   ") is greater than the dimensionality of the variable `" + display(variable) +
                   "` (= " + std::to_string(d) + ")");
  }
  // Merging one level is enough, because an inner record built here was itself flattened and holds
  // no further subscript.
  if (auto* inner = std::get_if<Box<PySubscript>>(&variable)) {
    // Both lists passed their checks. The inner list is extended in place
    // when nothing else holds the inner subscript, so that a chain of
    // subscripts built one at a time costs time linear in its length.
    PySubscript outer = std::move(*inner).take();
    std::vector<Expression>& items = outer.subscripts.items;
    items.insert(items.end(), std::make_move_iterator(subscripts.items.begin()),
                 std::make_move_iterator(subscripts.items.end()));
    // Here d counts the axes the inner subscript left open, so only the new subscripts are taken
    // off it. Custom LaTeX set on the inner subscript is not carried over.
    return PySubscript{std::move(outer.variable), std::move(outer.subscripts), d - n, std::nullopt};
  }
  return PySubscript{std::move(variable), std::move(subscripts), d - n, std::nullopt};
}

PyArrayLength PySubscript::length_at(std::uint64_t axis) const {
  if (ndim == 0) modeling_error("Can't get length of a scalar");
  return PyArrayLength::try_new(array_from(*this), axis, std::nullopt, std::nullopt);
}

// A nested subscript is written out in full through the overload for records; the other kinds give
// their bare name.
std::string display(const SubscriptedVariable& v) {
  return std::visit(Overloaded{
                        [](const PyPlaceholder& p) { return p.name; },
                        [](const Box<PyElement>& e) { return e->name; },
                        [](const Box<DecisionVar>& d) { return d->name; },
                        [](const Box<PySubscript>& s) { return display(*s); },
                    },
                    v);
}

std::string display(const SubscriptList& l) {
  std::string out = "[";
  for (std::size_t i = 0; i < l.items.size(); ++i) {
    if (i) out += ", ";
    out += to_text(l.items[i]);
  }
  out += "]";
  return out;
}

std::string display(const PySubscript& s) {
  return display(s.variable) + display(s.subscripts);
}

Expression expr_from(PySubscript s) {
  Expression e(std::move(s));
  ensure_scalar(e);
  return e;
}

}  // namespace quennic
