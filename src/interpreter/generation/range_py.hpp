// Range parameters from and to Python, and the submodule `range` with its
// submodules `value` and `size`.
#pragma once

#include <string>

#include "frame/frame.hpp"
#include "interpreter/generation/range.hpp"

namespace quennic {

// Every accepted form (a number, a Python range, a pair, None, a pair of
// bound dicts, the dict form), checked with `check_range`. A size range
// that is no form raises TypeError, a dict that does not read as one
// RuntimeError; a value range raises TypeError for both.
PySizeRange size_range_from_python(PyObject* obj);
PyValueRange value_range_from_python(PyObject* obj);

// The representation of an object's type, "<class 'float'>".
std::string python_type_repr(PyObject* obj);

// The dict form {"start": bound, "end": bound}.
PyObject* size_range_to_python(const PySizeRange& r);
PyObject* value_range_to_python(const PyValueRange& r);

// The submodule `range`: eight functions, then the submodules `value` and
// `size` with eight functions each.
nb::object build_range_module();

}  // namespace quennic
