#pragma once

#include "model/expression/fields.hpp"
#include "model/expression/numeric.hpp"

namespace quennic {

struct PyNumberLit {
  NumericValue value;
};

// Integer 1 equals Float 1.0; both feed the float's bits.
constexpr auto record_fields(const PyNumberLit*) {
  return fields("PyNumberLit", field<&PyNumberLit::value, kCompared | kFed>("value"));
}

}  // namespace quennic
