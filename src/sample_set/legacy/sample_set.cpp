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
// lacks it and it is filled). `label()` names the set in the error.
template <class Label>
std::size_t sample_count(const SampleSet& s, Label&& label) {
  std::size_t n = s.size();
  for_each_column(s, [&](const std::string& name, std::size_t len) {
    if (len != 0 && len != n) {
      raise(ErrorKind::ValueError, "cannot join sample sets: `" + name + "` of " +
                                       std::string(label()) + " holds " + std::to_string(len) +
                                       " entries, but the set has " + std::to_string(n) +
                                       " samples");
    }
  });
  return n;
}

const char* kind_name(const Record& r) {
  return r.is_dense() ? "dense" : "sparse";
}

void refuse_dense(const Record& self, const Record& other) {
  raise(ErrorKind::ValueError, std::string("Failed to extend the ") + kind_name(self) +
                                   " solution with the " + kind_name(other) + " solution.");
}

// Joining sets s_0, ..., s_k in one pass gives what joining them one after
// the other onto an empty sparse set gives. The sets are checked first,
// which changes nothing; then every column of the result is laid out once,
// its entries moved from the sets.
using Sets = std::span<SampleSet* const>;

// What the check finds: where the samples of each set start in the result
// (`starts[i]`, the total last), and per constraint the forall rows the
// result keeps.
struct JoinPlan {
  std::vector<std::size_t> starts;
  std::map<std::string_view, ForallRows*> forall;
};

// Refuses a dense set, a set whose columns differ in length, and forall rows
// of one constraint that differ between two sets with samples, the first set
// at fault named by `label(i)`. A constraint keeps the rows of the first set
// that names it, which a set without samples before it replaces.
template <class Label>
JoinPlan check_join(Sets sets, Label&& label) {
  JoinPlan plan;
  plan.starts.reserve(sets.size() + 1);
  plan.starts.push_back(0);
  for (std::size_t i = 0; i < sets.size(); ++i) {
    SampleSet& s = *sets[i];
    if (s.record.is_dense()) refuse_dense(Record{}, s.record);
    std::size_t n = sample_count(s, [&] { return label(i); });
    std::size_t before = plan.starts.back();
    for (auto& [name, rows] : s.evaluation.constraint_forall) {
      auto [it, added] = plan.forall.try_emplace(name, &rows);
      if (added) continue;
      if (before == 0) {
        it->second = &rows;
      } else if (n > 0 && *it->second != rows) {
        raise(ErrorKind::ValueError,
              "cannot join sample sets: the forall rows of the constraint `" + name + "` differ");
      }
    }
    plan.starts.push_back(before + n);
  }
  return plan;
}

// One column of the result: the entries of `parts` (a set's position and
// its column) each at its set's start, `fill` for every sample of a set
// without entries.
template <class T>
std::vector<T> lay_out(std::span<const std::pair<std::size_t, std::vector<T>*>> parts,
                       std::span<const std::size_t> starts, const T& fill) {
  std::vector<T> out;
  out.reserve(starts.back());
  for (const auto& [i, column] : parts) {
    if (column->empty()) continue;
    out.resize(starts[i], fill);
    out.insert(out.end(), std::make_move_iterator(column->begin()),
               std::make_move_iterator(column->end()));
  }
  out.resize(starts.back(), fill);
  return out;
}

// A column that every set has or lacks as a whole (`column(s)` points to
// it); it stays empty when no set has entries.
template <class T, class Column>
std::vector<T> join_column(Sets sets, std::span<const std::size_t> starts, Column&& column,
                           const T& fill) {
  std::vector<std::pair<std::size_t, std::vector<T>*>> parts;
  bool entries = false;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    std::vector<T>* c = column(*sets[i]);
    entries = entries || !c->empty();
    parts.emplace_back(i, c);
  }
  if (!entries) return {};
  return lay_out<T>(parts, starts, fill);
}

// Columns joined by name (`columns(s)` points to a set's map). `fill(first)` gives the entry of the
// samples of a set without entries for the name, `first` being the first column of the name with
// entries, or null. With `every_name`, a name gets an entry for every sample even when no set has
// entries for it (a set without samples still names its constraints and penalties); else such a
// column stays empty.
template <class T, class Columns, class Fill>
std::map<std::string, std::vector<T>> join_named(Sets sets, std::span<const std::size_t> starts,
                                                 Columns&& columns, Fill&& fill, bool every_name) {
  using Parts = std::vector<std::pair<std::size_t, std::vector<T>*>>;
  std::map<std::string_view, Parts> by_name;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    for (auto& [name, column] : *columns(*sets[i])) by_name[name].emplace_back(i, &column);
  }
  std::map<std::string, std::vector<T>> out;
  for (const auto& [name, parts] : by_name) {
    auto& column = out.emplace_hint(out.end(), name, std::vector<T>{})->second;
    auto first = std::ranges::find_if(parts, [](const auto& p) { return !p.second->empty(); });
    if (first == parts.end() && !every_name) continue;
    column = lay_out<T>(parts, starts, fill(first == parts.end() ? nullptr : first->second));
  }
  return out;
}

// An entry without values, of the shape of the variable's first entry.
CooFormat zero_entry(const std::vector<CooFormat>& first) {
  CooFormat c;
  c.shape = first.front().shape;
  c.non_zero_indices.resize(c.shape.size());
  return c;
}

// Gives every map every name of `names`, with no values where it has none.
// Both are in name order, so each name goes in beside its neighbour.
void add_names(FloatColumns& values, const std::map<std::string, ForallRows>& names) {
  auto at = values.begin();
  for (const auto& entry : names) {
    while (at != values.end() && at->first < entry.first) ++at;
    if (at == values.end() || at->first != entry.first) {
      values.emplace_hint(at, entry.first, std::vector<double>{});
    } else {
      ++at;
    }
  }
}

// Joins `sets` into the record and evaluation of `out`, which may be one of
// them; `out` keeps its timing figures and metadata. Refused as
// `check_join` says, leaving every set unchanged.
template <class Label>
void join_into(SampleSet& out, Sets sets, Label&& label) {
  JoinPlan plan = check_join(sets, label);
  std::span<const std::size_t> starts = plan.starts;
  // Nothing fails from here on.
  Record record;
  // A variable without entries in any set keeps none: its shape is unknown.
  record.solution = join_named<CooFormat>(
      sets, starts, [](SampleSet& s) { return &std::get<SparseSolution>(s.record.solution); },
      [](const std::vector<CooFormat>* first) { return first ? zero_entry(*first) : CooFormat{}; },
      false);
  record.num_occurrences = join_column(
      sets, starts, [](SampleSet& s) { return &s.record.num_occurrences; }, std::uint64_t{1});
  Evaluation e;
  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  e.energy = join_column(
      sets, starts, [](SampleSet& s) { return &s.evaluation.energy; }, kNaN);
  e.objective = join_column(
      sets, starts, [](SampleSet& s) { return &s.evaluation.objective; }, kNaN);
  // A sample never checked against a constraint has a NaN violation of it,
  // so that it is not feasible.
  e.constraint_violations = join_named<double>(
      sets, starts, [](SampleSet& s) { return &s.evaluation.constraint_violations; },
      [](const auto*) { return kNaN; }, true);
  e.penalty = join_named<double>(
      sets, starts, [](SampleSet& s) { return &s.evaluation.penalty; },
      [](const auto*) { return 0.0; }, true);
  e.constraint_values = join_column(
      sets, starts, [](SampleSet& s) { return &s.evaluation.constraint_values; }, FloatColumns{});
  for (const auto& [name, rows] : plan.forall) {
    e.constraint_forall.emplace_hint(e.constraint_forall.end(), name, std::move(*rows));
  }
  // The values are read per forall row, which needs every sample to have an
  // entry for every constraint with forall rows: a sample whose set lacked
  // the constraint, or the values altogether, gets one without values.
  if (!e.constraint_forall.empty()) {
    e.constraint_values.resize(starts.back());
    for (FloatColumns& values : e.constraint_values) add_names(values, e.constraint_forall);
  }
  out.record = std::move(record);
  out.evaluation = std::move(e);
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
  if (record.is_dense() || other.record.is_dense()) refuse_dense(record, other.record);
  SampleSet* sets[] = {this, &other};
  join_into(*this, sets,
            [](std::size_t i) { return i == 0 ? "the extended set" : "the appended set"; });
}

SampleSet concatenate(std::vector<SampleSet> sets) {
  if (sets.empty()) raise(ErrorKind::ValueError, "empty list is invalid");
  if (sets.size() == 1) return std::move(sets.front());
  std::vector<SampleSet*> parts;
  parts.reserve(sets.size());
  for (SampleSet& s : sets) parts.push_back(&s);
  SampleSet out;
  join_into(out, parts,
            [](std::size_t i) { return "the sample set at position " + std::to_string(i); });
  return out;
}

}  // namespace quennic::legacy
