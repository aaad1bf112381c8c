#include "sample_set/legacy/sample_set.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "error/error.hpp"

namespace quennic::legacy {
namespace {

// ---- selection ---------------------------------------------------------------

// The entries of `column` at `positions`. An empty column stays empty.
template <class T>
std::vector<T> take(const std::vector<T>& column, std::span<const std::size_t> positions,
                    std::string_view name) {
  std::vector<T> out;
  if (column.empty()) return out;
  out.reserve(positions.size());
  for (std::size_t p : positions) {
    if (p >= column.size()) {
      raise(ErrorKind::IndexError, "cannot select sample " + std::to_string(p) + ": `" +
                                       std::string(name) + "` holds " +
                                       std::to_string(column.size()) + " entries");
    }
    out.push_back(column[p]);
  }
  return out;
}

template <class T>
std::map<std::string, std::vector<T>> take_each(const std::map<std::string, std::vector<T>>& map,
                                                std::span<const std::size_t> positions,
                                                std::string_view field) {
  std::map<std::string, std::vector<T>> out;
  for (const auto& [name, column] : map) {
    out.emplace_hint(out.end(), name,
                     take(column, positions, std::string(field) + "[" + name + "]"));
  }
  return out;
}

// ---- joining -----------------------------------------------------------------

// Calls `f(name, length)` for every per-sample column of a set.
template <class F>
void for_each_column(const SampleSet& s, F&& f) {
  f(std::string("num_occurrences"), s.record.num_occurrences.size());
  std::visit(
      [&](const auto& map) {
        for (const auto& [name, entries] : map) f("solution[" + name + "]", entries.size());
      },
      s.record.solution);
  f(std::string("energy"), s.evaluation.energy.size());
  f(std::string("objective"), s.evaluation.objective.size());
  for (const auto& [name, v] : s.evaluation.constraint_violations) {
    f("constraint_violations[" + name + "]", v.size());
  }
  for (const auto& [name, v] : s.evaluation.penalty) f("penalty[" + name + "]", v.size());
  f(std::string("constraint_values"), s.evaluation.constraint_values.size());
}

// The number of samples of a set being joined: the length of its longest
// column. Every other column holds as many entries or none (then the set
// lacks it and it is filled).
std::size_t sample_count(const SampleSet& s, std::string_view label) {
  std::size_t n = s.size();
  for_each_column(s, [&](const std::string& name, std::size_t len) {
    if (len != 0 && len != n) {
      raise(ErrorKind::ValueError, "cannot join sample sets: `" + name + "` of " +
                                       std::string(label) + " holds " + std::to_string(len) +
                                       " entries, but the set has " + std::to_string(n) +
                                       " samples");
    }
  });
  return n;
}

// Appends `theirs` (n_theirs samples) to `mine` (n_mine samples); a side
// without entries is filled with `fill` for its samples, unless both lack
// the column.
template <class T>
void join(std::vector<T>& mine, std::size_t n_mine, std::vector<T>&& theirs, std::size_t n_theirs,
          const T& fill) {
  if (mine.empty() && theirs.empty()) return;
  if (mine.empty()) mine.assign(n_mine, fill);
  if (theirs.empty()) {
    mine.insert(mine.end(), n_theirs, fill);
  } else {
    mine.insert(mine.end(), std::make_move_iterator(theirs.begin()),
                std::make_move_iterator(theirs.end()));
  }
}

// Joins the columns by name. With `every_name`, a name gets an entry for
// every sample even when neither side has entries for it (a set without
// samples still names its constraints and penalties); else such a column
// stays empty.
template <class T, class Fill>
void join_each(std::map<std::string, std::vector<T>>& mine, std::size_t n_mine,
               std::map<std::string, std::vector<T>>&& theirs, std::size_t n_theirs, Fill&& fill,
               bool every_name) {
  // Both sides cover every name, so that each column is joined.
  for (const auto& entry : mine) theirs.try_emplace(entry.first);
  for (auto& [name, column] : theirs) {
    auto& own = mine[name];
    T value = fill(own, column);
    if (every_name) {
      if (own.empty()) own.assign(n_mine, value);
      if (column.empty()) column.assign(n_theirs, value);
    }
    join(own, n_mine, std::move(column), n_theirs, value);
  }
}

// An entry without values, of the shape of the variable's entries.
CooFormat zero_entry(const std::vector<CooFormat>& a, const std::vector<CooFormat>& b) {
  CooFormat c;
  if (!a.empty()) {
    c.shape = a.front().shape;
  } else if (!b.empty()) {
    c.shape = b.front().shape;
  }
  c.non_zero_indices.resize(c.shape.size());
  return c;
}

const char* kind_name(const Record& r) {
  return r.is_dense() ? "dense" : "sparse";
}

void extend_set(SampleSet& self, SampleSet&& other, std::string_view self_label,
                std::string_view other_label) {
  if (self.record.is_dense() || other.record.is_dense()) {
    raise(ErrorKind::ValueError, std::string("Failed to extend the ") + kind_name(self.record) +
                                     " solution with the " + kind_name(other.record) +
                                     " solution.");
  }
  std::size_t n_self = sample_count(self, self_label);
  std::size_t n_other = sample_count(other, other_label);
  auto& own_forall = self.evaluation.constraint_forall;
  for (const auto& [name, rows] : other.evaluation.constraint_forall) {
    auto it = own_forall.find(name);
    if (it != own_forall.end() && n_self > 0 && n_other > 0 && it->second != rows) {
      raise(ErrorKind::ValueError,
            "cannot join sample sets: the forall rows of the constraint `" + name + "` differ");
    }
  }
  // Nothing fails from here on.
  auto& own = std::get<SparseSolution>(self.record.solution);
  // A variable without entries in either set keeps none: its shape is
  // unknown.
  auto zero = [](const auto& a, const auto& b) { return zero_entry(a, b); };
  join_each(own, n_self, std::move(std::get<SparseSolution>(other.record.solution)), n_other, zero,
            false);
  join(self.record.num_occurrences, n_self, std::move(other.record.num_occurrences), n_other,
       std::uint64_t{1});
  Evaluation& e = self.evaluation;
  Evaluation& o = other.evaluation;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  join(e.energy, n_self, std::move(o.energy), n_other, kNaN);
  join(e.objective, n_self, std::move(o.objective), n_other, kNaN);
  auto unknown = [](const auto&, const auto&) { return std::numeric_limits<double>::quiet_NaN(); };
  join_each(e.constraint_violations, n_self, std::move(o.constraint_violations), n_other, unknown,
            true);
  auto no_value = [](const auto&, const auto&) { return 0.0; };
  join_each(e.penalty, n_self, std::move(o.penalty), n_other, no_value, true);
  join(e.constraint_values, n_self, std::move(o.constraint_values), n_other, FloatColumns{});
  // A set without samples gives way to the other's rows.
  for (auto& [name, rows] : o.constraint_forall) {
    auto it = own_forall.find(name);
    if (it == own_forall.end() || n_self == 0) own_forall[name] = std::move(rows);
  }
  // The values are read per forall row, which needs every sample to have an
  // entry for every constraint with forall rows: a sample whose set lacked
  // the constraint, or the values altogether, gets one without values.
  if (!own_forall.empty() && e.constraint_values.empty())
    e.constraint_values.resize(n_self + n_other);
  for (FloatColumns& values : e.constraint_values) {
    for (const auto& entry : own_forall) values.try_emplace(entry.first);
  }
}

}  // namespace

std::size_t SampleSet::size() const {
  std::size_t n = 0;
  for_each_column(*this, [&](const std::string&, std::size_t len) { n = std::max(n, len); });
  return n;
}

SampleSet SampleSet::to_dense() const {
  return SampleSet{record.to_dense(), evaluation, measuring_time, metadata};
}

SampleSet SampleSet::select(std::span<const std::size_t> positions) const {
  SampleSet out;
  out.record.num_occurrences = take(record.num_occurrences, positions, "num_occurrences");
  out.record.solution = std::visit(
      [&](const auto& map) -> SolutionMap { return take_each(map, positions, "solution"); },
      record.solution);
  const Evaluation& e = evaluation;
  out.evaluation.energy = take(e.energy, positions, "energy");
  out.evaluation.objective = take(e.objective, positions, "objective");
  out.evaluation.constraint_violations =
      take_each(e.constraint_violations, positions, "constraint_violations");
  out.evaluation.constraint_forall = e.constraint_forall;
  out.evaluation.constraint_values = take(e.constraint_values, positions, "constraint_values");
  out.evaluation.penalty = take_each(e.penalty, positions, "penalty");
  out.measuring_time = measuring_time;
  out.metadata = metadata;
  return out;
}

std::vector<double> SampleSet::violation_sums() const {
  std::vector<double> sums = evaluation.violation_sums();
  // A sample without a violation would be in neither `feasible` nor
  // `infeasible`.
  if (std::size_t n = size(); sums.size() != n) {
    const auto& [name, column] = *evaluation.constraint_violations.begin();
    raise(ErrorKind::IndexError,
          "cannot test every sample for feasibility: "
          "`constraint_violations[" +
              name + "]` holds " + std::to_string(column.size()) + " entries, but the set has " +
              std::to_string(n) + " samples");
  }
  return sums;
}

std::vector<std::size_t> SampleSet::positions(double rtol, double atol, bool feasible) const {
  std::vector<double> sums = violation_sums();
  std::vector<std::size_t> out;
  for (std::size_t j = 0; j < sums.size(); ++j) {
    if (is_feasible(sums[j], rtol, atol) == feasible) out.push_back(j);
  }
  return out;
}

SampleSet SampleSet::feasible(double rtol, double atol) const {
  if (evaluation.constraint_violations.empty()) return *this;
  return select(positions(rtol, atol, true));
}

SampleSet SampleSet::infeasible(double rtol, double atol) const {
  if (evaluation.constraint_violations.empty()) return select({});
  return select(positions(rtol, atol, false));
}

SampleSet SampleSet::lowest(double rtol, double atol) const {
  std::vector<std::size_t> positions = this->positions(rtol, atol, true);
  const auto& objective = evaluation.objective;
  double m = std::numeric_limits<double>::infinity();
  for (std::size_t p : positions) {
    if (p >= objective.size()) {
      raise(ErrorKind::IndexError, "index out of bounds: the len is " +
                                       std::to_string(objective.size()) + " but the index is " +
                                       std::to_string(p));
    }
    if (std::isnan(m) || objective[p] < m) m = objective[p];
  }
  std::erase_if(positions, [&](std::size_t p) { return !(objective[p] == m); });
  return select(positions);
}

void SampleSet::extend(SampleSet other) {
  extend_set(*this, std::move(other), "the extended set", "the appended set");
}

SampleSet concatenate(std::vector<SampleSet> sets) {
  if (sets.empty()) raise(ErrorKind::ValueError, "empty list is invalid");
  if (sets.size() == 1) return std::move(sets.front());
  SampleSet out;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    extend_set(out, std::move(sets[i]), "the joined sets",
               "the sample set at position " + std::to_string(i));
  }
  return out;
}

}  // namespace quennic::legacy
