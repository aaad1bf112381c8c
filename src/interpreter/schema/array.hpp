// The array part of a placeholder's schema type.
#pragma once

#include <cstdint>
#include <optional>

#include "interpreter/schema/shape.hpp"
#include "model/expression/operand/data_type.hpp"

namespace quennic::schema {

struct ArraySpec {
  PyDataType element = PyDataType::FLOAT;
  std::uint64_t dim = 0;
  // Absent when the placeholder declares no shape.
  std::optional<Shape> shape;
};

}  // namespace quennic::schema
