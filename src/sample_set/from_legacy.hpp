// The current form of a legacy sample set: one sample per evaluated sample,
// each with its own sparse values and evaluation.
#pragma once

#include "sample_set/legacy/sample_set.hpp"
#include "sample_set/sample_set.hpp"

namespace quennic {

// Sample i of the new set is entry i of every per-sample column of `old`
// (variables as CONTINUOUS values, a fresh run id each); the set gets a
// fresh id, `set_info`, default timing and no run information. The number of
// samples is the length of the objective column; a variable without entries
// is left out of every sample. ValueError for a set that holds more samples
// than objective values (in any per-sample column: counts, solutions, energy,
// violations, penalties, constraint values), for a variable with entries for
// some samples only, for columns too short for a sample and for constraint
// values beyond the forall rows;
// OverflowError for counts, indices and shape sizes of 2^63 or more.
PySampleSet from_legacy(const legacy::SampleSet& old, InfoMap set_info);

}  // namespace quennic
