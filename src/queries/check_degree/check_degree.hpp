// The polynomial degree of an expression in its decision variables, read
// from the tree alone.
#pragma once

#include <limits>

#include "model/expression/expression.hpp"
#include "model/visitor.hpp"

namespace quennic {

// Degrees are floats: a float exponent or range length gives a fractional
// degree. Where the degree depends on instance data (a product over an
// index set that is not a literal range, a power with a non-literal
// exponent) the checker marks the expression dynamic.
class ExprDegreeChecker : public Visitor<ExprDegreeChecker> {
 public:
  void visit_expression(const Expression& e);

  double degree = 0.0;
  double max_degree = -std::numeric_limits<double>::infinity();
  bool dynamic = false;
};

struct DegreeFacts {
  double max_degree;
  bool dynamic;
};
DegreeFacts check_degree(const Expression& e);

bool is_linear(const Expression& e);
bool is_quadratic(const Expression& e);
bool is_higher_order(const Expression& e);
bool is_dynamic_degree(const Expression& e);

}  // namespace quennic
