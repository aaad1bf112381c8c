// The dict forms of samples and sample sets, with the time, evaluation and
// variable-value records nested in them: written as new dicts with the
// fields in field order, read back by the rules of dict_reader_py.hpp.
#pragma once

#include "frame/frame.hpp"
#include "sample_set/sample_set.hpp"

namespace quennic {

PyObject* sample_to_dict(const PySample& sample);
PyObject* sample_set_to_dict(const PySampleSet& set);

PySample sample_from_dict(PyObject* obj);
PySampleSet sample_set_from_dict(PyObject* obj);

}  // namespace quennic
