/*
 * Turns bounds and operand records into the set an element ranges over, and builds the element
 * from that set. Scalar records become the end of a range from zero and pass through
 * PyRange::try_new, so they meet the same bound checks as explicit ranges, while array records
 * become the set unchanged. PyElement::try_new then takes the element's dimension from the
 * finished set.
 */
#include "model/expression/operand/element.hpp"

#include "error/error.hpp"
#include "model/expression/expression.hpp"
#include "model/print/printer.hpp"

namespace quennic {

PyRange PyRange::try_new(Expression start, Expression end) {
  const NumericValue* s = literal_value(start);
  const NumericValue* e = literal_value(end);
  // Bounds are compared only when both are literals; a symbolic bound has no value yet, so its
  // order stays unchecked here. The pair (5, 3) is reported as larger and (3, 3) as equal, so an
  // empty range is refused too.
  if (s && e) {
    bool greater, equal;
    // Two integers are compared as integers because a double cannot tell 9007199254740992 from
    // 9007199254740993.
    if (is_integer(*s) && is_integer(*e)) {
      greater = std::get<0>(*s) > std::get<0>(*e);
      equal = std::get<0>(*s) == std::get<0>(*e);
    } else {
      greater = to_double(*s) > to_double(*e);
      equal = to_double(*s) == to_double(*e);
    }
    if (greater || equal) {
      std::string msg = "`Range.start` (= ";
      msg += number_text(*s);
      msg += greater ? ") is larger than `Range.end` (= " : ") is equal to `Range.end` (= ";
      msg += number_text(*e);
      msg += ")";
      raise(ErrorKind::ValueError, std::move(msg));
    }
  }
  if (start.has_decision_var()) modeling_error("the lower bound contains a decision variable");
  if (end.has_decision_var()) modeling_error("the upper bound contains a decision variable");
  return PyRange{std::move(start), std::move(end)};
}

PyRange PyRange::zero_to(PyPlaceholder p) {
  return try_new(literal(std::int64_t{0}), expr_from(std::move(p)));
}

std::uint64_t set_ndim(const Set& s) {
  return std::visit(NdimOf{}, s);
}

Set set_from(PyPlaceholder p) {
  if (p.ndim >= 1) return p;
  return PyRange::try_new(literal(std::int64_t{0}), expr_from(std::move(p)));
}

Set set_from(PyElement e) {
  if (e.ndim >= 1) return Box<PyElement>(std::move(e));
  return PyRange::try_new(literal(std::int64_t{0}), expr_from(std::move(e)));
}

Set set_from(PySubscript s) {
  if (s.ndim >= 1) return s;
  return PyRange::try_new(literal(std::int64_t{0}), expr_from(std::move(s)));
}

PyElement PyElement::try_new(std::string name, Set belong_to, OptText description, OptText latex) {
  // Read before belong_to is moved below. The subtraction is unsigned, so the set needs at least
  // one dimension.
  std::uint64_t ndim = set_ndim(belong_to) - 1;
  return PyElement{std::move(name), ndim, std::move(belong_to), std::move(description),
                   std::move(latex)};
}

PyArrayLength PyElement::length_at(std::uint64_t axis) const {
  return PyArrayLength::try_new(array_from(*this), axis, std::nullopt, std::nullopt);
}

Expression expr_from(PyElement e) {
  Expression x(std::move(e));
  ensure_scalar(x);
  return x;
}

std::string display(const PyRange& r) {
  std::string out = "[";
  out += to_text(r.start);
  out += "..";
  out += to_text(r.end);
  out += ")";
  return out;
}

}  // namespace quennic
