#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "model/expression/handles.hpp"
#include "model/expression/operand/placeholder.hpp"
#include "model/expression/operand/subscript.hpp"

namespace quennic {

// The half-open interval [start, end).
struct PyRange {
  Expression start;
  Expression end;

  // Checks literal bounds and decision variables.
  static PyRange try_new(Expression start, Expression end);
  // [0, p) for a scalar placeholder.
  static PyRange zero_to(PyPlaceholder p);
};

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
};

// "[start..end)"
std::string display(const PyRange& r);

}  // namespace quennic
