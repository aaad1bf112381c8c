// The declared shape of a placeholder in a problem's data schema.
#pragma once

#include <optional>
#include <vector>

#include "model/expression/expression.hpp"

namespace quennic::schema {

// The length of one dimension: an expression free of decision variables
// that is not itself an operand with dimensions.
class DimExpr {
 public:
  // ModelingError "DecisionVar is not allowed in dimension" or "Only scalar
  // value is allowed in dimension".
  static DimExpr try_from(Expression e);

  const Expression& expr() const { return expr_; }

 private:
  explicit DimExpr(Expression e) : expr_(std::move(e)) {}
  Expression expr_;
};

// A dimension's length, or nothing when the declaration leaves it open.
using ShapeDim = std::optional<DimExpr>;
using Shape = std::vector<ShapeDim>;

}  // namespace quennic::schema
