/*
 * Computes the polynomial degree of an expression by recursion over its tree and answers the
 * yes-or-no questions about it. A visit leaves the degree of the node just visited in `degree` and
 * folds it into `max_degree`, while `dynamic` stays set once it is set. The predicates each start
 * a new walk through `check_degree`, and those that ask for a certain degree answer false when the
 * result is dynamic.
 */
#include "queries/check_degree/check_degree.hpp"

#include <cmath>

#include "util/stack_guard.hpp"

namespace quennic {

namespace {

constexpr double kNegInf = -std::numeric_limits<double>::infinity();

// The larger of two degrees; a NaN loses to any number.
double larger(double a, double b) {
  return std::fmax(a, b);
}

}  // namespace

void ExprDegreeChecker::visit_expression(const Expression& e) {
  check_stack();
  // A term of a sum, product, min or max is checked by a checker of its own,
  // whose findings are merged into this one.
  auto term_degree = [&](const Expression& term) {
    ExprDegreeChecker inner;
    inner.visit_expression(term);
    dynamic = dynamic || inner.dynamic;
    max_degree = larger(max_degree, inner.max_degree);
    return inner.degree;
  };
  switch (e.kind()) {
    case ExprKind::NumberLit:
    case ExprKind::Placeholder:
    case ExprKind::Element:
    case ExprKind::ArrayLength:
    case ExprKind::UnaryOp:
      degree = 0.0;
      break;
    case ExprKind::DecisionVar:
      degree = 1.0;
      break;
    case ExprKind::Subscript:
      degree = e.get<PySubscript>().is_decision_var() ? 1.0 : 0.0;
      break;
    case ExprKind::BinaryOp: {
      const BinaryOp& b = e.get<BinaryOp>();
      if (b.kind == BinaryOpKind::Pow) {
        // Visiting the base leaves its degree in `degree` for the exponent to scale: `(x + y) **
        // 2` gives 1 * 2 = 2. A non-literal exponent marks even a constant base dynamic.
        visit_expression(b.left);
        if (const NumericValue* v = literal_value(b.right)) {
          degree *= to_double(*v);
        } else {
          dynamic = true;
        }
      } else {
        visit_expression(b.left);
        visit_expression(b.right);
      }
      break;
    }
    case ExprKind::CommutativeOp: {
      const CommutativeOp& c = e.get<CommutativeOp>();
      if (c.kind == CommutativeOpKind::Mul) {
        // Degrees add up over the factors, so `x * x * y` gives 1 + 1 + 1 = 3. Starting at -0.0
        // alters no sum, not even one of negative zeros.
        double total = -0.0;
        for (const Expression& t : c.terms) total += term_degree(t);
        degree = total;
      } else {
        double top = kNegInf;
        for (const Expression& t : c.terms) top = larger(top, term_degree(t));
        degree = top;
      }
      break;
    }
    case ExprKind::ReductionOp: {
      const ReductionOp& r = e.get<ReductionOp>();
      visit_expression(r.operand);
      if (r.kind == ReductionOpKind::Prod) {
        const auto* range = std::get_if<PyRange>(&r.index.belong_to);
        const NumericValue* start = range ? literal_value(range->start) : nullptr;
        const NumericValue* end = range ? literal_value(range->end) : nullptr;
        if (start && end) {
          // The operand counts once per index value: over the literal range 0 to 3, `x[i]` gives 1
          // * (3 - 0) = 3.
          degree *= to_double(*end) - to_double(*start);
        } else {
          dynamic = true;
        }
      }
      break;
    }
  }
  max_degree = larger(max_degree, degree);
}

DegreeFacts check_degree(const Expression& e) {
  ExprDegreeChecker checker;
  checker.visit_expression(e);
  return {checker.max_degree, checker.dynamic};
}

bool is_linear(const Expression& e) {
  DegreeFacts f = check_degree(e);
  // The comparison is exact: a constant has `max_degree` 0 and is not linear, and `x * x + x` has
  // 2 and is not linear either.
  return !f.dynamic && f.max_degree == 1.0;
}
bool is_quadratic(const Expression& e) {
  DegreeFacts f = check_degree(e);
  return !f.dynamic && f.max_degree == 2.0;
}
bool is_higher_order(const Expression& e) {
  DegreeFacts f = check_degree(e);
  return !f.dynamic && f.max_degree > 2.0;
}
bool is_dynamic_degree(const Expression& e) {
  return check_degree(e).dynamic;
}

}  // namespace quennic
