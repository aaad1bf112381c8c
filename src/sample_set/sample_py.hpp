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

// The value of one variable in dense form: a float64 NumPy array, or a list
// that NumPy turns into one.
struct ArrayUnion {
  std::optional<ArrayData<double>> array;
  nb::object list;

  // The list through `numpy.array(list)`, whose result must be a float64
  // array (TypeError otherwise; an error of NumPy passes).
  ArrayData<double> into_ndarray() &&;
};
// TypeError "failed to extract enum ArrayUnion ('NdArray | List') ..." for
// an object of neither form.
ArrayUnion array_union_from_python(PyObject* obj);

using DenseArrays = std::map<std::string, ArrayUnion>;
using VarTypes = std::map<std::string, PyVarType>;

// A dict of str to dense arrays (TypeError "'int' object cannot be
// converted to 'PyDict'", ...); as the argument `name`.
DenseArrays dense_arrays_from_python(PyObject* obj);
DenseArrays dense_arrays_argument(const char* name, PyObject* obj);
// A sample of the non-zero values of each array (kind from `var_types`,
// CONTINUOUS when not named there), count 1 and the default evaluation; the
// first array that cannot be made dense raises its error.
PySample sample_from_dense(DenseArrays& arrays, std::string run_id, const VarTypes* var_types,
                           InfoMap run_info);

// An id argument: a str, or a fresh UUID when absent or None.
std::string id_argument(const char* name, PyObject* obj);
// An info-map argument: a dict of str to info values, empty when absent or
// None.
InfoMap info_argument(const char* name, PyObject* obj);
// `a != b` as the negation of Python's `a == b` (no identity shortcut, so a
// record holding NaN is unequal to itself both ways).
PyObject* not_equal(PyObject* self, PyObject* other);

// The argument `num_occurrences`: an int in 0 .. 2^63 - 1.
std::uint64_t occurrences_argument(PyObject* obj);
// The one optional argument `epsilon` of a method (1e-8 when not given);
// `format` is "|O:<method name>".
double epsilon_argument(PyObject* args, PyObject* kwargs, const char* format);
// The one argument `dict` of `from_dict`: a dict (borrowed).
PyObject* dict_argument(PyObject* args, PyObject* kwargs);

const PySample& sample_from_python(PyObject* obj);
PyObject* sample_to_python(PySample s);
// A new SampleIter handing out the samples in order.
PyObject* sample_iter(std::vector<PySample> samples);

}  // namespace quennic
