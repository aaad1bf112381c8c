// A set of solver results: the samples of one or more runs, the set's id and
// information, information and timing per run, and the set's own timing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sample_set/info_value.hpp"
#include "sample_set/measuring_time.hpp"
#include "sample_set/sample.hpp"

namespace quennic {

struct PySampleSet {
  std::vector<PySample> data;
  std::string set_id;
  InfoMap set_info;
  InfoMap run_info;  // keyed by run id
  PyMeasuringTime measuring_time;
  std::map<std::string, PyMeasuringTime> run_times;  // keyed by run id

  // No samples, a fresh set id, empty maps, zero timing.
  static PySampleSet empty();

  bool operator==(const PySampleSet&) const = default;
};

// Gives samples of the same variables one layout (each sample takes over the
// layout of the sample before it when the two are equal).
void share_layouts(std::vector<PySample>& data);

// The samples of all sets in order; `run_info` entries of later sets replace
// earlier ones, `run_times` of equal run ids are added. A fresh id, no
// `set_info` and zero `measuring_time`.
PySampleSet concat(std::vector<PySampleSet> family);
// One set per run id, each with the run's samples in order, a fresh id, the
// source's `set_info`, and only its own run's `run_info` and `run_times`.
std::map<std::string, PySampleSet> separate(const PySampleSet& set);
// The samples feasible within `epsilon`; every other field kept.
PySampleSet feasibles(const PySampleSet& set, double epsilon);
// The feasible samples whose objective is within `epsilon` of the lowest
// feasible objective (NaN objectives passed over).
std::vector<PySample> lowest(const PySampleSet& set, double epsilon);

// SampleSet(data=[...], set_id="...", set_info={...}, run_info={...},
// measuring_time=MeasuringTime(...), run_times={...}); the samples in their
// detailed form when `detailed`.
void append_text(std::string& out, const PySampleSet& s, bool detailed);

}  // namespace quennic
