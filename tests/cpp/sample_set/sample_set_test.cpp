/*
 * Checks the containers that hold solver samples, from the inside out: sparse maps keyed by index
 * tuples, the values of one variable, the variables of one sample with their shareable layout,
 * then times, info values and whole sample sets. Small helpers build inputs through the builders
 * and turn results into text or run ids, so that a single comparison covers order, keys and values
 * together. Layout sharing is checked by pointer and contents by value, since two maps may be
 * equal without sharing a layout. NaN, negative zero and absent values recur because equality,
 * sparsity and the objective filters each treat them in their own way.
 */
#include "sample_set/sample_set.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "error/error.hpp"

namespace quennic {
namespace {

// NaN is unequal to itself, so a comparison that went by bits or by address would show up wherever
// this is used.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Entries = std::vector<std::pair<std::vector<std::uint64_t>, double>>;

// Entries are added in the order listed, which decides the winner among equal keys. Finishing
// consumes the builder, hence the move.
TupleMap make_map(const Entries& entries) {
  TupleMap::Builder b;
  for (const auto& [key, value] : entries) b.add(key, value);
  return std::move(b).finish();
}

std::string entries_text(const TupleMap& map) {
  std::string out;
  append_entries(out, map);
  return out;
}

// Keys sort lexicographically with a prefix before its extensions: (), (1,), (1, 5), (2,). For a
// repeated key the value added last wins wherever the duplicates stand: 1, then 2 for key (0,)
// leaves 2, also with (1,) added in between.
TEST(TupleMap, SortsAndKeepsTheLastOfEqualKeys) {
  struct Case {
    const char* name;
    Entries entries;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", {}, ""},
      {"sorted", {{{0, 1}, 1.0}, {{1, 0}, 2.5}}, "(0, 1): 1, (1, 0): 2.5"},
      {"prefix first",
       {{{2}, 1}, {{1, 5}, 2}, {{}, 3}, {{1}, 4}},
       "(): 3, (1,): 4, (1, 5): 2, (2,): 1"},
      {"later value stays", {{{0}, 1}, {{1}, 5}, {{0}, 2}}, "(0,): 2, (1,): 5"},
      {"equal keys in order", {{{3}, 1}, {{3}, 2}}, "(3,): 2"},
      {"large indices",
       {{{UINT64_MAX}, 0.5}, {{0}, -0.0}},
       "(0,): -0, (18446744073709551615,): 0.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entries_text(make_map(c.entries)), c.expected) << c.name;
  }
}

TEST(TupleMap, EqualityComparesFloats) {
  EXPECT_EQ(make_map({{{0}, 0.0}}), make_map({{{0}, -0.0}}));
  EXPECT_FALSE(make_map({{{0}, kNaN}}) == make_map({{{0}, kNaN}}));
  // Both sides hold the indices 0 and 1 in a row; the boundaries between keys must count too.
  EXPECT_FALSE(make_map({{{0, 1}, 1}}) == make_map({{{0}, 1}, {{1}, 1}}));
  EXPECT_EQ(make_map({{{1}, 1}, {{0}, 2}}), make_map({{{0}, 2}, {{1}, 1}}));
}

TEST(VarValue, FromArrayAndDenseOffsets) {
  const std::vector<std::uint64_t> shape{2, 3};
  // Row by row, element (i, j) of this 2 by 3 array lies at offset 3 * i + j. The zeros at offsets
  // 0 and 4 are left out, the negative one included, while the NaN at offset 5 is kept as (1, 2).
  // That leaves offsets 1, 2, 3 and 5.
  const std::vector<double> data{0.0, 1.0, 2.0, 1.0, -0.0, kNaN};
  PyVarValue v = PyVarValue::from_array("x", shape, data, PyVarType::BINARY);
  std::string text;
  append_text(text, v);
  EXPECT_EQ(text,
            "SparseVarValues(name=\"x\", values={(0, 1): 1, (0, 2): 2, (1, 0): 1, (1, 2): NaN}, "
            "shape=(2, 3), var_type=VarType.BINARY)");
  EXPECT_EQ(v.dense_offsets(), (std::vector<std::uint64_t>{1, 2, 3, 5}));

  // An empty shape means one element, stored under the empty key at offset 0.
  PyVarValue scalar =
      PyVarValue::from_array("s", {}, std::vector<double>{3.0}, PyVarType::CONTINUOUS);
  EXPECT_EQ(scalar.values.size(), 1u);
  EXPECT_EQ(scalar.values.key(0).size(), 0u);
  EXPECT_EQ(scalar.dense_offsets(), std::vector<std::uint64_t>{0});
}

TEST(VarValue, DenseOffsetsRefuseMisfits) {
  // Index 3 lies outside an axis of length 2. The record can be built all the same; the misfit is
  // reported when offsets are asked for.
  PyVarValue v{"x", make_map({{{3}, 1.0}}), {2}, PyVarType::CONTINUOUS};
  try {
    v.dense_offsets();
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::IndexError);
    EXPECT_EQ(e.message(),
              "Failed to index dense array by sparse index TupleKey([3]). This is likely due to "
              "a shape mismatch. Array shape was: [2]");
  }
  // The element count would be 2^80, beyond 64 bits. There are no entries here, so the error has
  // to come from the shape alone.
  PyVarValue huge{"x", {}, {1ull << 40, 1ull << 40}, PyVarType::CONTINUOUS};
  EXPECT_THROW(huge.dense_offsets(), Error);
}

// ---- the variables of a sample ----------------------------------------------------

std::string values_text(const VarValueMap& map) {
  std::string out;
  append_quoted_entries(out, map, [](std::string& o, const VarValueView& v) { append_text(o, v); });
  return out;
}

const std::vector<double> kRow{0.0, 1.0, 2.0};

// With a layout in `like`, the builder may reuse it if the variables turn out to match; null gives
// it nothing to match against. A value of zero yields a variable without entries.
VarValueMap scalars(std::initializer_list<const char*> names, double value,
                    std::shared_ptr<const VarLayout> like = nullptr) {
  VarValueMap::Builder b(std::move(like));
  for (const char* name : names)
    b.add_array(name, {}, std::vector<double>{value}, PyVarType::BINARY);
  return std::move(b).finish();
}

TEST(VarValueMap, HoldsEachVariableInKeyOrder) {
  // Keys of any length, a key that is not the record's name, an empty map.
  PyVarValue odd{
      "other", make_map({{{5}, 1.0}, {{}, 2.0}, {{0, 1}, 3.0}}), {2}, PyVarType::INTEGER};
  // The first record's keys do not fit its shape (2,) and differ in length. The map has to return
  // them unchanged, so it must not assume that keys have the rank of the shape.
  VarValueMap::Builder b;
  b.add("a", odd);
  b.add("b", PyVarValue{"b", {}, {4}, PyVarType::CONTINUOUS});
  b.add_array("c", std::vector<std::uint64_t>{3}, kRow, PyVarType::BINARY);
  VarValueMap map = std::move(b).finish();
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map.key(0), "a");
  EXPECT_EQ(map.record(0), odd);
  EXPECT_EQ(map.record(1), (PyVarValue{"b", {}, {4}, PyVarType::CONTINUOUS}));
  EXPECT_EQ(map.record(2),
            PyVarValue::from_array("c", std::vector<std::uint64_t>{3}, kRow, PyVarType::BINARY));
  EXPECT_EQ(values_text(map),
            "\"a\": SparseVarValues(name=\"other\", values={(): 2, (0, 1): 3, (5,): 1}, "
            "shape=(2,), var_type=VarType.INTEGER), "
            "\"b\": SparseVarValues(name=\"b\", values={}, shape=(4,), "
            "var_type=VarType.CONTINUOUS), "
            "\"c\": SparseVarValues(name=\"c\", values={(1,): 1, (2,): 2}, shape=(3,), "
            "var_type=VarType.BINARY)");
  EXPECT_EQ(dense_offsets(map[2]), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_TRUE(VarValueMap().empty());
  EXPECT_EQ(VarValueMap(), VarValueMap::Builder().finish());
}

TEST(VarValueMap, SharesTheLayoutOfLikeSamples) {
  VarValueMap first = scalars({"x", "y"}, 1.0);
  // Only the value differs from `first`, and values are not part of the layout, so the same layout
  // object is expected back.
  VarValueMap same = scalars({"x", "y"}, 2.0, first.layout());
  EXPECT_EQ(same.layout(), first.layout());
  EXPECT_EQ(values_text(same), values_text(scalars({"x", "y"}, 2.0)));
  // Any difference makes a layout of its own, whatever the sample before.
  struct Case {
    const char* name;
    VarValueMap map;
    VarValueMap alone;
  };
  // "fewer" and "none" agree with the offered layout as far as they go, so the mismatch can be
  // known only at finish; "more" runs past its end. `alone` is built without a layout to show that
  // a failed match leaves no trace in the contents.
  const Case cases[] = {
      {"fewer", scalars({"x"}, 1.0, first.layout()), scalars({"x"}, 1.0)},
      {"more", scalars({"x", "y", "z"}, 1.0, first.layout()), scalars({"x", "y", "z"}, 1.0)},
      {"other name", scalars({"x", "z"}, 1.0, first.layout()), scalars({"x", "z"}, 1.0)},
      {"first differs", scalars({"w", "y"}, 1.0, first.layout()), scalars({"w", "y"}, 1.0)},
      {"none", scalars({}, 1.0, first.layout()), VarValueMap()},
  };
  for (const Case& c : cases) {
    EXPECT_NE(c.map.layout(), first.layout()) << c.name;
    EXPECT_EQ(c.map, c.alone) << c.name;
    EXPECT_EQ(values_text(c.map), values_text(c.alone)) << c.name;
  }
  // Names and types match here, but y has shape (1,) instead of being a scalar; below, only its
  // type differs.
  VarValueMap::Builder shape(first.layout());
  shape.add_array("x", {}, std::vector<double>{1.0}, PyVarType::BINARY);
  shape.add_array("y", std::vector<std::uint64_t>{1}, std::vector<double>{1.0}, PyVarType::BINARY);
  EXPECT_NE(std::move(shape).finish().layout(), first.layout());
  VarValueMap::Builder kind(first.layout());
  kind.add_array("x", {}, std::vector<double>{1.0}, PyVarType::BINARY);
  kind.add_array("y", {}, std::vector<double>{1.0}, PyVarType::INTEGER);
  EXPECT_NE(std::move(kind).finish().layout(), first.layout());
}

TEST(VarValueMap, SetsShareTheLayoutsOfSamplesMadeApart) {
  PySample a, b, c;
  a.var_values = scalars({"x", "y"}, 1.0);
  b.var_values = scalars({"x", "y"}, 2.0);
  c.var_values = scalars({"x"}, 1.0);
  std::vector<PySample> data{a, b, c, a};
  // a and b were built independently, so their equal layouts start as separate objects. Sharing
  // works in place and must leave the values alone, which the comparison with the untouched b
  // confirms.
  share_layouts(data);
  EXPECT_EQ(data[1].var_values.layout(), data[0].var_values.layout());
  EXPECT_NE(data[2].var_values.layout(), data[1].var_values.layout());
  EXPECT_EQ(data[1].var_values, b.var_values);
  PySampleSet one, two;
  one.data = {a};
  two.data = {b};
  // Joining sets also shares layouts across the samples of different sets.
  PySampleSet joined = concat({one, two});
  EXPECT_EQ(joined.data[1].var_values.layout(), joined.data[0].var_values.layout());
}

TEST(VarValueMap, EqualityComparesContentsNotLayouts) {
  VarValueMap a = scalars({"x", "y"}, 1.0);
  EXPECT_EQ(a, scalars({"x", "y"}, 1.0));  // layouts equal, not shared
  EXPECT_EQ(a, scalars({"x", "y"}, 1.0, a.layout()));
  EXPECT_FALSE(a == scalars({"x", "y"}, 2.0));
  EXPECT_FALSE(a == scalars({"x", "z"}, 1.0));
  EXPECT_FALSE(scalars({"x"}, kNaN) == scalars({"x"}, kNaN));
  EXPECT_EQ(scalars({"x"}, 0.0), scalars({"x"}, -0.0));  // neither holds an entry
}

TEST(MeasuringTime, TotalsSumsAndText) {
  // The total is 21 from the solving times plus 1.0 and 2.0 from the system times; absent times
  // add nothing.
  PyMeasuringTime a{{1, 2, 3, 4, 5, 6}, {1.0, std::nullopt, std::nullopt, 2.0, std::nullopt}};
  PyMeasuringTime b{{}, {std::nullopt, std::nullopt, std::nullopt, 0.5, 1e-7}};
  EXPECT_EQ(a.total(), 24.0);
  // An absent time plus a present one gives the present one, and two absent ones stay absent
  // rather than becoming 0.
  PyMeasuringTime sum = a + b;
  EXPECT_EQ(sum.solving_time, a.solving_time);
  EXPECT_EQ(sum.system_time.posting_time, 1.0);
  EXPECT_EQ(sum.system_time.request_queuing_time, std::nullopt);
  EXPECT_EQ(sum.system_time.fetching_result_time, 2.5);
  EXPECT_EQ(sum.system_time.deserialize_time, 1e-7);
  std::string text;
  append_text(text, b.system_time);
  EXPECT_EQ(text,
            "SystemTime(posting_time=None, request_queuing_time=None, fetching_problem_time=None, "
            "fetching_result_time=0.5, deserialize_time=0.0000001)");
}

TEST(InfoValue, TextAndEquality) {
  InfoValue::Dict d;
  d["b"] = InfoValue{std::int64_t{1}};
  d["a"] = InfoValue{InfoValue::List{InfoValue{std::int64_t{1}}, InfoValue{InfoValue::Null{}},
                                     InfoValue{std::string("x")}}};
  EXPECT_EQ(text(InfoValue{d}), "{\"a\": [1, null, \"x\"], \"b\": 1}");
  // Floats are written without an exponent, however long the digits get.
  EXPECT_EQ(text(InfoValue{1e300}), "1" + std::string(300, '0'));
  EXPECT_FALSE(InfoValue{std::int64_t{1}} == InfoValue{1.0});
  EXPECT_FALSE(InfoValue{kNaN} == InfoValue{kNaN});
  EXPECT_EQ(InfoValue{d}, InfoValue{d});
}

// Violation i goes to a constraint named after i. Without violations the sample has no constraints
// and so counts as feasible.
PySample sample(std::string run, double objective, std::vector<double> violations = {}) {
  PySample s;
  s.run_id = std::move(run);
  s.eval.objective = objective;
  for (std::size_t i = 0; i < violations.size(); ++i) {
    std::string name = std::to_string(i);
    s.eval.constraints[name].total_violation = violations[i];
  }
  return s;
}

std::vector<std::string> runs(const std::vector<PySample>& samples) {
  std::vector<std::string> out;
  for (const auto& s : samples) out.push_back(s.run_id);
  return out;
}

TEST(SampleSet, FeasiblesAndLowest) {
  PySampleSet set;
  set.set_id = "id";
  // At tolerance 1e-8, d and e drop out for their violations, 1.0 and NaN. A NaN objective does
  // not make b infeasible, but keeps it out of the lowest. c is 5e-9 above the minimum of 1.0 and
  // so still ties with a.
  set.data = {sample("a", 1.0), sample("b", kNaN), sample("c", 1.0 + 5e-9), sample("d", 0.0, {1.0}),
              sample("e", 2.0, {kNaN})};
  EXPECT_EQ(runs(feasibles(set, 1e-8).data), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(feasibles(set, 1e-8).set_id, "id");
  EXPECT_EQ(runs(lowest(set, 1e-8)), (std::vector<std::string>{"a", "c"}));
  // The tolerance applies to violations and objectives, both inclusively: d becomes feasible with
  // violation 1.0 and sets the minimum to 0.0, a at 1.0 is just within reach, and c at 1.0 + 5e-9
  // is not.
  EXPECT_EQ(runs(lowest(set, 1.0)), (std::vector<std::string>{"a", "d"}));
  EXPECT_TRUE(lowest(set, kNaN).empty());
  PySampleSet nans;
  nans.data = {sample("a", kNaN), sample("b", kNaN)};
  EXPECT_TRUE(lowest(nans, 1e-8).empty());
}

TEST(SampleSet, SeparateThenConcat) {
  PySampleSet set = PySampleSet::empty();
  set.data = {sample("r1", 1), sample("r2", 2), sample("r1", 3)};
  set.run_info["r1"] = InfoValue{std::string("one")};
  set.run_times["r2"].solving_time.solving_time = 2.0;
  // This time belongs to the set as a whole and cannot be split among runs, so the parts start
  // with empty measuring times.
  set.measuring_time.solving_time.solving_time = 9.0;
  auto parts = separate(set);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts["r1"].data.size(), 2u);
  EXPECT_EQ(parts["r1"].data[1].eval.objective, 3);
  EXPECT_EQ(parts["r1"].run_info.size(), 1u);
  EXPECT_TRUE(parts["r1"].run_times.empty());
  EXPECT_EQ(parts["r2"].measuring_time, PyMeasuringTime{});
  EXPECT_NE(parts["r1"].set_id, parts["r2"].set_id);

  // Passing r2 twice gives 2 + 1 + 1 = 4 samples and adds its run time to itself, 2.0 + 2.0 = 4.0.
  // The joined measuring time stays empty, as it is not derived from the run times.
  PySampleSet joined = concat({parts["r1"], parts["r2"], parts["r2"]});
  EXPECT_EQ(joined.data.size(), 4u);
  EXPECT_EQ(joined.run_times["r2"].solving_time.solving_time, 4.0);
  EXPECT_EQ(joined.run_info, set.run_info);
  EXPECT_EQ(joined.measuring_time, PyMeasuringTime{});
}

}  // namespace
}  // namespace quennic
