#include "model/expression/operand/decision_var/decision_var.hpp"

#include "error/error.hpp"
#include "model/expression/expression.hpp"
#include "util/text.hpp"

namespace quennic {

std::string_view kind_text(DecisionVarKind k) {
  static constexpr std::string_view names[] = {"Binary", "Integer", "Continuous", "SemiInteger",
                                               "SemiContinuous"};
  return names[static_cast<int>(k)];
}

DecisionVarKind parse_decision_var_kind(std::string_view text) {
  for (int k = 0; k < 5; ++k) {
    if (text == kind_text(static_cast<DecisionVarKind>(k))) return static_cast<DecisionVarKind>(k);
  }
  raise(ErrorKind::ValueError,
        "Unknown decision variable kind; expected `Binary', `Integer', `Continuous', "
        "`SemiInteger', or `SemiContinuous', but got: " +
            quoted(text));
}

DecisionVar DecisionVar::binary(std::string name, std::vector<Expression> shape) {
  return with_bounds(DecisionVarKind::Binary, std::move(name), std::move(shape),
                     literal(std::int64_t{0}), literal(std::int64_t{1}));
}

DecisionVar DecisionVar::with_bounds(DecisionVarKind kind, std::string name,
                                     std::vector<Expression> shape, DecisionVarBound lower,
                                     DecisionVarBound upper) {
  DecisionVar d{std::move(name),  std::move(shape), kind,        std::move(lower),
                std::move(upper), std::nullopt,     std::nullopt};
  return d;
}

std::uint64_t bound_ndim(const DecisionVarBound& b) {
  switch (b.index()) {
    case 0:
      return 0;
    case 1:
      return std::get<1>(b).ndim;
    default:
      return std::get<2>(b)->ndim;
  }
}

DecisionVarBound bound_from_placeholder(PyPlaceholder p) {
  if (p.ndim == 0) modeling_error("the placeholder is a scalar");
  return p;
}

DecisionVarBound bound_from_subscript(PySubscript s) {
  if (s.ndim == 0) modeling_error("the subscripted variable is a scalar");
  if (s.variable.index() != 0) {
    modeling_error(
        "only a subscripted placeholder can be used as the bound of a decision variable");
  }
  return Box<PySubscript>(std::move(s));
}

Expression expr_from(DecisionVar d) {
  Expression e(std::move(d));
  ensure_scalar(e);
  return e;
}

}  // namespace quennic
