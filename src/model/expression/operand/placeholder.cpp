/*
 * Builds placeholders and derives subscripts and axis lengths from them. PyPlaceholder::make
 * settles the dimension count and the declared shape together, so that a shape, when present, has
 * one entry per dimension. The indexing and length methods work on copies and leave the
 * placeholder unchanged.
 */
#include "model/expression/operand/placeholder.hpp"

#include "error/error.hpp"
#include "model/expression/expression.hpp"

namespace quennic {

PyPlaceholder PyPlaceholder::make(std::string name, std::optional<std::uint64_t> ndim,
                                  std::optional<std::vector<std::optional<Expression>>> shape,
                                  std::optional<PyDataType> dtype, bool jagged, OptText description,
                                  OptText latex) {
  PyPlaceholder p;
  p.name = std::move(name);
  // When both are given they must agree: ndim 2 with a shape of three entries raises ValueError.
  if (ndim && shape) {
    if (shape->size() != *ndim) {
      raise(ErrorKind::ValueError,
            "The length of the shape must be equal to the number of dimensions: expected " +
                std::to_string(*ndim) + ", but got " + std::to_string(shape->size()) + ".");
    }
    p.ndim = *ndim;
    p.shape = std::move(shape);
  } else if (ndim) {
    // The shape stays absent here, which means that no axis has a declared length.
    p.ndim = *ndim;
  } else if (shape) {
    // The size must be read before the shape is moved away; three entries give ndim 3.
    p.ndim = shape->size();
    p.shape = std::move(shape);
  } else {
    // With neither given the result is a scalar whose shape is present but empty, unlike the
    // absent shape of the ndim-only case.
    p.ndim = 0;
    p.shape.emplace();
  }
  p.dtype = dtype;
  p.jagged = jagged;
  p.description = std::move(description);
  p.custom_latex = std::move(latex);
  return p;
}

PySubscript PyPlaceholder::try_index(std::vector<Expression> subscripts) const {
  SubscriptList list = SubscriptList::try_from(std::move(subscripts));
  return PySubscript::try_new(subscripted_variable(*this), std::move(list));
}

PySubscript PyPlaceholder::try_index(PyElement element) const {
  SubscriptList list = SubscriptList::try_from(std::move(element));
  return PySubscript::try_new(subscripted_variable(*this), std::move(list));
}

PyArrayLength PyPlaceholder::length_at(std::uint64_t axis) const {
  return PyArrayLength::try_new(array_from(*this), axis, std::nullopt, std::nullopt);
}

void check_dim_expr(const Expression& e) {
  // Tested first, so an array of decision variables gets this message and not the one about
  // scalars.
  if (e.has_decision_var()) modeling_error("DecisionVar is not allowed in dimension");
  if (operand_ndim(e) != 0) modeling_error("Only scalar value is allowed in dimension");
}

Expression expr_from(PyPlaceholder p) {
  Expression e(std::move(p));
  ensure_scalar(e);
  return e;
}

}  // namespace quennic
