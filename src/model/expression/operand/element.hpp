#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "model/expression/fields.hpp"
#include "model/expression/handles.hpp"
#include "model/expression/operand/placeholder.hpp"
#include "model/expression/operand/subscript.hpp"

namespace quennic {

struct PyArrayLength;

// The half-open interval [start, end).
struct PyRange {
  Expression start;
  Expression end;

  // Checks literal bounds and decision variables.
  static PyRange try_new(Expression start, Expression end);
  // [0, p) for a scalar placeholder.
  static PyRange zero_to(PyPlaceholder p);
};

constexpr auto record_fields(const PyRange*) {
  return fields("PyRange", field<&PyRange::start, kCompared | kFed>("start"),
                field<&PyRange::end, kCompared | kFed>("end"));
}

// What an element ranges over.
using Set = std::variant<PyRange, PyPlaceholder, Box<PyElement>, PySubscript>;

std::uint64_t set_ndim(const Set& s);
// A scalar record gives the range [0, record); an array record its own variant.
Set set_from(PyPlaceholder p);
Set set_from(PyElement e);
Set set_from(PySubscript s);

struct PyElement {
  std::string name;
  std::uint64_t ndim = 0;
  Set belong_to;
  OptText description;
  OptText custom_latex;

  static PyElement try_new(std::string name, Set belong_to, OptText description, OptText latex);
  // The length of a copy of this element along `axis`.
  PyArrayLength length_at(std::uint64_t axis) const;
};

constexpr auto record_fields(const PyElement*) {
  return fields("PyElement", field<&PyElement::name, kCompared | kFed>("name"),
                field<&PyElement::ndim, kCompared | kFed>("ndim"),
                field<&PyElement::belong_to, kCompared | kFed>("belong_to"),
                field<&PyElement::description>("description"),
                field<&PyElement::custom_latex>("custom_latex"));
}

// "[start..end)"
std::string display(const PyRange& r);

}  // namespace quennic
