// The float text of every text form, and the random UUIDs of sample sets.
#include "util/text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "util/uuid.hpp"

namespace quennic {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FloatText, ShortestDigitsPositionally) {
  const std::pair<double, std::string> cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {123.456, "123.456"},
      {2.5e6, "2500000"},
      {1e-7, "0.0000001"},
      {1e21, "1" + std::string(21, '0')},
      {1e23, "1" + std::string(23, '0')},
      {1e300, "1" + std::string(300, '0')},
      {-1.5e300, "-15" + std::string(299, '0')},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {1.7976931348623157e308, "17976931348623157" + std::string(292, '0')},
      {kNaN, "NaN"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(float_text(value), expected) << expected;
}

double read_back(const std::string& text) {
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  EXPECT_EQ(ec, std::errc()) << text;
  EXPECT_EQ(end, text.data() + text.size()) << text;
  return v;
}

// The number of significant digits of a positional text.
std::size_t significant_digits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const auto first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 1;
  const auto last = digits.find_last_not_of('0');
  // Trailing zeros before the decimal point are placeholders, not digits.
  return (text.find('.') == std::string::npos ? last : digits.size() - 1) - first + 1;
}

// Doubles of every magnitude, drawn from their bit patterns.
TEST(FloatText, ReadsBackWithTheShortestDigits) {
  std::mt19937_64 rng(7);
  for (int k = 0; k < 20000; ++k) {
    // Any sign and mantissa with a finite exponent.
    const std::uint64_t bits = (rng() & ~(std::uint64_t{0x7ff} << 52)) | ((rng() % 0x7ff) << 52);
    const double v = std::bit_cast<double>(bits);
    const std::string text = float_text(v);
    ASSERT_EQ(text.find('e'), std::string::npos) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(read_back(text)), std::bit_cast<std::uint64_t>(v))
        << text;
    char shortest[40];
    auto [end, ec] =
        std::to_chars(shortest, shortest + sizeof shortest, v, std::chars_format::scientific);
    std::string sci(shortest, end);
    const std::size_t mantissa =
        sci.find('e') - (sci[0] == '-') - (sci.find('.') != std::string::npos);
    if (text.find('.') != std::string::npos) {
      ASSERT_EQ(significant_digits(text), mantissa) << text << " vs " << sci;
    }

    std::string json_form;
    append_shortest_float_text(json_form, v);
    ASSERT_EQ(read_back(json_form), v) << json_form;
    ASSERT_EQ(json_form.find("e+"), std::string::npos) << json_form;
    ASSERT_EQ(json_form.find("e-0"), std::string::npos) << json_form;
  }
}

TEST(FloatText, Forms) {
  struct Case {
    double value;
    std::string positional, shortest;
  };
  const Case cases[] = {
      {1e23, "100000000000000000000000", "1e23"},
      {0x1p63, "9223372036854776000", "9223372036854775808"},
      {0.5, "0.5", "0.5"},
      {1.5e-7, "0.00000015", "1.5e-7"},
      {0.001, "0.001", "0.001"},
      {-1e-300, "-0." + std::string(299, '0') + "1", "-1e-300"},
      {123.0, "123", "123"},
      {-0.0, "-0", "-0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(float_text(c.value), c.positional);
    std::string shortest;
    append_shortest_float_text(shortest, c.value);
    EXPECT_EQ(shortest, c.shortest);
  }
}

TEST(Uuid, Version4Text) {
  std::string a = new_uuid_v4(), b = new_uuid_v4();
  ASSERT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a[8], '-');
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
}

}  // namespace
}  // namespace quennic
