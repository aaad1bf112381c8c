// The type of one placeholder in a problem's data schema.
#pragma once

#include <variant>

#include "interpreter/schema/array.hpp"
#include "model/expression/operand/placeholder.hpp"

namespace quennic::schema {

struct PlaceholderType {
  struct Array {
    ArraySpec spec;
  };
  struct JaggedArray {
    ArraySpec spec;
  };
  struct Scalar {
    PyDataType dtype = PyDataType::FLOAT;
  };
  std::variant<Array, JaggedArray, Scalar> type;

  // A scalar, a dense or a jagged array; a missing data type counts as
  // FLOAT. The first declared dimension that DimExpr refuses is the error.
  static PlaceholderType try_from(PyPlaceholder p);

  // The array spec of an Array or JaggedArray, else null.
  const ArraySpec* array_spec() const;
  bool is_jagged() const { return std::holds_alternative<JaggedArray>(type); }
  // The data type of the scalar or of every array element.
  PyDataType element() const;
};

}  // namespace quennic::schema
