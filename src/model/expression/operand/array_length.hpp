/*
 * Defines the record for the length of an array along one axis, together with the closed set of
 * operands that can serve as the array. An operand passes through array_from into an Array, and
 * PyArrayLength::try_new joins it with a checked axis.
 */
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "model/expression/fields.hpp"
#include "model/expression/handles.hpp"
#include "model/expression/operand/element.hpp"
#include "model/expression/operand/placeholder.hpp"
#include "model/expression/operand/subscript.hpp"

namespace quennic {

using Array = std::variant<PyPlaceholder, PyElement, PySubscript>;

std::uint64_t array_ndim(const Array& a);
std::string display(const Array& a);
// The scalar and decision-variable checks of `len_at`.
Array array_from(PyPlaceholder p);
Array array_from(PyElement e);
Array array_from(PySubscript s);

struct PyArrayLength {
  Array array;
  // Counted from 0 and below array_ndim(array) when the record comes from try_new; filling the
  // aggregate directly skips that check.
  std::uint64_t axis = 0;
  OptText description;
  OptText custom_latex;

  // "axis {} is out of bounds for the axis of the array {}"
  static PyArrayLength try_new(Array array, std::uint64_t axis, OptText latex, OptText description);
};

constexpr auto record_fields(const PyArrayLength*) {
  // Two lengths that differ only in description or LaTeX compare equal and feed the same hash.
  return fields("PyArrayLength", field<&PyArrayLength::array, kCompared | kFed>("array"),
                field<&PyArrayLength::axis, kCompared | kFed>("axis"),
                field<&PyArrayLength::description>("description"),
                field<&PyArrayLength::custom_latex>("custom_latex"));
}

}  // namespace quennic
