// The legacy sample-set records: sparse and dense entries, the text of dense
// arrays, the JSON forms of the records, and selecting and joining samples.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "../fuzz/legacy_json_check.hpp"
#include "error/error.hpp"
#include "sample_set/legacy/sample_set.hpp"
#include "util/json.hpp"
#include "util/json_reader.hpp"

namespace quennic::legacy {
namespace {

// Runs tables of small inputs through the legacy records and compares the results with text or
// values written out by hand. The first tests cover conversion between sparse and dense entries
// and the text of arrays; the next write and read the JSON forms and check the reader's messages.
// `sparse_set` then builds sets with predictable columns for selecting and joining, and the last
// test runs the files kept for the fuzzer. Results that may hold NaN are compared by text, with
// `isnan` or after replacing it, since NaN is unequal to itself.
const double kNaN = std::nan("");

// Runs `f` and gives the kind and message of the error it throws.
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    // Indexed by the number of the error kind, so 4, 5 and 6 have to stay TypeError, ValueError
    // and IndexError. Kinds 0 to 3 give an empty name and higher ones "other", which then fails
    // the comparison.
    const char* kinds[] = {"", "", "", "", "TypeError", "ValueError", "IndexError"};
    auto k = static_cast<std::size_t>(e.kind());
    return std::string(k < std::size(kinds) ? kinds[k] : "other") + ": " + e.message();
  }
  return "no error";
}

// ---- entries -------------------------------------------------------------------

TEST(CooFormat, ToArray) {
  // A sparse entry is written as one index list per axis, then the values, then the shape. In the
  // worked example the values 1, 2 and 3 sit at (0, 1), (1, 0) and (1, 2), which in rows of three
  // are the flat positions 1, 3 and 5. An empty shape is a scalar and holds one number, whatever
  // the indices say.
  struct Case {
    const char* name;
    CooFormat coo;
    ArrayFormat expected;
  };
  const Case cases[] = {
      {"worked example", {{{0, 1, 1}, {1, 0, 2}}, {1, 2, 3}, {2, 3}}, {{2, 3}, {0, 1, 0, 2, 0, 3}}},
      {"scalar takes the first value", {{{7}}, {4, 5}, {}}, {{}, {4}}},
      {"scalar without values", {{}, {}, {}}, {{}, {0}}},
      {"later value wins", {{{1, 1}}, {1, 2}, {3}}, {{3}, {0, 2, 0}}},
      {"no values, ragged axes", {{{1, 2}, {}}, {}, {2, 2}}, {{2, 2}, {0, 0, 0, 0}}},
      {"zero axis", {{{}}, {}, {0}}, {{0}, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.coo.to_array(), c.expected) << c.name;
}

// Covers four ways for an entry not to fit: a coordinate past the end of its axis, fewer index
// lists than axes, an index list shorter than the values, and a shape of 2^80 elements, which a
// 64-bit count cannot hold.
TEST(CooFormat, ToArrayRefusesPositionsOutsideTheShape) {
  const std::pair<CooFormat, const char*> cases[] = {
      {{{{0, 5}}, {1, 2}, {3}},
       "IndexError: Failed to get a mutable reference to the array at [5]. This might be caused "
       "by the shape mismatch. shape: [3]"},
      {{{{0}}, {1}, {2, 3}},
       "IndexError: Failed to get a mutable reference to the array at [0]. This might be caused "
       "by the shape mismatch. shape: [2, 3]"},
      {{{{0}, {1, 2}}, {1, 2}, {2, 3}},
       "IndexError: index out of bounds: the len is 1 but the index is 1"},
      {{{{0}}, {1}, {1ull << 40, 1ull << 40}},
       "ValueError: an array of shape [1099511627776, 1099511627776] is too big to be held"},
  };
  for (const auto& [coo, expected] : cases) {
    EXPECT_EQ(error_of([&] { coo.to_array(); }), expected);
  }
}

TEST(ArrayFormat, ToCooKeepsNonZerosInRowMajorOrder) {
  // The flat positions 0, 3, 4 and 5 hold the non-zeros; in rows of three they are (0, 0), (1, 0),
  // (1, 1) and (1, 2).
  ArrayFormat a{{2, 3}, {1, 0, 0, 2, 3, 4}};
  CooFormat expected{{{0, 1, 1, 1}, {0, 0, 1, 2}}, {1, 2, 3, 4}, {2, 3}};
  EXPECT_EQ(a.to_coo(), expected);
  // -0.0 equals zero and is dropped. Each axis keeps its index list even when nothing is left in
  // it.
  CooFormat zeros = ArrayFormat{{2, 3}, {0, -0.0, 0, 0, 0, 0}}.to_coo();
  EXPECT_EQ(zeros, (CooFormat{{{}, {}}, {}, {2, 3}}));
  // NaN is not equal to zero, so it is kept as a value. A scalar has no axes and thus no index
  // lists.
  CooFormat nan = ArrayFormat{{}, {kNaN}}.to_coo();
  EXPECT_TRUE(nan.non_zero_indices.empty() && nan.shape.empty());
  ASSERT_EQ(nan.non_zero_values.size(), 1u);
  EXPECT_TRUE(std::isnan(nan.non_zero_values[0]));
}

// ---- text of dense arrays --------------------------------------------------------

ArrayFormat iota(std::vector<std::uint64_t> shape) {
  // Each item holds its own flat position, so a shortened text shows which items were kept: in
  // shape {20, 30}, row 15 begins with 450.
  ArrayFormat a{shape, {}};
  a.data.resize(element_count(shape));
  for (std::size_t i = 0; i < a.data.size(); ++i) a.data[i] = static_cast<double>(i);
  return a;
}

TEST(ArrayText, NestsAndShortens) {
  // On the last two axes, a shortened text keeps five items from each end.
  std::string thousand = "[0, 1, 2, 3, 4, ..., 995, 996, 997, 998, 999]";
  // 499 items must still print in full, while the 600 and 1000 items below are shortened, so the
  // limit lies between 499 and 600.
  std::string four_hundred_ninety_nine = array_text(iota({499}));
  // Rows are parted by a line break and blocks of rows by a blank line. In shape {2, 0, 3} there
  // is nothing to print, and the text is one pair of brackets per axis, not two inner blocks.
  const std::pair<ArrayFormat, std::string> cases[] = {
      {{{}, {2.5}}, "2.5"},
      {{{3}, {1, -0.0, kNaN}}, "[1, -0, NaN]"},
      {{{2, 3}, {0, 1, 0, 2, 0, 3}}, "[[0, 1, 0],\n [2, 0, 3]]"},
      {iota({2, 1, 2}), "[[[0, 1]],\n\n [[2, 3]]]"},
      {{{2, 0, 3}, {}}, "[[[]]]"},
      {iota({1000}), thousand},
      {iota({20, 30}),
       "[[0, 1, 2, 3, 4, ..., 25, 26, 27, 28, 29],\n [30, 31, 32, 33, 34, ..., 55, 56, 57, 58, "
       "59],\n [60, 61, 62, 63, 64, ..., 85, 86, 87, 88, 89],\n [90, 91, 92, 93, 94, ..., 115, "
       "116, 117, 118, 119],\n [120, 121, 122, 123, 124, ..., 145, 146, 147, 148, 149],\n ...,\n "
       "[450, 451, 452, 453, 454, ..., 475, 476, 477, 478, 479],\n [480, 481, 482, 483, 484, ..., "
       "505, 506, 507, 508, 509],\n [510, 511, 512, 513, 514, ..., 535, 536, 537, 538, 539],\n "
       "[540, 541, 542, 543, 544, ..., 565, 566, 567, 568, 569],\n [570, 571, 572, 573, 574, ..., "
       "595, 596, 597, 598, 599]]"},
  };
  for (const auto& [array, expected] : cases) EXPECT_EQ(array_text(array), expected);
  EXPECT_EQ(four_hundred_ninety_nine.find("..."), std::string::npos);
  // Axes beyond the last two show three items on each side.
  std::string stacked = array_text(iota({8, 2, 40}));
  // Looks for the gap on the outer axis alone: the blank lines on both sides of the dots mark it
  // as a gap between blocks, not between rows or items.
  EXPECT_NE(stacked.find("]],\n\n ...,\n\n [["), std::string::npos) << stacked;
}

// ---- JSON forms ------------------------------------------------------------------

Record example_sparse() {
  // Two samples of two variables. `y` holds NaN and 1e16, the values whose JSON form is not plain
  // digits.
  SparseSolution s;
  s["x"] = {{{{0, 1, 1}, {1, 0, 2}}, {1, 2, 3}, {2, 3}},
            {{{0, 1, 1, 1}, {0, 0, 1, 2}}, {1, 2, 3, 4}, {2, 3}}};
  s["y"] = {{{{2}}, {kNaN}, {3}}, {{{1}}, {1e16}, {3}}};
  return Record{s, {1, 2}};
}

template <class T>
std::string json_of(const T& value) {
  JsonWriter w;
  write_json(w, value);
  // `take` is called on an rvalue, so the writer is given up here and cannot be used again.
  return std::move(w).take();
}

TEST(RecordJson, WritesTheLayoutAndReadsItBack) {
  Record r = example_sparse();
  std::string text = json_of(r);
  // Whole numbers are written with `.0` when they are values and without it when they are indices,
  // shapes or counts. NaN has no JSON form and becomes null.
  EXPECT_EQ(text, R"({"solution":{"Sparse":{"x":[[[[0,1,1],[1,0,2]],[1.0,2.0,3.0],[2,3]],)"
                  R"([[[0,1,1,1],[0,0,1,2]],[1.0,2.0,3.0,4.0],[2,3]]],)"
                  R"("y":[[[[2]],[null],[3]],[[[1]],[1e16],[3]]]}},"num_occurrences":[1,2]})");
  JsonReader in(text);
  Record back = read_record(in);
  in.finish();
  // NaN written as null reads back as NaN.
  EXPECT_EQ(text_form(back), text_form(r));
  // The same record in dense form has to survive the round trip too, NaN included.
  Record dense = r.to_dense();
  std::string dense_text = json_of(dense);
  JsonReader dense_in(dense_text);
  EXPECT_EQ(text_form(read_record(dense_in)), text_form(dense));
}

TEST(RecordJson, ReadsTheOtherForms) {
  // A struct may come as an object or as an array of its fields in order. The keys of an object
  // may be in any order, `other` is skipped, and the integer 5 is accepted for a value. The last
  // case is a dense array in its array form: version 1, shape [2], then the data.
  const std::pair<const char*, const char*> cases[] = {
      {R"([{"Dense":{}},[3]])", "Record(solution={}, num_occurrences=[3])"},
      {R"({"solution":{"Sparse":{"x":[{"shape":[2],"non_zero_values":[5],"non_zero_indices":[[1]]}]}},)"
       R"("num_occurrences":[],"other":[{}]})",
       "Record(solution={'x': [(([1],), [5.0], (2,))]}, num_occurrences=[])"},
      {R"({"solution":{"Dense":{"x":[[1,[2],[0.5,-1]]]}},"num_occurrences":[]})",
       "Record(solution={'x': [[0.5, -1]]}, num_occurrences=[])"},
  };
  for (auto [text, expected] : cases) {
    JsonReader in(text);
    EXPECT_EQ(text_form(read_record(in)), expected) << text;
  }
  // The text of an empty solution does not name its kind, so the kind is checked separately.
  JsonReader dense_empty(R"({"solution":{"Dense":{}},"num_occurrences":[]})");
  EXPECT_TRUE(read_record(dense_empty).is_dense());
}

TEST(RecordJson, RefusesWhatDoesNotFit) {
  // Dense arrays refuse an unknown field, where a record skips it. The shape [4294967296,
  // 4294967296] has 2^64 elements, a product that wraps to 0 in 64 bits and would then match the
  // empty data, yet it must be refused. In the last case the repeated `solution` is reported, not
  // the missing `num_occurrences`.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"solution":{"Sparse":{}}})", "missing field `num_occurrences`"},
      {R"({"solution":{"Full":{}},"num_occurrences":[]})",
       "unknown variant `Full`, expected `Sparse` or `Dense`"},
      {R"([{"Sparse":{}}])", "invalid length 1, expected struct PyRecord with 2 elements"},
      {R"({"solution":{"Sparse":{"x":[[[],[]]]}},"num_occurrences":[]})",
       "invalid length 2, expected struct COOFormat with 3 elements"},
      {R"({"solution":{"Dense":{"x":[{"v":1,"dim":[],"data":[1],"w":0}]}},"num_occurrences":[]})",
       "unknown field `w`, expected one of `v`, `dim`, `data`"},
      {R"({"solution":{"Dense":{"x":[{"v":2,"dim":[],"data":[1]}]}},"num_occurrences":[]})",
       "unknown array version: 2"},
      {R"({"solution":{"Dense":{"x":[{"v":1,"dim":[2],"data":[1]}]}},"num_occurrences":[]})",
       "data and dimension must match in size"},
      {R"({"solution":{"Dense":{"x":[{"v":1,"dim":[4294967296,4294967296],"data":[]}]}},)"
       R"("num_occurrences":[]})",
       "data and dimension must match in size"},
      {R"({"solution":{"Sparse":{}},"num_occurrences":[-1]})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"solution":{"Sparse":{}},"solution":{"Sparse":{}}})", "duplicate field `solution`"},
  };
  for (auto [text, expected] : cases) {
    // The reader is made inside the lambda, so an error raised while it is constructed would be
    // caught as well.
    std::string message = error_of([&] {
      JsonReader in(text);
      read_record(in);
    });
    // `rfind` with position 0 matches only at the start, so the message is compared as a prefix
    // and the column number after it is left open.
    EXPECT_EQ(message.rfind(std::string("ValueError: ") + expected + " at line 1 column ", 0), 0u)
        << message;
  }
}

TEST(EvaluationJson, NullReadsBackAsNaN) {
  Evaluation e;
  e.energy = {kNaN, 1.0};
  // Infinity is written as null as well, so it does not survive the round trip: the text below
  // shows it read back as NaN.
  e.objective = {std::numeric_limits<double>::infinity()};
  e.constraint_violations["c"] = {0.5, kNaN};
  e.constraint_forall["c"] = {{0, 1}, {2}};
  // The second sample has no values at all and must keep its place as an empty object.
  e.constraint_values = {{{"c", {kNaN}}}, {}};
  std::string text = json_of(e);
  EXPECT_EQ(text,
            R"({"energy":[null,1.0],"objective":[null],"constraint_violations":{"c":[0.5,null]},)"
            R"("constraint_forall":{"c":[[0,1],[2]]},"constraint_values":[{"c":[null]},{}],)"
            R"("penalty":{}})");
  JsonReader in(text);
  Evaluation back = read_evaluation(in);
  EXPECT_EQ(full_text(back),
            "Evaluation(energy=[NaN, 1.0], objective=[NaN], constraint_violations={\"c\": [0.5, "
            "NaN]}, constraint_forall={\"c\": [[0, 1], [2]]}, constraint_values=[{\"c\": [NaN]}, "
            "{}], penalty={})");
}

TEST(TimeRecordsJson, ReadsObjectsAndArrays) {
  // The times can be given by position, as in `[1,2,3]`, or by name. A field that is left out or
  // null reads as None, an unknown one such as `x` is skipped, and the sign of -0.0 is kept.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"solve":[1,2,3],"system":{}})",
       "MeasuringTime(solve=SolvingTime(preprocess=1, solve=2, postprocess=3), "
       "system=SystemTime(post_problem_and_instance_data=None, request_queue=None, "
       "fetch_problem_and_instance_data=None, fetch_result=None, deserialize_solution=None), "
       "total=None)"},
      {R"([{"solve":0.5,"x":[{}]},[null,null,null,null,1e-7],-0.0])",
       "MeasuringTime(solve=SolvingTime(preprocess=None, solve=0.5, postprocess=None), "
       "system=SystemTime(post_problem_and_instance_data=None, request_queue=None, "
       "fetch_problem_and_instance_data=None, fetch_result=None, "
       "deserialize_solution=0.0000001), total=-0)"},
  };
  for (auto [text, expected] : cases) {
    JsonReader in(text);
    EXPECT_EQ(text_form(read_measuring_time(in)), expected) << text;
  }
  // A NaN time and an absent one are both written as null, so JSON cannot tell them apart. 1e15 is
  // still written out in digits, whereas 1e16 in the record test has an exponent.
  EXPECT_EQ(json_of(MeasuringTime{{1.0, std::nullopt, kNaN}, {}, 1e15}),
            R"({"solve":{"preprocess":1.0,"solve":null,"postprocess":null},)"
            R"("system":{"post_problem_and_instance_data":null,"request_queue":null,)"
            R"("fetch_problem_and_instance_data":null,"fetch_result":null,)"
            R"("deserialize_solution":null},"total":1000000000000000.0})");
}

// ---- selecting and joining samples ---------------------------------------------------

// A sparse set of `n` samples of one variable `var` of shape (2,), one
// constraint `c` and one penalty `p`.
SampleSet sparse_set(std::size_t n, const std::string& var, double base) {
  // Sample i violates `c` by `i % 2`, so even samples are feasible and odd ones are not. It occurs
  // i + 1 times, which lets the tests tell samples apart by their counts: for n = 3 the violations
  // are {0, 1, 0} and the counts {1, 2, 3}. `base` sets apart the values of different sets. With n
  // = 0 the variable is not even named, but the forall rows are still there.
  SampleSet s;
  SparseSolution solution;
  for (std::size_t i = 0; i < n; ++i) {
    solution[var].push_back({{{i % 2}}, {base + static_cast<double>(i)}, {2}});
    s.record.num_occurrences.push_back(i + 1);
    s.evaluation.energy.push_back(base + static_cast<double>(i));
    s.evaluation.objective.push_back(base + static_cast<double>(i));
    s.evaluation.constraint_violations["c"].push_back(static_cast<double>(i % 2));
    s.evaluation.penalty["p"].push_back(0.5);
    s.evaluation.constraint_values.push_back({{"c", {static_cast<double>(i)}}});
  }
  s.record.solution = solution;
  s.evaluation.constraint_forall["c"] = {{0}};
  return s;
}

TEST(SampleSetSelect, KeepsTheForallRowsAndRefusesShortColumns) {
  SampleSet s = sparse_set(3, "x", 0);
  s.evaluation.constraint_forall["c"] = {{7}};
  SampleSet picked = s.feasible(1e-5, 1e-8);
  // The violations are {0, 1, 0}, so samples 0 and 2 are kept, with counts 1 and 3.
  EXPECT_EQ(picked.record.num_occurrences, (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(picked.evaluation.constraint_forall, s.evaluation.constraint_forall);
  EXPECT_EQ(s.infeasible(1e-5, 1e-8).evaluation.energy, (std::vector<double>{1}));

  // `energy` now has two entries, but the feasible sample 2 needs a third; the selection must fail
  // and not return a shorter column.
  s.evaluation.energy.pop_back();
  EXPECT_EQ(error_of([&] { s.feasible(1e-5, 1e-8); }),
            "IndexError: cannot select sample 2: `energy` holds 2 entries");
  // An empty column is an absent one, not a short one, so the selection succeeds and leaves it
  // empty.
  s.evaluation.energy.clear();
  EXPECT_TRUE(s.feasible(1e-5, 1e-8).evaluation.energy.empty());
}

TEST(SampleSetFilters, RefuseViolationsNotOnePerSample) {
  // A sample without a violation would be in neither part.
  SampleSet s = sparse_set(3, "x", 0);
  // Two violations remain for three samples. All three filters must refuse with the same message,
  // since they share the test for feasibility.
  s.evaluation.constraint_violations["c"].pop_back();
  const char* expected =
      "IndexError: cannot test every sample for feasibility: `constraint_violations[c]` holds 2 "
      "entries, but the set has 3 samples";
  EXPECT_EQ(error_of([&] { s.feasible(1e-5, 1e-8); }), expected);
  EXPECT_EQ(error_of([&] { s.infeasible(1e-5, 1e-8); }), expected);
  EXPECT_EQ(error_of([&] { s.lowest(1e-5, 1e-8); }), expected);
  // Now there is a violation too many. The size of the set follows it to 4, so the feasibility
  // test passes, and the error comes later, when the infeasible sample 3 is picked and has no
  // `num_occurrences`.
  s.evaluation.constraint_violations["c"] = {0, 1, 0, 1};
  EXPECT_EQ(s.size(), 4u);
  EXPECT_EQ(error_of([&] { s.infeasible(1e-5, 1e-8); }),
            "IndexError: cannot select sample 3: `num_occurrences` holds 3 entries");
}

TEST(SampleSetJoin, AlignsColumnsByName) {
  SampleSet a = sparse_set(2, "x", 0);
  SampleSet b = sparse_set(3, "y", 10);
  // Renames the constraint of `b` from `c` to `d`, so that the two sets share no variable and no
  // constraint, and each side needs padding for the other's names.
  b.evaluation.constraint_violations["d"] = b.evaluation.constraint_violations["c"];
  b.evaluation.constraint_violations.erase("c");
  b.evaluation.constraint_forall = {{"d", {{1}}}};
  // With no penalty and no energy in `b`, its three samples must be padded: 0 for the penalty, NaN
  // for the energy.
  b.evaluation.penalty.clear();
  b.evaluation.energy.clear();
  SampleSet joined = concatenate({a, b});
  const auto& solution = std::get<SparseSolution>(joined.record.solution);
  ASSERT_EQ(solution.at("x").size(), 5u);
  ASSERT_EQ(solution.at("y").size(), 5u);
  // Sample 2 is the first from `b`, which has no `x`: it gets an entry without values, in the
  // shape {2} that `x` has in `a`.
  EXPECT_EQ(solution.at("x")[2], (CooFormat{{{}}, {}, {2}}));
  EXPECT_EQ(solution.at("y")[0], (CooFormat{{{}}, {}, {2}}));
  // The samples of `b` follow the two of `a`, so its first entry lands at index 2.
  EXPECT_EQ(solution.at("y")[2], std::get<SparseSolution>(b.record.solution).at("y")[0]);
  const Evaluation& e = joined.evaluation;
  // A sample never checked against a constraint has a NaN violation of it.
  auto nan_as_minus_one = [](std::vector<double> v) {
    for (double& x : v) x = std::isnan(x) ? -1.0 : x;
    return v;
  };
  EXPECT_EQ(nan_as_minus_one(e.constraint_violations.at("c")),
            (std::vector<double>{0, 1, -1, -1, -1}));
  EXPECT_EQ(nan_as_minus_one(e.constraint_violations.at("d")),
            (std::vector<double>{-1, -1, 0, 1, 0}));
  EXPECT_EQ(e.penalty.at("p"), (std::vector<double>{0.5, 0.5, 0, 0, 0}));
  EXPECT_EQ(e.energy.size(), 5u);
  // Index 4 is the last sample of `b` and is padded; index 1 comes from `a` and is still its base
  // 0 plus 1.
  EXPECT_TRUE(std::isnan(e.energy[4]) && e.energy[1] == 1.0);
  EXPECT_EQ(e.constraint_forall.size(), 2u);
  // Every sample has values of every constraint with forall rows.
  ASSERT_EQ(e.constraint_values.size(), 5u);
  for (const FloatColumns& values : e.constraint_values) {
    EXPECT_TRUE(values.contains("c") && values.contains("d"));
  }
  EXPECT_EQ(joined.measuring_time, MeasuringTime{});
  // The joined set selects like any other: no sample was checked against both
  // constraints.
  EXPECT_EQ(joined.feasible(0, 0).record.num_occurrences, std::vector<std::uint64_t>{});
  // A NaN violation counts as infeasible, so the two filters still split the set: none of the five
  // samples in one part, all five in the other.
  EXPECT_EQ(joined.infeasible(0, 0).record.num_occurrences,
            (std::vector<std::uint64_t>{1, 2, 1, 2, 3}));
}

TEST(SampleSetJoin, Refuses) {
  SampleSet a = sparse_set(2, "x", 0);
  SampleSet dense = a;
  dense.record = a.record.to_dense();
  SampleSet ragged = a;
  ragged.evaluation.objective.pop_back();
  SampleSet other_rows = a;
  other_rows.evaluation.constraint_forall["c"] = {{1}};
  // A copy to compare with after each refused `extend`. The comparison with == works because
  // `sparse_set` produces no NaN.
  SampleSet before = a;
  const std::pair<SampleSet, const char*> cases[] = {
      {dense, "ValueError: Failed to extend the sparse solution with the dense solution."},
      {ragged,
       "ValueError: cannot join sample sets: `objective` of the appended set holds 1 entries, "
       "but the set has 2 samples"},
      {other_rows,
       "ValueError: cannot join sample sets: the forall rows of the constraint `c` differ"},
  };
  for (const auto& [other, expected] : cases) {
    EXPECT_EQ(error_of([&] { a.extend(other); }), expected);
    // The same `a` is used for all the cases, so a refused join that left something behind would
    // also spoil those after it.
    EXPECT_EQ(a, before);
  }
  // The message names the extended set first, so swapping the two sets swaps the words.
  EXPECT_EQ(error_of([&] { dense.extend(a); }),
            "ValueError: Failed to extend the dense solution with the sparse solution.");
  // `concatenate` names the faulty set by its position counted from 0, where `extend` calls it the
  // appended set.
  EXPECT_EQ(error_of([&] {
              concatenate({a, ragged});
            }),
            "ValueError: cannot join sample sets: `objective` of the sample set at position 1 "
            "holds 1 entries, but the set has 2 samples");
  EXPECT_EQ(error_of([] { concatenate({}); }), "ValueError: empty list is invalid");
}

// ---- the fuzzer's files ---------------------------------------------------------

// The JSON seeds and every input a fuzzer once failed on: each reading ends in
// a record or in the reader's error, and what reads writes JSON that reads
// back to itself.
TEST(FuzzFiles, LegacyJsonReadsBack) {
  // The folders are found from the source directory given at compile time, so the test does not
  // depend on where it is run.
  const std::filesystem::path root(QUENNIC_SOURCE_DIR);
  std::size_t files = 0;
  for (const char* folder : {"tests/fuzz/seeds", "tests/fuzz/regressions/legacy_json"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      // In the seeds folder only `.json` files are read; in the regressions folder a file is read
      // whatever its extension.
      if (entry.path().parent_path().filename() == "seeds" && entry.path().extension() != ".json") {
        continue;
      }
      SCOPED_TRACE(entry.path().string());
      // Opened as binary so that the check gets the exact bytes, with no line endings translated.
      std::ifstream in(entry.path(), std::ios::binary);
      std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      // An input that the reader refuses is a valid outcome, so the check has to deal with that
      // error itself; an exception that gets out of it fails the test.
      EXPECT_NO_THROW(check_legacy_json(bytes));
      ++files;
    }
  }
  // Without this, folders that exist but are empty would let the test pass with nothing checked.
  EXPECT_GT(files, 10u);
}

}  // namespace
}  // namespace quennic::legacy
