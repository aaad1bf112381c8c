// The Python classes SolvingTime, SystemTime and MeasuringTime of the top
// module.
#pragma once

#include "frame/record_class.hpp"
#include "sample_set/legacy/time_records.hpp"

namespace quennic {
template <>
inline constexpr ClassId record_class<legacy::SolvingTime> = ClassId::LegacySolvingTime;
template <>
inline constexpr ClassId record_class<legacy::SystemTime> = ClassId::LegacySystemTime;
template <>
inline constexpr ClassId record_class<legacy::MeasuringTime> = ClassId::LegacyMeasuringTime;
}  // namespace quennic

namespace quennic::legacy {

void init_solving_time();
void init_system_time();
void init_measuring_time();

// The dict form: the figures as floats or None, the sub-records as dicts.
PyObject* measuring_time_to_dict(const MeasuringTime& value);
// Reads the dict form: missing keys and None figures are absent; "solve"
// and "system" must hold dicts (ValueError); figures go through float().
MeasuringTime measuring_time_from_dict(PyObject* dict);

}  // namespace quennic::legacy
