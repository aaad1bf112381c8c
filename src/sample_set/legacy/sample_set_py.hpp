// The Python class SampleSet of the top module and the module function
// `concatenate`.
#pragma once

#include "frame/record_class.hpp"
#include "sample_set/legacy/sample_set.hpp"

namespace quennic {
template <>
inline constexpr ClassId record_class<legacy::SampleSet> = ClassId::LegacySampleSet;
}  // namespace quennic

namespace quennic::legacy {

void init_sample_set();
extern PyMethodDef concatenate_def;

}  // namespace quennic::legacy
