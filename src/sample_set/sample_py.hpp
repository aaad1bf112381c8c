// What the classes Sample and SampleSet share: building samples from dense
// arrays, the arguments both take, and sample iteration.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frame/frame.hpp"
#include "frame/numpy.hpp"
#include "sample_set/sample.hpp"

namespace quennic {

using VarTypes = std::map<std::string, PyVarType>;

// Checks that `obj` is a dict of str to dense arrays, each a float64 NumPy
// array or a list (which NumPy turns into one when the sample is built),
// without reading the arrays: TypeError "'int' object cannot be converted to
// 'PyDict'", "... to 'PyString'" for a key, or the failed union "failed to
// extract enum ArrayUnion ('NdArray | List') ..." for a value, which names
// the variable.
void check_dense_arrays(PyObject* obj);
void check_dense_arrays_argument(const char* name, PyObject* obj);
// The variables of such a dict: the non-zero values of each array, its kind
// from `var_types` (CONTINUOUS when not named there), in the layout of `like`
// when they have the same names, shapes and kinds. The first array that
// cannot be made dense raises its error.
VarValueMap dense_var_values(PyObject* dict, const VarTypes* var_types,
                             std::shared_ptr<const VarLayout> like);

// `a != b` as the negation of Python's `a == b` (no identity shortcut, so a
// record holding NaN is unequal to itself both ways).
PyObject* not_equal(PyObject* self, PyObject* other);

// Converters of record fields (frame/record_class.hpp).
// An id: a str, or a fresh UUID when absent or None.
struct IdConv {
  static PyObject* to_python(const std::string& id) { return to_str(id); }
  static std::string from_python(PyObject* obj);
};
// `num_occurrences`: an int in 0 .. 2^63 - 1.
struct OccurrencesConv {
  static PyObject* to_python(std::uint64_t n) { return PyLong_FromUnsignedLongLong(n); }
  static std::uint64_t from_python(PyObject* obj);
};

// The one optional argument `epsilon` of a method (1e-8 when not given);
// `format` is "|O:<method name>".
double epsilon_argument(PyObject* args, PyObject* kwargs, const char* format);
// The type name in the refusal of a `from_dict` argument that is no dict.
inline constexpr char kPyDict[] = "PyDict";

// A new SampleIter handing out the samples of the SampleSet object `set` in
// order (the set never changes, so it is read as the iteration goes).
PyObject* sample_iter(PyObject* set);

}  // namespace quennic
