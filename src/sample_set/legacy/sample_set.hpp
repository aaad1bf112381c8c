// A legacy sample set: the record of solutions, the evaluation, the timing
// figures and free-form metadata of one or more solver runs. Sample i is
// position i of every per-sample column (the counts, each variable's entries,
// energy, objective, each constraint's violations, each penalty and the
// constraint values).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "sample_set/legacy/evaluation.hpp"
#include "sample_set/legacy/metadata.hpp"
#include "sample_set/legacy/record.hpp"
#include "sample_set/legacy/time_records.hpp"

namespace quennic::legacy {

struct SampleSet {
  Record record;
  Evaluation evaluation;
  MeasuringTime measuring_time;
  Metadata metadata;

  bool operator==(const SampleSet&) const = default;

  // The record converted to dense entries, the rest copied.
  SampleSet to_dense() const;

  // The samples at `positions`, in their order; the forall rows, the timing
  // figures and the metadata are copied. An empty column stays empty; a
  // column that has entries but none at a position raises IndexError.
  SampleSet select(std::span<const std::size_t> positions) const;

  // The number of samples: the length of the longest per-sample column.
  std::size_t size() const;

  // The samples whose violation sum passes the tolerance test (all of them
  // when there are no constraint violations), and the others: between them
  // they hold every sample once. Besides the shape errors of the violation
  // sums, IndexError when the violation lists do not hold one entry per
  // sample.
  SampleSet feasible(double rtol, double atol) const;
  SampleSet infeasible(double rtol, double atol) const;
  // The feasible samples with the lowest objective, ties kept.
  SampleSet lowest(double rtol, double atol) const;

  // Appends the samples of `other`; both must be sparse. Columns are joined
  // by name: what one set lacks is filled for its samples (zero entries of
  // the variable's shape, a NaN violation, so that a sample never checked
  // against a constraint is not feasible, no penalty, NaN energy and
  // objective, one occurrence, and no values of the constraints whose forall
  // rows the other set brings). Every constraint and penalty named by either
  // set, also by one without samples, gets an entry for every sample.
  // ValueError, leaving this set unchanged, for a dense set, for a set whose
  // columns differ in length and for forall rows of one constraint that
  // differ.
  void extend(SampleSet other);

 private:
  // The violation sum of each sample (Evaluation::violation_sums), or
  // IndexError when the violation lists do not hold one entry per sample.
  std::vector<double> violation_sums() const;
  // The ascending positions whose sums pass the tolerance test, or those
  // whose sums fail it.
  std::vector<std::size_t> positions(double rtol, double atol, bool feasible) const;
};

// The sets joined in order into a new sparse set with empty timing figures
// and metadata; a single set is returned as it is. ValueError "empty list is
// invalid" for no set, and the errors of `extend`.
SampleSet concatenate(std::vector<SampleSet> sets);

}  // namespace quennic::legacy
