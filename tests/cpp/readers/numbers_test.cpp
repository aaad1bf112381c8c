/*
 * Table-driven tests that pin down which texts parse_f64, parse_u64 and parse_i32 accept, and the
 * exact message each refusal carries. Each row pairs a text with an expected value or an error,
 * and a loop feeds the text to the parser. A null error means the parse must succeed; otherwise
 * the result must test false and its message must match, and the row's value is ignored.
 */
#include "readers/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quennic::readers {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct FloatCase {
  std::string text;
  double value;       // NaN for a NaN result
  const char* error;  // nullptr when the text is a number
};

TEST(ParseF64, AcceptsDecimalsAndWordsOnly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Range is judged on the whole number, not on the exponent alone: 0.000001e400 is 1e394, still
  // above the largest double, so it gives infinity rather than an error.
  const FloatCase cases[] = {
      {"1", 1.0, nullptr},
      {"-2.5", -2.5, nullptr},
      {"+3", 3.0, nullptr},
      {"1.", 1.0, nullptr},
      {".5", 0.5, nullptr},
      {"-.62", -0.62, nullptr},
      {"1e3", 1000.0, nullptr},
      {"1.5E-2", 0.015, nullptr},
      {"2e+2", 200.0, nullptr},
      {"inf", kInf, nullptr},
      {"-Infinity", -kInf, nullptr},
      {"NaN", nan, nullptr},
      // Out of range: infinities and zeros, as the decimal value says.
      {"1.79769313486232E+308", kInf, nullptr},
      {"-1e400", -kInf, nullptr},
      {"0.000001e400", kInf, nullptr},
      {"1e-400", 0.0, nullptr},
      {"", 0.0, "cannot parse float from empty string"},
      {"1.5d0", 0.0, "invalid float literal"},
      {".", 0.0, "invalid float literal"},
      {"e5", 0.0, "invalid float literal"},
      {"1e", 0.0, "invalid float literal"},
      {"0x10", 0.0, "invalid float literal"},
      {"1_000", 0.0, "invalid float literal"},
      {" 1", 0.0, "invalid float literal"},
      {"+-1", 0.0, "invalid float literal"},
      {"nan(1)", 0.0, "invalid float literal"},
      {"infin", 0.0, "invalid float literal"},
  };
  for (const FloatCase& c : cases) {
    // The assertions are shared by all rows, so the trace is what names the failing text.
    SCOPED_TRACE(c.text);
    Parsed<double> p = parse_f64(c.text);
    if (c.error) {
      // A failed ASSERT leaves the whole test, so the message is compared only after a refusal,
      // and later rows do not run.
      ASSERT_FALSE(p);
      EXPECT_STREQ(p.error, c.error);
    } else if (std::isnan(c.value)) {
      ASSERT_TRUE(p);
      // NaN compares unequal even to itself, so EXPECT_EQ could not check this row.
      EXPECT_TRUE(std::isnan(p.value));
    } else {
      ASSERT_TRUE(p);
      EXPECT_EQ(p.value, c.value);
    }
  }
}

struct IntCase {
  std::string text;
  // Signed, yet shared with the 64-bit unsigned table, whose largest value does not fit and is
  // written as -1.
  long long value;
  const char* error;
};

TEST(ParseIntegers, RustTextsForEachFailure) {
  const IntCase unsigned_cases[] = {
      {"0", 0, nullptr},
      {"+42", 42, nullptr},
      {"18446744073709551615", -1, nullptr},
      {"", 0, "cannot parse integer from empty string"},
      {"+", 0, "invalid digit found in string"},
      {"-1", 0, "invalid digit found in string"},
      {"1.0", 0, "invalid digit found in string"},
      {"18446744073709551616", 0, "number too large to fit in target type"},
      // The overflow is met before the bad digit.
      {"99999999999999999999x", 0, "number too large to fit in target type"},
  };
  for (const IntCase& c : unsigned_cases) {
    SCOPED_TRACE(c.text);
    Parsed<std::uint64_t> p = parse_u64(c.text);
    if (c.error) {
      ASSERT_FALSE(p);
      EXPECT_STREQ(p.error, c.error);
    } else {
      ASSERT_TRUE(p);
      // The cast wraps modulo 2^64, turning -1 into 18446744073709551615.
      EXPECT_EQ(p.value, static_cast<std::uint64_t>(c.value));
    }
  }
  // Both ends of the 32-bit range are tried with their neighbours one step outside, which fail
  // with different messages: too large above, too small below.
  const IntCase signed_cases[] = {
      {"-1", -1, nullptr},
      {"+7", 7, nullptr},
      {"2147483647", 2147483647, nullptr},
      {"-2147483648", -2147483648LL, nullptr},
      {"2147483648", 0, "number too large to fit in target type"},
      {"-2147483649", 0, "number too small to fit in target type"},
      {"-", 0, "invalid digit found in string"},
      {"", 0, "cannot parse integer from empty string"},
  };
  for (const IntCase& c : signed_cases) {
    SCOPED_TRACE(c.text);
    Parsed<std::int32_t> p = parse_i32(c.text);
    if (c.error) {
      ASSERT_FALSE(p);
      EXPECT_STREQ(p.error, c.error);
    } else {
      ASSERT_TRUE(p);
      EXPECT_EQ(p.value, c.value);
    }
  }
}

}  // namespace
}  // namespace quennic::readers
