// The Python classes SolvingTime, SystemTime and MeasuringTime of the top
// module.
#pragma once

#include "frame/frame.hpp"
#include "sample_set/legacy/time_records.hpp"

namespace quennic::legacy {

void init_solving_time();
void init_system_time();
void init_measuring_time();

// A new MeasuringTime object holding `value`.
PyObject* measuring_time_to_python(MeasuringTime value);
// The dict form: the figures as floats or None, the sub-records as dicts.
PyObject* measuring_time_to_dict(const MeasuringTime& value);
// Reads the dict form: missing keys and None figures are absent; "solve"
// and "system" must hold dicts (ValueError); figures go through float().
MeasuringTime measuring_time_from_dict(PyObject* dict);

}  // namespace quennic::legacy
