// The Python class Evaluation of the top module.
#pragma once

#include "frame/record_class.hpp"
#include "sample_set/legacy/evaluation.hpp"

namespace quennic {
template <>
inline constexpr ClassId record_class<legacy::Evaluation> = ClassId::LegacyEvaluation;
}  // namespace quennic

namespace quennic::legacy {

void init_evaluation();

// The dict of the six fields as the attributes read them.
PyObject* evaluation_to_dict(const Evaluation& e);
// Reads the six fields of a dict (missing keys give empty fields, None is
// refused); errors unprefixed. With `json_values`, None in the float lists
// reads as NaN (orjson writes NaN as null).
Evaluation evaluation_from_dict(PyObject* dict, bool json_values = false);
// The table: energy, objective, constraint_forall, constraint_values, one
// column per constraint violation, one per penalty.
PyObject* evaluation_to_pandas(const Evaluation& e);

}  // namespace quennic::legacy
