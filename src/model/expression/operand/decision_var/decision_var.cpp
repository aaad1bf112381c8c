/*
 * Builds decision-variable records and checks the operations that use them. Bounds are first
 * turned into one of three forms, where arrays must come from a placeholder, and try_new then
 * compares their dimensions with the variable's before with_bounds fills the record. Division and
 * subscripting start from a finished record and wrap it in an expression or a subscript, raising
 * an error when the combination is not allowed.
 */
#include "model/expression/operand/decision_var/decision_var.hpp"

#include "error/error.hpp"
#include "model/expression/expression.hpp"
#include "model/print/printer.hpp"
#include "util/text.hpp"

namespace quennic {

std::string_view kind_text(DecisionVarKind k) {
  // Indexed by the enum's numeric value, so the order must follow DecisionVarKind: SemiInteger is
  // 3 and picks the fourth name.
  static constexpr std::string_view names[] = {"Binary", "Integer", "Continuous", "SemiInteger",
                                               "SemiContinuous"};
  return names[static_cast<int>(k)];
}

DecisionVarKind parse_decision_var_kind(std::string_view text) {
  // The limit 5 is the number of kinds. A new kind needs it raised together with the name table,
  // or its name would be refused here.
  for (int k = 0; k < 5; ++k) {
    if (text == kind_text(static_cast<DecisionVarKind>(k))) return static_cast<DecisionVarKind>(k);
  }
  raise(ErrorKind::ValueError,
        "Unknown decision variable kind; expected `Binary', `Integer', `Continuous', "
        "`SemiInteger', or `SemiContinuous', but got: " +
            quoted(text));
}

DecisionVar DecisionVar::binary(std::string name, std::vector<Expression> shape) {
  // Both bounds are scalar literals, which fit a variable of any shape, so no dimension check is
  // needed.
  return with_bounds(DecisionVarKind::Binary, std::move(name), std::move(shape),
                     literal(std::int64_t{0}), literal(std::int64_t{1}));
}

DecisionVar DecisionVar::with_bounds(DecisionVarKind kind, std::string name,
                                     std::vector<Expression> shape, DecisionVarBound lower,
                                     DecisionVarBound upper) {
  // Positional initialization follows the member order of DecisionVar; the two trailing nullopt
  // values are description and custom_latex, which callers set afterwards.
  DecisionVar d{std::move(name),  std::move(shape), kind,        std::move(lower),
                std::move(upper), std::nullopt,     std::nullopt};
  return d;
}

namespace {

// The noun of the bound-dimension messages, by kind.
std::string_view kind_noun(DecisionVarKind k) {
  // Same order as DecisionVarKind, with the article included because it differs between kinds.
  static constexpr std::string_view nouns[] = {"a binary", "an integer", "a continuous",
                                               "a semi-integer", "a semi-continuous"};
  return nouns[static_cast<int>(k)];
}

void check_bound_ndim(const DecisionVarBound& bound, const char* which, DecisionVarKind kind,
                      std::uint64_t ndim) {
  std::uint64_t b = bound_ndim(bound);
  // A bound without dimensions fits any shape. For shape [2, 3] the variable has 2 dimensions, so
  // bounds of 0 or 2 dimensions pass and one of 1 dimension raises.
  if (b == 0 || b == ndim) return;
  modeling_error("the number of dimensions of a " + std::string(which) +
                 " bound (= " + std::to_string(b) + ") must be equal to zero or the number of " +
                 std::string(kind_noun(kind)) + " variable (= " + std::to_string(ndim) + ")");
}

}  // namespace

DecisionVar DecisionVar::try_new(DecisionVarKind kind, std::string name,
                                 std::vector<Expression> shape, DecisionVarBound lower,
                                 DecisionVarBound upper, OptText latex, OptText description) {
  // Both checks read shape.size() and so must come before shape is moved into the record. With two
  // bad bounds, the lower one is reported.
  check_bound_ndim(lower, "lower", kind, shape.size());
  check_bound_ndim(upper, "upper", kind, shape.size());
  DecisionVar d =
      with_bounds(kind, std::move(name), std::move(shape), std::move(lower), std::move(upper));
  d.custom_latex = std::move(latex);
  d.description = std::move(description);
  return d;
}

Expression DecisionVar::try_div(Expression divisor) const {
  // Wrapping the variable runs the scalar check, so an array variable is refused before the
  // divisor is looked at.
  Expression self = expr_from(*this);
  if (divisor.has_decision_var()) {
    modeling_error("Cannot divide a " + std::string(kind_text(kind)) + "Var named \"" + name +
                   "\" by a decision variable or an expression containing a decision variable "
                   "(right = " +
                   to_text(divisor) + ").");
  }
  return quennic::try_div(std::move(self), std::move(divisor));
}

void DecisionVar::err_rdiv(const Expression& dividend) const {
  modeling_error("Cannot use a " + std::string(kind_text(kind)) + "Var named \"" + name +
                 "\" as a divisor (dividend = " + to_text(dividend) + ").");
}

PySubscript DecisionVar::try_index(PyElement index) const {
  // The index is read before the variable is examined, so a bad index is reported first.
  SubscriptList list = SubscriptList::try_from(std::move(index));
  return PySubscript::try_new(subscripted_variable(*this), std::move(list));
}

PySubscript DecisionVar::try_index(std::vector<Expression> subscripts) const {
  SubscriptList list = SubscriptList::try_from(std::move(subscripts));
  return PySubscript::try_new(subscripted_variable(*this), std::move(list));
}

std::uint64_t bound_ndim(const DecisionVarBound& b) {
  return std::visit(NdimOf{}, b);
}

DecisionVarBound bound_from_placeholder(PyPlaceholder p) {
  // A scalar placeholder is refused because scalars belong in the Expression form of a bound; this
  // form is for arrays.
  if (p.ndim == 0) modeling_error("the placeholder is a scalar");
  return p;
}

DecisionVarBound bound_from_subscript(PySubscript s) {
  if (s.ndim == 0) modeling_error("the subscripted variable is a scalar");
  if (!std::holds_alternative<PyPlaceholder>(s.variable)) {
    modeling_error(
        "only a subscripted placeholder can be used as the bound of a decision variable");
  }
  // PySubscript is only forward-declared where the bound type is defined, so the variant holds it
  // in a Box.
  return Box<PySubscript>(std::move(s));
}

Expression expr_from(DecisionVar d) {
  Expression e(std::move(d));
  ensure_scalar(e);
  return e;
}

Expression expr_from(Box<DecisionVar> d) {
  Expression e(std::move(d));
  ensure_scalar(e);
  return e;
}

}  // namespace quennic
