// The Python class SampleSet of the top module and the module function
// `concatenate`.
#pragma once

#include "frame/frame.hpp"
#include "sample_set/legacy/sample_set.hpp"

namespace quennic::legacy {

void init_sample_set();
extern PyMethodDef concatenate_def;

// Whether `obj` is a legacy SampleSet, and its set (valid while `obj` is).
bool is_sample_set(PyObject* obj);
const SampleSet& sample_set_of(PyObject* obj);
// A new SampleSet object holding `value`.
PyObject* sample_set_to_python(SampleSet value);

}  // namespace quennic::legacy
