// The classes of the submodule `experimental`: their creation, the records
// their objects hold, and what several of them share.
#pragma once

#include "frame/record_class.hpp"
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

template <>
inline constexpr ClassId record_class<PyViolation> = ClassId::Violation;
template <>
inline constexpr ClassId record_class<PyEvaluation> = ClassId::EvaluationResult;
template <>
inline constexpr ClassId record_class<PyVarValue> = ClassId::SparseVarValues;
template <>
inline constexpr ClassId record_class<PySolvingTime> = ClassId::SolvingTime;
template <>
inline constexpr ClassId record_class<PySystemTime> = ClassId::SystemTime;
template <>
inline constexpr ClassId record_class<PyMeasuringTime> = ClassId::MeasuringTime;
template <>
inline constexpr ClassId record_class<PySample> = ClassId::Sample;
template <>
inline constexpr ClassId record_class<PySampleSet> = ClassId::SampleSet;

PyObject* var_type_to_python(PyVarType t);
// TypeError "'int' object cannot be converted to 'VarType'".
PyVarType var_type_from_python(PyObject* obj);
// The values made dense: a new NumPy float64 array (IndexError for a key
// that does not fit the shape).
PyObject* var_value_to_dense(const VarValueView& v);

// The text forms shared by str() and repr(): `append_text(out, record, ...)`.
template <class T, class... Args>
std::string text_of(const T& record, Args... args) {
  std::string out;
  append_text(out, record, args...);
  return out;
}

}  // namespace quennic
