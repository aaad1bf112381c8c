/*
 * Builds new sample sets out of existing ones and writes a set as text. The functions that split
 * or filter a set copy what they keep and leave their source unchanged, while concat takes its
 * sets by value so that it can move the samples out of them. Samples may share one layout for
 * their variables, so concat ends by calling share_layouts to bring back sharing across the seams
 * between sets.
 */
#include "sample_set/sample_set.hpp"

#include <cmath>

#include "util/uuid.hpp"

namespace quennic {

PySampleSet PySampleSet::empty() {
  PySampleSet s;
  s.set_id = new_uuid_v4();
  return s;
}

// Going forward lets one layout spread along a stretch of equal ones: sample 2 takes the layout
// that sample 1 has just taken from sample 0. Only neighbours are compared, so with layouts A, B,
// A nothing is shared.
void share_layouts(std::vector<PySample>& data) {
  for (std::size_t i = 1; i < data.size(); ++i) {
    data[i].var_values.share_layout(data[i - 1].var_values);
  }
}

PySampleSet concat(std::vector<PySampleSet> family) {
  PySampleSet out = PySampleSet::empty();
  std::size_t count = 0;
  for (const PySampleSet& s : family) count += s.data.size();
  out.data.reserve(count);
  for (PySampleSet& s : family) {
    std::move(s.data.begin(), s.data.end(), std::back_inserter(out.data));
    for (auto& [run, info] : s.run_info) out.run_info.insert_or_assign(run, std::move(info));
    for (const auto& [run, time] : s.run_times) {
      auto [it, inserted] = out.run_times.try_emplace(run, time);
      // try_emplace leaves an entry that is already there untouched, so the time must be added by
      // hand.
      if (!inserted) it->second = it->second + time;
    }
  }
  share_layouts(out.data);
  return out;
}

std::map<std::string, PySampleSet> separate(const PySampleSet& set) {
  std::map<std::string, PySampleSet> out;
  for (const PySample& sample : set.data) {
    auto [it, inserted] = out.try_emplace(sample.run_id);
    PySampleSet& part = it->second;
    // A run's set is filled in when its first sample turns up, so a run that has an entry in
    // run_info or run_times but no sample gets no set.
    if (inserted) {
      part.set_id = new_uuid_v4();
      part.set_info = set.set_info;
      if (auto info = set.run_info.find(sample.run_id); info != set.run_info.end()) {
        part.run_info.insert(*info);
      }
      if (auto time = set.run_times.find(sample.run_id); time != set.run_times.end()) {
        part.run_times.insert(*time);
      }
    }
    part.data.push_back(sample);
  }
  return out;
}

PySampleSet feasibles(const PySampleSet& set, double epsilon) {
  PySampleSet out;
  for (const PySample& sample : set.data) {
    if (sample.is_feasible(epsilon)) out.data.push_back(sample);
  }
  out.set_id = set.set_id;
  out.set_info = set.set_info;
  out.run_info = set.run_info;
  out.measuring_time = set.measuring_time;
  out.run_times = set.run_times;
  return out;
}

std::vector<PySample> lowest(const PySampleSet& set, double epsilon) {
  std::vector<const PySample*> feasible;
  for (const PySample& sample : set.data) {
    if (sample.is_feasible(epsilon)) feasible.push_back(&sample);
  }
  std::vector<PySample> out;
  if (feasible.empty()) return out;
  // fmin passes over a NaN on either side.
  double low = feasible.front()->eval.objective;
  for (const PySample* s : feasible) low = std::fmin(low, s->eval.objective);
  for (const PySample* s : feasible) {
    // With objectives 1.0, 1.05 and 2.0 and an epsilon of 0.1, low is 1.0: 1.05 - 0.1 = 0.95 is
    // kept and 2.0 - 0.1 = 1.9 is not. A NaN fails the comparison, so feasible samples with
    // nothing but NaN objectives give an empty list.
    if (s->eval.objective - epsilon <= low) out.push_back(*s);
  }
  return out;
}

void append_text(std::string& out, const PySampleSet& s, bool detailed) {
  out += "SampleSet(data=[";
  for (std::size_t i = 0; i < s.data.size(); ++i) {
    if (i) out += ", ";
    append_text(out, s.data[i], detailed);
  }
  out += "], set_id=\"";
  out += s.set_id;
  out += "\", set_info={";
  append_entries(out, s.set_info);
  out += "}, run_info={";
  append_entries(out, s.run_info);
  out += "}, measuring_time=";
  append_text(out, s.measuring_time);
  out += ", run_times={";
  append_quoted_entries(out, s.run_times,
                        [](std::string& o, const PyMeasuringTime& t) { append_text(o, t); });
  out += "})";
}

}  // namespace quennic
