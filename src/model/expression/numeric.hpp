// NumericValue: the value of a number literal, an Integer or a Float.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <variant>

namespace quennic {

using NumericValue = std::variant<std::int64_t, double>;

inline bool is_integer(const NumericValue& v) {
  return std::holds_alternative<std::int64_t>(v);
}
inline double to_double(const NumericValue& v) {
  return is_integer(v) ? static_cast<double>(std::get<0>(v)) : std::get<1>(v);
}
inline bool sign_bit(const NumericValue& v) {
  return is_integer(v) ? std::get<0>(v) < 0 : std::signbit(std::get<1>(v));
}
// Integer 0, or a Float equal to 0.0 (either sign).
inline bool is_zero(const NumericValue& v) {
  return is_integer(v) ? std::get<0>(v) == 0 : std::get<1>(v) == 0.0;
}
inline bool is_one(const NumericValue& v) {
  return is_integer(v) ? std::get<0>(v) == 1 : std::get<1>(v) == 1.0;
}
inline bool is_minus_one(const NumericValue& v) {
  return is_integer(v) ? std::get<0>(v) == -1 : std::get<1>(v) == -1.0;
}

// Numeric equality: integers exactly, floats as IEEE, mixed after converting
// the integer to the nearest double.
bool numeric_eq(const NumericValue& a, const NumericValue& b);

// Literal arithmetic. Integer with Integer stays an Integer unless the exact
// result leaves the 64-bit range; then it is the nearest Float. With a Float
// on either side the result is a Float.
NumericValue numeric_add(const NumericValue& a, const NumericValue& b);
NumericValue numeric_sub(const NumericValue& a, const NumericValue& b);
NumericValue numeric_mul(const NumericValue& a, const NumericValue& b);
NumericValue numeric_neg(const NumericValue& a);

// The number text of the printer: an Integer in decimal, a Float by
// `float_text`.
std::string number_text(const NumericValue& v);
void append_number_text(std::string& out, const NumericValue& v);

}  // namespace quennic
