// Joining legacy sample sets: `concatenate` and `extend` against a plain
// reference that joins one set after another, each join padding every sample
// gathered so far, on many small random sets and on the long runs of
// one-sample sets that solver benchmarks join.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "sample_set/legacy/sample_set.hpp"

namespace quennic::legacy {
namespace {

// ---- the reference: one set after another ----------------------------------------

namespace reference {

// Checks `concatenate` and `extend` against the functions in `reference`, which pad and append one
// column at a time. `Sets` draws random sets from a fixed seed; the tested code and the reference
// get the same input, and the tests compare the error text before the joined sets. In the
// reference, `extend` finishes its checks before it changes anything, then `join` handles the
// plain columns and `join_each` the named ones. A column without entries counts as absent, and
// samples that lack a value get a fill.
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

// Gives the number of samples after checking that each column is either empty or of that length,
// which `join` relies on. The first column that does not fit is the one named, so the order in
// `for_each_column` is part of the error text the tests compare.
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

// Appends `theirs` to `mine`, padding whichever is absent. With `mine` = {1, 2}, `theirs` empty,
// `n_theirs` = 3 and a NaN fill, the result is {1, 2, NaN, NaN, NaN}. A column absent on both
// sides stays absent instead of becoming all fill.
template <class T>
void join(std::vector<T>& mine, std::size_t n_mine, std::vector<T>&& theirs, std::size_t n_theirs,
          const T& fill) {
  if (mine.empty() && theirs.empty()) return;
  if (mine.empty()) mine.assign(n_mine, fill);
  if (theirs.empty()) {
    mine.insert(mine.end(), n_theirs, fill);
  } else {
    mine.insert(mine.end(), theirs.begin(), theirs.end());
  }
}

// Joins two maps of columns over the union of their names. `fill` picks the padding for one name
// from its two columns. `every_name` decides what happens to a name whose columns are both empty:
// if true it gets a fill for each of the `n_mine + n_theirs` samples, if false it stays empty.
template <class T, class Fill>
void join_each(std::map<std::string, std::vector<T>>& mine, std::size_t n_mine,
               std::map<std::string, std::vector<T>>&& theirs, std::size_t n_theirs, Fill&& fill,
               bool every_name) {
  // Gives `theirs` an empty column for each name that only `mine` has, so that one loop covers the
  // union; columns already there are kept.
  for (const auto& entry : mine) theirs.try_emplace(entry.first);
  for (auto& [name, column] : theirs) {
    auto& own = mine[name];
    // Taken before any padding, since `zero_entry` reads the shape from the first real entry of
    // either column.
    T value = fill(own, column);
    if (every_name) {
      if (own.empty()) own.assign(n_mine, value);
      if (column.empty()) column.assign(n_theirs, value);
    }
    join(own, n_mine, std::move(column), n_theirs, value);
  }
}

// An entry without values that pads a variable: the shape comes from the first entry of `a`, else
// of `b`, with an empty index list for each axis. Shape {2} gives {{{}}, {}, {2}}. If both are
// empty the shape is empty too, but `join` then returns before using it.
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

// Joins `other` onto `self`. The checks run in a fixed order: dense solutions, column lengths of
// `self`, those of `other`, then forall rows. When several apply, this order decides which message
// is raised. No column of `self` changes until all of them pass.
void extend(SampleSet& self, SampleSet other, std::string_view self_label,
            std::string_view other_label) {
  if (self.record.is_dense() || other.record.is_dense()) {
    raise(ErrorKind::ValueError, std::string("Failed to extend the ") + kind_name(self.record) +
                                     " solution with the " + kind_name(other.record) +
                                     " solution.");
  }
  // Both counts are taken before the first column grows, because each later join pads to the
  // lengths the sets had at the start.
  std::size_t n_self = sample_count(self, self_label);
  std::size_t n_other = sample_count(other, other_label);
  auto& own_forall = self.evaluation.constraint_forall;
  for (const auto& [name, rows] : other.evaluation.constraint_forall) {
    auto it = own_forall.find(name);
    // Rows that differ are a conflict only when both sets have samples; rows of a set without
    // samples give way to the other's, or are ignored, further down.
    if (it != own_forall.end() && n_self > 0 && n_other > 0 && it->second != rows) {
      raise(ErrorKind::ValueError,
            "cannot join sample sets: the forall rows of the constraint `" + name + "` differ");
    }
  }
  auto& own = std::get<SparseSolution>(self.record.solution);
  auto zero = [](const auto& a, const auto& b) { return zero_entry(a, b); };
  join_each(own, n_self, std::move(std::get<SparseSolution>(other.record.solution)), n_other, zero,
            false);
  // A set that does not say how often its samples occurred counts each of them once.
  join(self.record.num_occurrences, n_self, std::move(other.record.num_occurrences), n_other,
       std::uint64_t{1});
  Evaluation& e = self.evaluation;
  Evaluation& o = other.evaluation;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  join(e.energy, n_self, std::move(o.energy), n_other, kNaN);
  join(e.objective, n_self, std::move(o.objective), n_other, kNaN);
  // Unlike a missing penalty, which is 0, a missing violation is NaN: the sample was not checked
  // against that constraint, and 0 would make it look satisfied.
  auto unknown = [](const auto&, const auto&) { return std::numeric_limits<double>::quiet_NaN(); };
  join_each(e.constraint_violations, n_self, std::move(o.constraint_violations), n_other, unknown,
            true);
  auto no_value = [](const auto&, const auto&) { return 0.0; };
  join_each(e.penalty, n_self, std::move(o.penalty), n_other, no_value, true);
  join(e.constraint_values, n_self, std::move(o.constraint_values), n_other, FloatColumns{});
  for (auto& [name, rows] : o.constraint_forall) {
    auto it = own_forall.find(name);
    // Rows already held win unless `self` had no samples. With `n_self` = 0, own rows {{0}} and
    // incoming rows {{1}}, the joined set has {{1}}.
    if (it == own_forall.end() || n_self == 0) own_forall[name] = std::move(rows);
  }
  // Neither set had values, but there are constraints with rows, so each sample gets a map for the
  // loop below to fill.
  if (!own_forall.empty() && e.constraint_values.empty())
    e.constraint_values.resize(n_self + n_other);
  // Makes each sample name each constraint that has forall rows. `try_emplace` adds an empty list
  // where the name is missing and leaves values that are there untouched.
  for (FloatColumns& values : e.constraint_values) {
    for (const auto& entry : own_forall) values.try_emplace(entry.first);
  }
}

SampleSet concatenate(std::vector<SampleSet> sets) {
  if (sets.empty()) raise(ErrorKind::ValueError, "empty list is invalid");
  // A single set is returned as it is: it may be dense or ragged, and it keeps its metadata and
  // measuring time, which `extend` does not carry over.
  if (sets.size() == 1) return std::move(sets.front());
  // The first `extend` joins onto this default set, so it has to be sparse, or `extend` would
  // refuse it.
  SampleSet out;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    extend(out, std::move(sets[i]), "the joined sets",
           "the sample set at position " + std::to_string(i));
  }
  return out;
}

}  // namespace reference

// ---- comparing ---------------------------------------------------------------------

// The text forms show every value, NaN and -0.0 included, where == would
// find a NaN unequal to itself.
std::string full_form(const SampleSet& s) {
  return std::string(s.record.is_dense() ? "dense " : "sparse ") + text_form(s.record) + " " +
         full_text(s.evaluation);
}

void expect_same(const SampleSet& got, const SampleSet& expected, const std::string& context) {
  EXPECT_EQ(full_form(got), full_form(expected)) << context;
  EXPECT_EQ(got.measuring_time, expected.measuring_time) << context;
  EXPECT_EQ(got.metadata, expected.metadata) << context;
}

// Gives the kind as a number with the message, or an empty string when nothing was raised, which
// the tests read as success. Exceptions other than `Error` pass through.
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return std::to_string(static_cast<int>(e.kind())) + ": " + e.message();
  }
  return "";
}

// ---- random sets ---------------------------------------------------------------------

// Small sets of 0 to 3 samples whose columns, present or absent, with or
// without entries, make every padding of the join happen: variables of
// several shapes, constraints and penalties with or without violations,
// forall rows that now and then differ, values for some constraints, and
// now and then a ragged column or a dense record.
class Sets {
 public:
  explicit Sets(unsigned seed) : rng_(seed) {}

  std::size_t below(std::size_t k) { return rng_() % k; }
  bool chance(std::size_t percent) { return below(100) < percent; }

  // Makes the next random set. Each choice takes draws from the one generator, so adding, removing
  // or moving a draw changes all that follows it, including how many trials the first test sees
  // refused.
  SampleSet next() {
    // The repeats are weights: no samples in 2 of 7 sets, one sample in 3 of 7, two or three in 1
    // of 7 each.
    static const std::size_t kSamples[] = {0, 0, 1, 1, 1, 2, 3};
    std::size_t n = kSamples[below(std::size(kSamples))];
    SampleSet s;
    SparseSolution solution;
    for (const char* var : {"x", "y", "z"}) {
      if (!chance(50)) continue;
      // Creates the name even if the next draw leaves it without entries, so the join also meets
      // variables that are named but empty.
      auto& entries = solution[var];
      if (!chance(80)) continue;
      static const std::vector<std::uint64_t> kShapes[] = {{}, {2}, {2, 3}};
      // Drawn anew for each variable of each set, so `x` may have another shape in the next set
      // and the choice made by `zero_entry` shows in the result.
      const auto& shape = kShapes[below(std::size(kShapes))];
      for (std::size_t k = 0; k < n; ++k) {
        // One value at position 0 of each axis; the scalar shape {} gets no index list at all.
        CooFormat c{{}, {double(below(4))}, shape};
        for (std::size_t axis = 0; axis < shape.size(); ++axis) c.non_zero_indices.push_back({0});
        entries.push_back(c);
      }
    }
    s.record.solution = std::move(solution);
    if (chance(80)) fill(s.record.num_occurrences, n, [&] { return std::uint64_t{1 + below(5)}; });
    Evaluation& e = s.evaluation;
    if (chance(70)) fill(e.energy, n, [&] { return value(); });
    if (chance(70)) fill(e.objective, n, [&] { return value(); });
    for (const char* c : {"a", "b", "c", "d"}) {
      // Indexing the map creates the name even when the count is 0, which gives a constraint with
      // an empty column, the case `every_name` is for.
      if (chance(40)) fill(e.constraint_violations[c], chance(85) ? n : 0, [&] { return value(); });
    }
    for (const char* p : {"p", "q"}) {
      if (chance(40)) fill(e.penalty[p], chance(85) ? n : 0, [&] { return value(); });
    }
    // The names overlap only in part: `d` has violations but no rows here, `e` has rows but no
    // violations, and the rows of `c` are an empty list.
    static const std::pair<const char*, ForallRows> kRows[] = {
        {"a", {{0}, {1}}}, {"b", {{0, 1}}}, {"c", {}}, {"e", {{2}, {3}, {4}}}};
    for (const auto& [name, rows] : kRows) {
      // Now and then rows {{9}} replace the usual ones, so that two sets disagree and the join is
      // refused.
      if (chance(40)) e.constraint_forall[name] = chance(5) ? ForallRows{{9}} : rows;
    }
    if (chance(60)) {
      fill(e.constraint_values, n, [&] {
        FloatColumns values;
        // `f` has no forall rows in any set, so its values must survive without the name being
        // added to other samples.
        for (const char* c : {"a", "b", "e", "f"}) {
          if (chance(50)) values[c] = {value(), value()};
        }
        return values;
      });
    }
    // One entry too many, for the refusal of ragged columns. If `energy` was skipped above, all `n
    // + 1` entries are 7.0.
    if (chance(3)) e.energy.resize(n + 1, 7.0);
    if (chance(3)) s.record.solution = DenseSolution{{"x", {}}};
    if (chance(20)) s.metadata["run"] = JsonValue::integer(static_cast<std::int64_t>(below(9)));
    if (chance(20)) s.measuring_time.total = double(below(9));
    return s;
  }

 private:
  double value() {
    // -0.0 and NaN are included because the comparison by text tells them from 0.0 and from a
    // number.
    static const double kValues[] = {0.0, -0.0, 1.0, 0.5, std::numeric_limits<double>::quiet_NaN()};
    return kValues[below(std::size(kValues))];
  }
  template <class T, class Make>
  void fill(std::vector<T>& column, std::size_t n, Make&& make) {
    for (std::size_t k = 0; k < n; ++k) column.push_back(make());
  }

  std::mt19937 rng_;
};

TEST(SampleSetJoin, ConcatenateGivesWhatJoiningOneSetAfterAnotherGives) {
  Sets gen(20240611);
  std::size_t joined = 0, refused = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    // Nine trials in ten join 0 to 6 sets, the rest 1 to 40. A count of 0 reaches the empty-list
    // error and 1 the early return.
    std::size_t count = gen.chance(10) ? 1 + gen.below(40) : gen.below(7);
    std::vector<SampleSet> sets;
    for (std::size_t i = 0; i < count; ++i) sets.push_back(gen.next());
    SampleSet got, expected;
    std::string error = error_of([&] { got = concatenate(sets); });
    std::string expected_error = error_of([&] { expected = reference::concatenate(sets); });
    std::string context = "trial " + std::to_string(trial);
    ASSERT_EQ(error, expected_error) << context;
    if (!error.empty()) {
      ++refused;
      continue;
    }
    ++joined;
    expect_same(got, expected, context);
    // Stops at the first trial that differs, which the context names, rather than reporting
    // thousands.
    if (HasFailure()) return;
  }
  // Both outcomes are common enough to be tested.
  EXPECT_GT(joined, 2000u);
  // These bounds hold for this seed and the chances in `Sets`; a change to either may call for new
  // ones.
  EXPECT_GT(refused, 400u);
}

TEST(SampleSetJoin, ExtendGivesWhatTheReferenceGivesAndChangesNothingWhenRefused) {
  Sets gen(7);
  for (int trial = 0; trial < 4000; ++trial) {
    SampleSet self = gen.next(), other = gen.next();
    SampleSet got = self, expected = self;
    std::string error = error_of([&] { got.extend(other); });
    std::string expected_error = error_of(
        [&] { reference::extend(expected, other, "the extended set", "the appended set"); });
    std::string context = "trial " + std::to_string(trial);
    ASSERT_EQ(error, expected_error) << context;
    // After a refusal the set must still equal `self`, the copy made before the call.
    expect_same(got, error.empty() ? expected : self, context);
    if (HasFailure()) return;
  }
}

// Runs of one-sample sets, as many solver runs give: one constraint shared by
// all, or one constraint for each set, the set then lacking the others.
TEST(SampleSetJoin, LongRunsOfOneSampleSets) {
  for (bool own : {false, true}) {
    std::vector<SampleSet> sets;
    for (std::size_t k = 0; k < 150; ++k) {
      // Names written without `"c" + ...`, on which g++ 12 warns wrongly.
      std::string c = own ? std::string("c").append(std::to_string(k)) : "c";
      SampleSet s;
      // One value 1.0 at position `k % 5` of a variable of shape {5}.
      s.record.solution = SparseSolution{{"x", {CooFormat{{{k % 5}}, {1.0}, {5}}}}};
      s.record.num_occurrences = {1};
      s.evaluation.objective = {double(k)};
      s.evaluation.constraint_violations[c] = {double(k % 2)};
      s.evaluation.constraint_forall[c] = {{0}, {1}};
      s.evaluation.constraint_values = {{{c, {0.5, double(k)}}}};
      s.evaluation.penalty[own ? std::string("p").append(std::to_string(k % 3)) : "p"] = {0.25};
      sets.push_back(std::move(s));
    }
    SampleSet got = concatenate(sets);
    expect_same(got, reference::concatenate(sets), own ? "own constraints" : "one constraint");
    EXPECT_EQ(got.evaluation.constraint_values.size(), 150u);
    // With own constraints, the last sample has values for one and empty lists for the other 149,
    // making 150; with the shared constraint there is one name.
    EXPECT_EQ(got.evaluation.constraint_values.back().size(), own ? 150u : 1u);
  }
}

}  // namespace
}  // namespace quennic::legacy
