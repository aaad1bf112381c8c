// The classes of the submodule `experimental`: their creation, and their
// records to and from Python objects.
#pragma once

#include "frame/frame.hpp"
#include "sample_set/sample_set.hpp"

namespace quennic {

void init_violation();
void init_evaluation_result();
void init_var_type();
void init_sparse_var_values();
void init_solving_time();
void init_system_time();
void init_measuring_time();
void init_sample();
void init_sample_set();
extern PyMethodDef from_old_sampleset_def;

// New objects holding the records.
PyObject* violation_to_python(PyViolation v);
PyObject* evaluation_to_python(PyEvaluation e);
PyObject* var_type_to_python(PyVarType t);
PyObject* var_value_to_python(PyVarValue v);
PyObject* measuring_time_to_python(const PyMeasuringTime& t);
PyObject* sample_set_to_python(PySampleSet s);

// The records of objects of the classes: TypeError "'int' object cannot be
// converted to 'Violation'" for any other object.
const PyViolation& violation_from_python(PyObject* obj);
const PyEvaluation& evaluation_from_python(PyObject* obj);
PyVarType var_type_from_python(PyObject* obj);
const PyVarValue& var_value_from_python(PyObject* obj);
const PySolvingTime& solving_time_from_python(PyObject* obj);
const PySystemTime& system_time_from_python(PyObject* obj);
const PyMeasuringTime& measuring_time_from_python(PyObject* obj);
// The values made dense: a new NumPy float64 array (IndexError for a key
// that does not fit the shape).
PyObject* var_value_to_dense(const VarValueView& v);

// A SampleSet object or an object of a subclass (the class is final: only
// the class itself).
const PySampleSet* as_sample_set(PyObject* obj);

// The text forms shared by str() and repr(): a new str of `append(out, ...)`.
template <class T, class... Args>
PyObject* text_of(const T& record, Args... args) {
  std::string out;
  append_text(out, record, args...);
  return to_str(out);
}

}  // namespace quennic
