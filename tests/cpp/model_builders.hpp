// Short builders of model records for the C++ tests. Operator nodes are built
// as records, term lists exactly as given, so a test controls the tree it
// prints or walks; the arithmetic is used where a test wants its result.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "model/expression/expression.hpp"

namespace quennic::build {

// Only the name and the dimension count vary here, and the other properties stay at nullopt or
// false. An ndim of 0 suits plain use in arithmetic, while a placeholder meant for at() gets the
// number of its subscripts, such as placeholder("n", 2) for n[0, 0].
inline PyPlaceholder placeholder(std::string name, std::uint64_t ndim = 0) {
  return PyPlaceholder::make(std::move(name), ndim, std::nullopt, std::nullopt, false, std::nullopt,
                             std::nullopt);
}

// A scalar placeholder as an expression.
inline Expression scalar(std::string name) {
  return Expression(placeholder(std::move(name)));
}

// The parameter type decides which kind of number reaches literal(): lit(3) passes a 64-bit
// integer, flt(2.5) a double.
inline Expression lit(std::int64_t v) {
  return literal(v);
}
inline Expression flt(double v) {
  return literal(v);
}

inline PyElement element(std::string name, Set belong_to) {
  return PyElement::try_new(std::move(name), std::move(belong_to), std::nullopt, std::nullopt);
}
// An element over [start, end).
inline PyElement element(std::string name, Expression start, Expression end) {
  // The range is turned into a Set, which selects the two-argument overload above.
  return element(std::move(name), PyRange::try_new(std::move(start), std::move(end)));
}

// The items pass through SubscriptList::try_from before PySubscript::try_new runs, so a list
// refused with an exception never reaches the second check.
inline PySubscript subscript_record(SubscriptedVariable variable, std::vector<Expression> items) {
  return PySubscript::try_new(std::move(variable), SubscriptList::try_from(std::move(items)));
}
// variable[items...] as an expression.
template <class Variable>
Expression at(Variable variable, std::vector<Expression> items) {
  // Being a template, this takes a placeholder or a decision variable alike;
  // subscripted_variable() wraps either one for the record.
  return subscript_record(subscripted_variable(std::move(variable)), std::move(items));
}

// An empty list stays a sum without terms, which the degree table relies on. The latex argument
// becomes the node's custom LaTeX.
inline Expression sum_of(Terms terms, OptText latex = std::nullopt) {
  return CommutativeOp{CommutativeOpKind::Add, std::move(terms), std::move(latex)};
}
inline Expression product_of(Terms factors) {
  return CommutativeOp{CommutativeOpKind::Mul, std::move(factors), std::nullopt};
}
inline Expression min_of(Terms terms) {
  return CommutativeOp{CommutativeOpKind::Min, std::move(terms), std::nullopt};
}
inline Expression max_of(Terms terms) {
  return CommutativeOp{CommutativeOpKind::Max, std::move(terms), std::nullopt};
}
inline Expression power(Expression base, Expression exponent) {
  return BinaryOp{BinaryOpKind::Pow, std::move(base), std::move(exponent), std::nullopt};
}
inline Expression modulo(Expression left, Expression right) {
  return BinaryOp{BinaryOpKind::Mod, std::move(left), std::move(right), std::nullopt};
}
// Unlike the brace-built nodes above, this one goes through a factory function, as reduction()
// does.
inline Expression unary(UnaryOpKind kind, Expression operand) {
  return UnaryOp::try_new(kind, std::move(operand));
}

inline ConditionalExpr compare(ComparisonOpKind kind, Expression left, Expression right) {
  return ComparisonOp{kind, std::move(left), std::move(right), std::nullopt};
}
inline ConditionalExpr logical(LogicalOpKind kind, std::vector<ConditionalExpr> terms) {
  return LogicalOp{kind, std::move(terms), std::nullopt};
}

inline Expression reduction(ReductionOpKind kind, PyElement index,
                            std::optional<ConditionalExpr> condition, Expression operand) {
  return ReductionOp::try_new(kind, std::move(index), std::move(condition), std::move(operand));
}
// The operand comes before the condition here, the reverse of reduction(), so that the condition
// can be left out.
inline Expression sum_over(PyElement index, Expression operand,
                           std::optional<ConditionalExpr> condition = std::nullopt) {
  return reduction(ReductionOpKind::Sum, std::move(index), std::move(condition),
                   std::move(operand));
}

inline DecisionVar binary_var(std::string name, std::vector<Expression> shape = {}) {
  return DecisionVar::binary(std::move(name), std::move(shape));
}
// Bounds are passed as given, so lit(0) and lit(5) work directly through conversion to
// DecisionVarBound.
inline DecisionVar bounded_var(DecisionVarKind kind, std::string name,
                               std::vector<Expression> shape, DecisionVarBound lower,
                               DecisionVarBound upper) {
  return DecisionVar::with_bounds(kind, std::move(name), std::move(shape), std::move(lower),
                                  std::move(upper));
}

// The error that `f` throws, or nothing when it returns.
inline std::optional<Error> error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    // The error is copied into the result, so it outlives the handler. Exceptions of other types
    // are not caught and reach the test framework.
    return e;
  }
  return std::nullopt;
}

}  // namespace quennic::build
