/*
 * Converts a declared placeholder into its schema type, passing each given dimension through the
 * dimension check, and reads array details back from the resulting variant.
 */
#include "interpreter/schema/placeholder_type.hpp"

#include "interpreter/schema/shape.hpp"

namespace quennic::schema {

DimExpr DimExpr::try_from(Expression e) {
  check_dim_expr(e);
  return DimExpr(std::move(e));
}

PlaceholderType PlaceholderType::try_from(PyPlaceholder p) {
  const PyDataType element = p.dtype.value_or(PyDataType::FLOAT);
  // Returns before the shape and the jagged flag are read, so neither affects a scalar.
  if (p.ndim == 0) return {Scalar{element}};
  ArraySpec spec{element, p.ndim, std::nullopt};
  if (p.shape) {
    Shape shape;
    shape.reserve(p.shape->size());
    for (std::optional<Expression>& len : *p.shape) {
      if (len) {
        shape.emplace_back(DimExpr::try_from(std::move(*len)));
      } else {
        shape.emplace_back(std::nullopt);
      }
    }
    spec.shape = std::move(shape);
  }
  if (p.jagged) return {JaggedArray{std::move(spec)}};
  return {Array{std::move(spec)}};
}

const ArraySpec* PlaceholderType::array_spec() const {
  if (auto* a = std::get_if<Array>(&type)) return &a->spec;
  if (auto* j = std::get_if<JaggedArray>(&type)) return &j->spec;
  return nullptr;
}

PyDataType PlaceholderType::element() const {
  if (const ArraySpec* spec = array_spec()) return spec->element;
  // A null spec leaves Scalar as the one remaining alternative, so std::get finds it.
  return std::get<Scalar>(type).dtype;
}

}  // namespace quennic::schema
