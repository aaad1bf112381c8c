// Random instance-data generation: the generator, range emptiness and
// draws, the dependency order of placeholders and the draw order of values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "interpreter/generation/instance_data.hpp"
#include "interpreter/generation/range.hpp"
#include "interpreter/generation/rng.hpp"
#include "interpreter/schema/model.hpp"
#include "model_builders.hpp"

namespace quennic {
namespace {

using namespace build;

// These extremes are the ends where stepping by one or widening overflows, so the tables below
// lean on them. kNaN is `const` instead of `constexpr` because std::nan is a library call.
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

using SB = PyBound<std::uint64_t>;
using VB = PyBound<double>;

// ---- the generator -------------------------------------------------------

TEST(Rng, XoshiroFollowsThePublishedAlgorithm) {
  // The first output can be worked by hand: the second word is 2, 2 * 5 = 10, rotated left by 7
  // gives 1280, and 1280 * 9 = 11520. The step then turns that word into 2 ^ (3 ^ 1) = 0, so the
  // second output is 0. Small words like these make a wrong shift or rotation show at once.
  auto rng = Xoshiro256StarStar::from_state({1, 2, 3, 4});
  const std::uint64_t expected[] = {
      11520, 0, 1509978240, 1215971899390074240ull, 1216172134540287360ull, 607988272756665600ull};
  for (std::uint64_t e : expected) EXPECT_EQ(rng.next_u64(), e);
}

// Pins the seeding path in two steps: SplitMix64 itself against known numbers, then the
// generator's state against SplitMix64. A change in either would alter what a given seed produces.
TEST(Rng, SeedingGoesThroughSplitMix64) {
  SplitMix64 sm(0);
  EXPECT_EQ(sm.next_u64(), 0xe220a8397b1dcdafull);
  EXPECT_EQ(sm.next_u64(), 0x6e789e6aa1b965f4ull);
  // The seeded state is the first four SplitMix64 outputs.
  SplitMix64 again(0);
  auto state = Xoshiro256StarStar::seed_from_u64(0).state();
  // `again` is a fresh SplitMix64 because `sm` has already given two outputs. The words are
  // compared in order, so a permuted state fails too.
  for (std::uint64_t w : state) EXPECT_EQ(w, again.next_u64());
  // An all-zero state would only ever give zeros.
  EXPECT_EQ(Xoshiro256StarStar::from_state({0, 0, 0, 0}).state(), state);
}

// Compares whole states, not outputs. Two independent 256-bit seeds coincide with negligible
// probability, so a failure means the seeding repeats itself.
TEST(Rng, OsSeedingDiffers) {
  EXPECT_NE(Xoshiro256StarStar::from_os().state(), Xoshiro256StarStar::from_os().state());
}

// ---- range texts and checks ----------------------------------------------

TEST(Range, DebugText) {
  // The start lies above the end here: making the text must not depend on the range being valid,
  // since the error for an invalid range quotes it.
  EXPECT_EQ(debug_text(PySizeRange{SB::included(5), SB::excluded(2)}),
            "PySizeRange { start: Included(5), end: Excluded(2) }");
  EXPECT_EQ(debug_text(PySizeRange{SB::unbounded(), SB::included(kU64Max)}),
            "PySizeRange { start: Unbounded, end: Included(18446744073709551615) }");
  EXPECT_EQ(debug_text(PyValueRange{VB::excluded(0.5), VB::unbounded()}),
            "PyValueRange { start: Excluded(0.5), end: Unbounded }");
  // Whole floats keep a trailing `.0`, while large magnitudes switch to exponent form without one:
  // 2.0 but 1e16.
  EXPECT_EQ(debug_text(PyValueRange{VB::included(2.0), VB::included(1e16)}),
            "PyValueRange { start: Included(2.0), end: Included(1e16) }");
  EXPECT_EQ(debug_text(PyValueRange{VB::included(1.5e-5), VB::excluded(kInf)}),
            "PyValueRange { start: Included(1.5e-5), end: Excluded(inf) }");
  // NaN has to be printable as well, because a range with a NaN end is refused with a message that
  // contains this text.
  EXPECT_EQ(debug_text(PyValueRange{VB::included(-kInf), VB::included(kNaN)}),
            "PyValueRange { start: Included(-inf), end: Included(NaN) }");
}

// One row of the table. Validity and emptiness are separate verdicts: a range may pass the check
// and still hold no value, as 3..3 does.
struct SizeCase {
  const char* name;
  PySizeRange range;
  bool valid;  // passes the check after reading
  bool empty;
};

class SizeRanges : public ::testing::TestWithParam<SizeCase> {};

// Runs both checks on a row. The expected message is built with debug_text, so the exact wording
// of bounds is pinned only in the DebugText test.
TEST_P(SizeRanges, CheckAndEmptiness) {
  const SizeCase& c = GetParam();
  auto err = error_of([&] { check_range(c.range); });
  if (c.valid) {
    EXPECT_FALSE(err) << err->message();
  } else {
    ASSERT_TRUE(err);
    EXPECT_EQ(err->kind(), ErrorKind::ValueError);
    EXPECT_EQ(err->message(), "Invalid range: " + debug_text(c.range));
  }
  // Asked for refused ranges too, so is_empty has to give an answer without relying on check_range
  // having passed.
  EXPECT_EQ(is_empty(c.range), c.empty);
}

// The verdicts fit a reading as half-open start..end that is refused when start > end. Closed
// 3..=2 becomes 3..3, valid but empty; closed 5..=1 becomes 5..2, refused. Excluding kU64Max as a
// start leaves no next integer, so that range must count as empty and not wrap round to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, SizeRanges,
    ::testing::Values(
        SizeCase{"closed_1_5", {SB::included(1), SB::included(5)}, true, false},
        SizeCase{"range_5_2", {SB::included(5), SB::excluded(2)}, false, true},
        SizeCase{"range_3_3", {SB::included(3), SB::excluded(3)}, true, true},
        SizeCase{"closed_3_2", {SB::included(3), SB::included(2)}, true, true},
        SizeCase{"closed_5_1", {SB::included(5), SB::included(1)}, false, true},
        SizeCase{"range_0_0", {SB::included(0), SB::excluded(0)}, true, true},
        SizeCase{"open_2_3", {SB::excluded(2), SB::excluded(3)}, true, true},
        SizeCase{"open_max_0", {SB::excluded(kU64Max), SB::excluded(0)}, false, true},
        SizeCase{"open_max_unbounded", {SB::excluded(kU64Max), SB::unbounded()}, true, true},
        SizeCase{"below_0", {SB::unbounded(), SB::excluded(0)}, true, true},
        SizeCase{"closed_max_max", {SB::included(kU64Max), SB::included(kU64Max)}, true, false},
        SizeCase{"everything", {SB::unbounded(), SB::unbounded()}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The same two verdicts for floats. They can disagree in the other direction as well: `nan_end` is
// refused although it is not reported empty.
struct ValueCase {
  const char* name;
  PyValueRange range;
  bool valid;
  bool empty;
};

class ValueRanges : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueRanges, CheckAndEmptiness) {
  const ValueCase& c = GetParam();
  // error_of turns a thrown error into a value, so that a row can expect either outcome.
  auto err = error_of([&] { check_range(c.range); });
  if (c.valid) {
    EXPECT_FALSE(err) << err->message();
  } else {
    ASSERT_TRUE(err);
    EXPECT_EQ(err->kind(), ErrorKind::ValueError);
    EXPECT_EQ(err->message(), "Invalid range: " + debug_text(c.range));
  }
  EXPECT_EQ(is_empty(c.range), c.empty);
}

// Floats get no allowance of one step: 2.0..=1.0 is refused, whereas the integer 3..=2 passes.
// Comparisons with NaN are false, so emptiness alone cannot catch a NaN end. Nothing finite lies
// below -kMax, which makes that excluded end empty, but an included end of -inf is not reported
// empty.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueRanges,
    ::testing::Values(
        ValueCase{"closed", {VB::included(-1.0), VB::included(1.0)}, true, false},
        ValueCase{"constant", {VB::included(3.0), VB::included(3.0)}, true, false},
        ValueCase{"reversed", {VB::included(2.0), VB::included(1.0)}, false, true},
        ValueCase{"open_equal", {VB::excluded(2.0), VB::excluded(2.0)}, true, true},
        ValueCase{"half_open_equal", {VB::included(2.0), VB::excluded(2.0)}, true, true},
        ValueCase{"nan_end", {VB::included(0.0), VB::included(kNaN)}, false, false},
        ValueCase{"below_most_negative", {VB::unbounded(), VB::excluded(-kMax)}, true, true},
        ValueCase{"at_most_anything", {VB::unbounded(), VB::included(-kInf)}, true, false},
        ValueCase{"everything", {VB::unbounded(), VB::unbounded()}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- draws ---------------------------------------------------------------

TEST(SizeDraw, StaysInsideItsRange) {
  // Each range holds at most five values, so 400 draws can be expected to reach both ends. The
  // last one touches kU64Max, where an end computed as value + 1 would wrap to 0.
  const PySizeRange ranges[] = {{SB::included(1), SB::included(5)},
                                {SB::excluded(10), SB::excluded(13)},
                                {SB::unbounded(), SB::excluded(2)},
                                {SB::included(kU64Max - 1), SB::unbounded()}};
  auto rng = Xoshiro256StarStar::seed_from_u64(7);
  for (const PySizeRange& r : ranges) {
    // Turns the bounds into inclusive ends: excluded 10 and 13 become 11 and 12. The plain + 1 and
    // - 1 are enough only because no row excludes kU64Max as a start or 0 as an end.
    const std::uint64_t lo = r.start.kind == BoundKind::Unbounded  ? 0
                             : r.start.kind == BoundKind::Excluded ? r.start.value + 1
                                                                   : r.start.value;
    const std::uint64_t hi = r.end.kind == BoundKind::Unbounded  ? kU64Max
                             : r.end.kind == BoundKind::Excluded ? r.end.value - 1
                                                                 : r.end.value;
    bool seen_lo = false, seen_hi = false;
    for (int i = 0; i < 400; ++i) {
      const std::uint64_t v = sample_single(r, rng);
      ASSERT_GE(v, lo) << debug_text(r);
      ASSERT_LE(v, hi) << debug_text(r);
      seen_lo |= v == lo;
      seen_hi |= v == hi;
    }
    // Reaching both ends catches an off-by-one that narrows the range, which the two bound checks
    // in the loop would let through.
    EXPECT_TRUE(seen_lo && seen_hi) << debug_text(r);
  }
}

// The range holds 2^64 values, a count that does not fit in 64 bits. It therefore needs its own
// path, and the raw word is the result.
TEST(SizeDraw, WholeRangeIsOneRawDraw) {
  auto rng = Xoshiro256StarStar::seed_from_u64(1);
  auto copy = rng;
  EXPECT_EQ(sample_single(PySizeRange{SB::included(0), SB::included(kU64Max)}, rng),
            copy.next_u64());
  // Equal states show that exactly one word was used, with no second draw after it.
  EXPECT_EQ(rng.state(), copy.state());
}

// 3..3 passes check_range, as the row `range_3_3` shows, so sampling must refuse an empty range on
// its own.
TEST(SizeDraw, EmptyRangeIsRefused) {
  auto rng = Xoshiro256StarStar::seed_from_u64(1);
  auto err = error_of([&] { sample_single(PySizeRange{SB::included(3), SB::excluded(3)}, rng); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind(), ErrorKind::ValueError);
  EXPECT_EQ(err->message(), "cannot sample empty range");
}

TEST(ValueDraw, StaysInsideItsRange) {
  // `lo_in` and `hi_in` say whether a draw may equal that end.
  struct Case {
    PyValueRange range;
    double lo, hi;
    bool lo_in, hi_in;
  };
  // The last three rows fix what a missing bound means for floats. With both missing the range is
  // [0, 1), not the whole line; with only the end missing it runs up to kMax, and with only the
  // start missing it begins at -kMax. The range up to 1e-300 checks that rounding does not land on
  // an excluded end.
  const Case cases[] = {
      {{VB::included(-1.0), VB::included(1.0)}, -1.0, 1.0, true, true},
      {{VB::excluded(0.0), VB::excluded(1e-300)}, 0.0, 1e-300, false, false},
      {{VB::excluded(2.0), VB::included(3.0)}, 2.0, 3.0, false, true},
      {{VB::included(10.0), VB::excluded(20.0)}, 10.0, 20.0, true, false},
      {{VB::unbounded(), VB::unbounded()}, 0.0, 1.0, true, false},
      {{VB::included(0.0), VB::unbounded()}, 0.0, kMax, true, true},
      {{VB::unbounded(), VB::excluded(-1.0)}, -kMax, -1.0, true, false},
  };
  auto rng = Xoshiro256StarStar::seed_from_u64(99);
  for (const Case& c : cases) {
    for (int i = 0; i < 300; ++i) {
      const double v = sample_single(c.range, rng);
      ASSERT_TRUE(c.lo_in ? v >= c.lo : v > c.lo) << debug_text(c.range) << " " << v;
      ASSERT_TRUE(c.hi_in ? v <= c.hi : v < c.hi) << debug_text(c.range) << " " << v;
    }
  }
}

// A range of one value still advances the generator, so turning a hint into a constant does not
// shift the values drawn after it.
TEST(ValueDraw, ConstantStillConsumesOneDraw) {
  auto rng = Xoshiro256StarStar::seed_from_u64(5);
  auto copy = rng;
  EXPECT_EQ(sample_single(PyValueRange{VB::included(3.0), VB::included(3.0)}, rng), 3.0);
  // Advances the copy by the one word that the constant draw is expected to use.
  copy.next_u64();
  EXPECT_EQ(rng.state(), copy.state());
}

TEST(ValueDraw, SkippingDrawsAsManyAsDrawing) {
  // Every form of range, the one that draws again near its excluded end
  // (a value that rounds up to 1.0 + 2^-52 there) included.
  const PyValueRange ranges[] = {
      {VB::included(-1.0), VB::included(1.0)},
      {VB::excluded(-1.0), VB::included(1.0)},
      {VB::excluded(-1.0), VB::excluded(1.0)},
      {VB::excluded(-1.0), VB::unbounded()},
      {VB::unbounded(), VB::unbounded()},
      {VB::included(0.0), VB::unbounded()},
      {VB::included(1.0), VB::excluded(1.0 + 0x1p-52)},
      {VB::unbounded(), VB::excluded(1.0)},
      {VB::included(-kMax), VB::excluded(kMax)},
  };
  // Skipping cannot simply advance by 1000 words: where a draw is repeated, 1000 values use more
  // than that. Comparing the final states catches a skip that comes out too short or too long.
  for (const PyValueRange& r : ranges) {
    auto drawn = Xoshiro256StarStar::seed_from_u64(17);
    auto skipped = drawn;
    for (int i = 0; i < 1000; ++i) sample_single(r, drawn);
    skip_samples(r, skipped, 1000);
    EXPECT_EQ(drawn.state(), skipped.state()) << debug_text(r);
  }
  // Skipping refuses an empty range with the same error as drawing, so a caller that skips values
  // does not hide a bad hint.
  auto rng = Xoshiro256StarStar::seed_from_u64(1);
  auto err = error_of([&] {
    skip_samples(PyValueRange{VB::excluded(2.0), VB::excluded(2.0)}, rng, 3);
  });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message(), "cannot sample empty range");
}

// The end lies one step below kMax on purpose. An open end above 0.0, tested in
// StaysInsideItsRange, reaches kMax itself without this error.
TEST(ValueDraw, ScaleOverflowIsRefused) {
  // The width is finite, but dividing it by 1 - 2^-52 overflows.
  const PyValueRange r{VB::included(0.0), VB::included(std::nextafter(kMax, 0.0))};
  auto rng = Xoshiro256StarStar::seed_from_u64(5);
  auto err = error_of([&] { sample_single(r, rng); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind(), ErrorKind::ValueError);
  // The whole float line takes the other branch and succeeds.
  EXPECT_FALSE(error_of([&] {
    // The width 2 * kMax is infinite as a double, so these draws cannot be scaled by the width.
    sample_single(PyValueRange{VB::included(-kMax), VB::included(kMax)}, rng);
  }));
}

// Excluded 2.0 at both ends is valid for check_range, so here too the refusal has to come from
// sampling.
TEST(ValueDraw, EmptyRangeIsRefused) {
  auto rng = Xoshiro256StarStar::seed_from_u64(1);
  auto err = error_of([&] {
    sample_single(PyValueRange{VB::excluded(2.0), VB::excluded(2.0)}, rng);
  });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message(), "cannot sample empty range");
}

// The conversion drops the fraction and clamps to the unsigned 64-bit range: 7.9 gives 7, a
// negative draw gives 0, and 1e30 gives the largest integer, which as a double rounds to 2^64.
TEST(GenElement, IntegerValuesAreTruncatedIntoTheUnsignedRange) {
  struct Case {
    PyValueRange value;
    double expected;
  };
  const Case cases[] = {
      {{VB::included(7.9), VB::included(7.9)}, 7.0},
      {{VB::included(-5.0), VB::included(-1.0)}, 0.0},
      {{VB::included(1e30), VB::included(1e30)}, 18446744073709551616.0},
  };
  auto rng = Xoshiro256StarStar::seed_from_u64(3);
  // The expected values do not depend on the seed: two ranges are constants, and in the third
  // every draw is negative and ends at 0.
  for (const Case& c : cases) {
    InstanceDataHint hint;
    hint.value = c.value;
    EXPECT_EQ(hint.gen_element(rng, true), c.expected) << debug_text(c.value);
  }
  InstanceDataHint hint;
  hint.value = {VB::included(7.9), VB::included(7.9)};
  // With the integer flag off, the same constant comes back untouched.
  EXPECT_EQ(hint.gen_element(rng, false), 7.9);
}

// ---- drawing one placeholder ---------------------------------------------

InstanceDataHint hint_with(PySizeRange size, PyValueRange value) {
  // Starts from a default hint and replaces only the two ranges.
  InstanceDataHint h;
  h.size = size;
  h.value = value;
  return h;
}

// The draw order is part of the result for a seed. For a dense array both open sizes come first,
// then the values; the fixed 2 uses no draw.
TEST(GenerateValue, DenseDrawsAllSizesBeforeAnyValue) {
  const InstanceDataHint hint;  // sizes 1..5, values [-1, 1]
  const std::vector<DimLength> dims = {std::nullopt, 2, std::nullopt};
  auto rng = Xoshiro256StarStar::seed_from_u64(11);
  // `replay` starts from the same state and repeats the expected draws by hand. Any difference in
  // order or number shows in the values or in the final state.
  auto replay = rng;
  GenerationBudget budget(1 << 20);
  InstanceDataValue v = generate_value(rng, false, dims, false, hint, budget);

  const std::uint64_t n0 = sample_single(hint.size, replay);
  const std::uint64_t n2 = sample_single(hint.size, replay);
  ASSERT_EQ(v.kind(), InstanceDataValue::Kind::Array);
  EXPECT_EQ(v.array().shape, (std::vector<std::uint64_t>{n0, 2, n2}));
  ASSERT_EQ(v.array().data.size(), n0 * 2 * n2);
  // The flat data is in draw order, so the values can be replayed without working out indices.
  for (double x : v.array().data) EXPECT_EQ(x, sample_single(hint.value, replay));
  EXPECT_EQ(rng.state(), replay.state());
}

// In a jagged array each row's length is drawn just before that row's values, so the lengths
// cannot be drawn in advance as for a dense one.
TEST(GenerateValue, JaggedInterleavesLengthsAndValues) {
  const InstanceDataHint hint =
      hint_with({SB::included(0), SB::included(3)}, {VB::included(0.0), VB::excluded(10.0)});
  const std::vector<DimLength> dims = {3, std::nullopt};
  auto rng = Xoshiro256StarStar::seed_from_u64(2024);
  auto replay = rng;
  GenerationBudget budget(1 << 20);
  InstanceDataValue v = generate_value(rng, true, dims, true, hint, budget);

  NestedVec::List rows;
  for (int r = 0; r < 3; ++r) {
    const std::uint64_t len = sample_single(hint.size, replay);
    NestedVec::List row;
    for (std::uint64_t i = 0; i < len; ++i) {
      // Truncation alone matches the integer conversion here, because the values lie in [0, 10)
      // and never need clamping.
      row.emplace_back(std::trunc(sample_single(hint.value, replay)));
    }
    rows.emplace_back(std::move(row));
  }
  ASSERT_EQ(v.kind(), InstanceDataValue::Kind::Jagged);
  EXPECT_EQ(v.jagged().dim, 2u);
  EXPECT_TRUE(v.jagged().data == NestedVec(std::move(rows)));
  EXPECT_EQ(rng.state(), replay.state());
}

// Two dimensions are asked for, but the size range allows only 0, so the outer list has no inner
// list to show a second level and the result reports one dimension.
TEST(GenerateValue, EmptyOuterListLosesADimension) {
  const InstanceDataHint hint = hint_with({SB::included(0), SB::included(0)}, {});
  const std::vector<DimLength> dims = {std::nullopt, std::nullopt};
  auto rng = Xoshiro256StarStar::seed_from_u64(1);
  GenerationBudget budget(1 << 20);
  InstanceDataValue v = generate_value(rng, false, dims, true, hint, budget);
  ASSERT_EQ(v.kind(), InstanceDataValue::Kind::Jagged);
  EXPECT_EQ(v.jagged().dim, 1u);
}

TEST(GenerateValue, HugeSizesEndInMemoryError) {
  const InstanceDataHint hint = hint_with({SB::included(1), SB::unbounded()}, {});
  auto rng = Xoshiro256StarStar::seed_from_u64(1);
  for (bool jagged : {false, true}) {
    // Three ways to be too big: one fixed length beyond the budget, a product of lengths that
    // overflows 64 bits, and lengths drawn from an unbounded range.
    for (std::vector<DimLength> dims :
         {std::vector<DimLength>{std::uint64_t{1} << 40}, std::vector<DimLength>{kU64Max, kU64Max},
          std::vector<DimLength>{std::nullopt, std::nullopt}}) {
      // A new budget for each case, so that nothing charged by an earlier failure can cause the
      // next one.
      GenerationBudget budget(std::uint64_t{1} << 30);
      auto err = error_of([&] { generate_value(rng, false, dims, jagged, hint, budget); });
      ASSERT_TRUE(err);
      EXPECT_EQ(err->kind(), ErrorKind::MemoryError);
    }
  }
}

// A missing `expected` means the number is refused; only then is `text` compared.
struct UsizeCase {
  double x;
  std::optional<std::uint64_t> expected;
  const char* text;
};

// 2^64 is the first whole number past the unsigned range and must be refused, not clamped as in
// gen_element. Its text is the shortest digits that identify the double, padded with zeros. Unlike
// debug_text, this message writes -1 without `.0`.
TEST(F64ToUsize, AcceptsWholeNonNegativeNumbersOnly) {
  const UsizeCase cases[] = {
      {0.0, 0, ""},
      {-0.0, 0, ""},
      {3.0, 3, ""},
      {9007199254740992.0, 9007199254740992ull, ""},
      {2.5, std::nullopt, "2.5"},
      {-1.0, std::nullopt, "-1"},
      {kNaN, std::nullopt, "NaN"},
      {kInf, std::nullopt, "inf"},
      {18446744073709551616.0, std::nullopt, "18446744073709552000"},
  };
  for (const UsizeCase& c : cases) {
    if (c.expected) {
      EXPECT_EQ(f64_to_usize(c.x), *c.expected);
      continue;
    }
    auto err = error_of([&] { f64_to_usize(c.x); });
    ASSERT_TRUE(err) << c.text;
    EXPECT_EQ(err->kind(), ErrorKind::ModelingError);
    EXPECT_EQ(err->message(), std::string("Expected an integer, but got ") + c.text);
  }
}

// ---- the order of generation ---------------------------------------------

struct OrderCase {
  const char* name;
  // Nodes are numbered from 0 and named A, B, C and so on by that number.
  std::size_t nodes;
  // An edge {from, to} means that `from` has to be generated before `to`.
  std::vector<std::pair<std::size_t, std::size_t>> edges;
  std::vector<std::size_t> order;  // empty: a cycle at `cycle_at`
  std::size_t cycle_at;
};

class GenerationOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(GenerationOrder, DepthFirst) {
  const OrderCase& c = GetParam();
  schema::DependencyGraph g;
  for (std::size_t k = 0; k < c.nodes; ++k) g.names.push_back(std::string(1, char('A' + k)));
  // Names and both adjacency lists get one entry for each node before any edge is added.
  g.out.resize(c.nodes);
  g.in.resize(c.nodes);
  for (auto [from, to] : c.edges) g.add_edge(from, to);
  if (!c.order.empty()) {
    EXPECT_EQ(schema::generation_order(g), c.order);
    return;
  }
  auto err = error_of([&] { schema::generation_order(g); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind(), ErrorKind::ModelingError);
  const std::string name(1, char('A' + c.cycle_at));
  EXPECT_EQ(err->message(), "Cyclic dependency found in placeholders: Cycle { node: " +
                                std::to_string(c.cycle_at) + ", placeholder: \"" + name + "\" }");
}

// The orders match a depth-first walk from node 0 with the finishing order reversed. In `diamond`
// the nodes finish as 3, 1, 2, 0, which gives 0, 2, 1, 3; independent nodes come out last first.
// In the cycles, the node named is the one whose edge leads back to where the walk entered: 1 in
// `two_cycle`, 2 in `three_cycle`.
INSTANTIATE_TEST_SUITE_P(
    Table, GenerationOrder,
    ::testing::Values(OrderCase{"independent", 3, {}, {2, 1, 0}, 0},
                      OrderCase{"scalar_before_array", 2, {{0, 1}}, {0, 1}, 0},
                      OrderCase{"later_name_first", 2, {{1, 0}}, {1, 0}, 0},
                      OrderCase{"chain", 3, {{2, 1}, {1, 0}}, {2, 1, 0}, 0},
                      OrderCase{"diamond", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, {0, 2, 1, 3}, 0},
                      OrderCase{"repeated_edge", 2, {{0, 1}, {0, 1}}, {0, 1}, 0},
                      OrderCase{"self_loop", 2, {{1, 1}}, {}, 1},
                      OrderCase{"two_cycle", 2, {{0, 1}, {1, 0}}, {}, 1},
                      OrderCase{"three_cycle", 3, {{0, 1}, {1, 2}, {2, 0}}, {}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a whole schema ------------------------------------------------------

PyPlaceholder shaped(std::string name, std::vector<std::optional<Expression>> shape,
                     std::optional<PyDataType> dtype = std::nullopt, bool jagged = false) {
  // Passes a shape and leaves the second argument empty; the scalars built below do the opposite,
  // with 0 there and no shape.
  return PyPlaceholder::make(std::move(name), std::nullopt, std::move(shape), dtype, jagged,
                             std::nullopt, std::nullopt);
}

// Takes the placeholders by value, so moving them out leaves the caller's own copies usable.
schema::InstanceDataSchema schema_of(std::vector<PyPlaceholder> placeholders) {
  schema::InstanceDataSchema s;
  for (PyPlaceholder& p : placeholders) {
    // The name is copied first because the next statement moves `p`, and the order in which its
    // two arguments are evaluated is not fixed.
    std::string name = p.name;
    s.emplace(std::move(name), schema::PlaceholderType::try_from(std::move(p)));
  }
  return s;
}

GenerationOptions seeded(std::uint64_t seed) {
  GenerationOptions o;
  o.seed = seed;
  return o;
}

// A chain of dependencies: `c` has N entries, and `d` has one row more than `c`. Each dimension
// can be evaluated only once the earlier value has been drawn.
TEST(GenerateRandomData, DimensionsUseTheValuesDrawnBefore) {
  PyPlaceholder n = PyPlaceholder::make("N", 0, std::nullopt, PyDataType::INTEGER, false,
                                        std::nullopt, std::nullopt);
  PyPlaceholder c = shaped("c", {scalar("N")});
  // The dimension reads the length of `c`, not N, so `d` has to wait for the generated array
  // itself.
  PyPlaceholder d = shaped("d", {add(Expression(c.length_at(0)), lit(1)), std::nullopt}, {}, true);
  auto s = schema_of({n, c, d});
  GenerationOptions o = seeded(123);
  o.options["N"].value = {VB::included(10.0), VB::excluded(20.0)};
  auto data = generate_random_data(s, o);
  ASSERT_EQ(data.size(), 3u);
  // N is an integer drawn from [10, 20) and truncated to 11; the 11 entries of `c` and the 11 + 1
  // = 12 rows of `d` follow from it.
  EXPECT_EQ(data.at("N").scalar(), 11.0);
  EXPECT_EQ(data.at("c").array().shape, std::vector<std::uint64_t>{11});
  // Pins the stream for seed 123. The length of `c` uses no draw, so this is the value right after
  // N, and an additional draw before it would change the number.
  EXPECT_NEAR(data.at("c").array().data[0], 0.93914459, 1e-8);
  EXPECT_EQ(data.at("d").jagged().data.items().size(), 12u);
}

TEST(GenerateRandomData, Failures) {
  struct Case {
    const char* name;
    std::vector<PyPlaceholder> placeholders;
    ErrorKind kind;
    // Compared as a prefix, because the message for a fractional dimension ends with the number
    // drawn.
    std::string message;
  };
  // F has no data type, so its value keeps its fraction and cannot serve as a length.
  PyPlaceholder f =
      PyPlaceholder::make("F", 0, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt);
  // The element has a range, but no loop binds it when a dimension is evaluated.
  PyElement i = element("i", lit(0), lit(3));
  const Case cases[] = {
      {"no_shape",
       {placeholder("x", 2)},
       ErrorKind::ValueError,
       "Placeholder \"x\": no shape is given!"},
      {"self_cycle",
       {shaped("a", {scalar("a")})},
       ErrorKind::ModelingError,
       "Cyclic dependency found in placeholders: Cycle { node: 0, placeholder: \"a\" }"},
      {"two_cycle",
       {shaped("a", {scalar("b")}), shaped("b", {scalar("a")})},
       ErrorKind::ModelingError,
       "Cyclic dependency found in placeholders: Cycle { node: 1, placeholder: \"b\" }"},
      {"element_in_dimension",
       {shaped("x", {Expression(i)})},
       ErrorKind::InterpreterError,
       "Unbound element 'i' is used"},
      {"fractional_dimension",
       {f, shaped("x", {Expression(f)})},
       ErrorKind::ModelingError,
       "Expected an integer, but got "},
  };
  for (const Case& c : cases) {
    // The schema is built inside the lambda, so an error raised while converting a placeholder is
    // caught just like one from generation.
    auto err = error_of([&] { generate_random_data(schema_of(c.placeholders), seeded(1)); });
    ASSERT_TRUE(err) << c.name;
    EXPECT_EQ(err->kind(), c.kind) << c.name;
    EXPECT_EQ(err->message().substr(0, c.message.size()), c.message) << c.name;
  }
}

}  // namespace
}  // namespace quennic
