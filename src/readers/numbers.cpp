/*
 * Turns text into doubles and integers, and gives a fixed message when the text is refused. Floats
 * go through two passes: a grammar check that also records the magnitude, then std::from_chars for
 * the value, with the recorded magnitude settling results out of range. The integer parsers work
 * digit by digit, so the first problem from the left decides the message. Separate checks refuse
 * NaN or infinite values after parsing.
 */
#include "readers/numbers.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "readers/text.hpp"

namespace quennic::readers {
namespace {

constexpr const char* kEmptyFloat = "cannot parse float from empty string";
constexpr const char* kInvalidFloat = "invalid float literal";
constexpr const char* kEmptyInt = "cannot parse integer from empty string";
constexpr const char* kInvalidDigit = "invalid digit found in string";
constexpr const char* kTooLarge = "number too large to fit in target type";
constexpr const char* kTooSmall = "number too small to fit in target type";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The shape of a decimal literal without its sign: where its digits lie and
// the decimal exponent of its first non-zero digit (for values out of range).
struct DecimalShape {
  bool valid = false;
  bool zero = true;
  std::int64_t leading_exponent = 0;
};

// An early return leaves `valid` false, as for "." or "1e"; "5." and ".5" both pass.
DecimalShape decimal_shape(std::string_view s) {
  DecimalShape shape;
  std::size_t i = 0;
  std::size_t int_digits = 0;
  std::int64_t first_nonzero = 0;  // decimal exponent of the first non-zero digit
  while (i < s.size() && is_digit(s[i])) {
    if (shape.zero && s[i] != '0') {
      shape.zero = false;
      first_nonzero = static_cast<std::int64_t>(int_digits);
    }
    ++i;
    ++int_digits;
  }
  std::size_t frac_digits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) {
      if (shape.zero && s[i] != '0') {
        shape.zero = false;
        // Negative marks a fraction digit, so the adjustment below skips it: "0.003" gives -3,
        // while "0012" holds index 2 and becomes 4 - 1 - 2 = 1.
        first_nonzero = -static_cast<std::int64_t>(frac_digits) - 1;
      }
      ++i;
      ++frac_digits;
    }
  }
  if (int_digits + frac_digits == 0) return shape;
  // Digits before the first non-zero one in the integer part lower its power.
  if (first_nonzero >= 0) first_nonzero = static_cast<std::int64_t>(int_digits) - 1 - first_nonzero;
  std::int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::size_t start = i;
    while (i < s.size() && is_digit(s[i])) {
      // Further digits are consumed but not added once the exponent reaches a billion, which keeps
      // it far from overflowing 64 bits.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
      ++i;
    }
    if (i == start) return shape;
    if (negative) exponent = -exponent;
  }
  shape.valid = i == s.size();
  shape.leading_exponent = first_nonzero + exponent;
  return shape;
}

}  // namespace

// Null means the value is accepted; infinities pass here.
const char* refused_value(double v) {
  return std::isnan(v) ? "NaN is not a valid value" : nullptr;
}

const char* refused_coefficient(double v) {
  if (const char* why = refused_value(v)) return why;
  return std::isinf(v) ? "a coefficient must be finite" : nullptr;
}

Parsed<double> parse_f64(std::string_view s) {
  if (s.empty()) return {0.0, kEmptyFloat};
  bool negative = false;
  std::string_view body = s;
  if (body[0] == '+' || body[0] == '-') {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (equals_lower(body, "inf") || equals_lower(body, "infinity")) {
    return {sign * std::numeric_limits<double>::infinity()};
  }
  if (equals_lower(body, "nan")) {
    return {negative ? -std::numeric_limits<double>::quiet_NaN()
                     : std::numeric_limits<double>::quiet_NaN()};
  }
  // The sign is already gone, so a second one, as in "+-1", fails here, although from_chars itself
  // would take a minus.
  DecimalShape shape = decimal_shape(body);
  if (!shape.valid) return {0.0, kInvalidFloat};
  double value = 0.0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves `value` untouched when out of range, so the first non-zero digit's power
    // picks the side: "1e400" becomes infinity, "1e-400" zero.
    value = shape.leading_exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return {0.0, kInvalidFloat};
  }
  return {sign * value};
}

Parsed<std::uint64_t> parse_u64(std::string_view s) {
  if (s.empty()) return {0, kEmptyInt};
  std::string_view digits = s[0] == '+' ? s.substr(1) : s;
  if (digits.empty()) return {0, kInvalidDigit};
  std::uint64_t value = 0;
  // Digits are checked one by one, and an overflow is reported where it occurs.
  for (char c : digits) {
    if (!is_digit(c)) return {0, kInvalidDigit};
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, as unsigned arithmetic would wrap silently. With `value` at
    // 1844674407370955161, a next digit 5 just fits and 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return {0, kTooLarge};
    value = value * 10 + d;
  }
  return {value};
}

Parsed<std::int32_t> parse_i32(std::string_view s) {
  if (s.empty()) return {0, kEmptyInt};
  bool negative = s[0] == '-';
  std::string_view digits = s[0] == '+' || s[0] == '-' ? s.substr(1) : s;
  if (digits.empty()) return {0, kInvalidDigit};
  std::int64_t value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return {0, kInvalidDigit};
    // Negative numbers are built downwards, so -2147483648 is reached without its positive
    // counterpart, which does not fit. The 64-bit `value` has room for one digit too many before
    // the range checks.
    value = value * 10 + (negative ? -(c - '0') : c - '0');
    if (value > std::numeric_limits<std::int32_t>::max()) return {0, kTooLarge};
    if (value < std::numeric_limits<std::int32_t>::min()) return {0, kTooSmall};
  }
  return {static_cast<std::int32_t>(value)};
}

}  // namespace quennic::readers
