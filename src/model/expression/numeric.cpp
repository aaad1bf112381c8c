/*
 * Compares, combines and prints the values of number literals. Two integers are computed in 64
 * bits first, and only an overflow sends them through a 128-bit intermediate to a double; any
 * other pairing is converted to double at once.
 */
#include "model/expression/numeric.hpp"

#include <charconv>

#include "util/text.hpp"

namespace quennic {

// Wide enough for the exact sum, difference or product of two 64-bit integers, so an overflowing
// result is rounded just once, on conversion to double.
__extension__ typedef __int128 Int128;

bool numeric_eq(const NumericValue& a, const NumericValue& b) {
  if (is_integer(a) && is_integer(b)) return std::get<0>(a) == std::get<0>(b);
  // A mixed pair can lose integer digits: 9007199254740993 equals 9007199254740992.0 here.
  return to_double(a) == to_double(b);
}

NumericValue numeric_add(const NumericValue& a, const NumericValue& b) {
  if (is_integer(a) && is_integer(b)) {
    std::int64_t x = std::get<0>(a), y = std::get<0>(b), r;
    if (!__builtin_add_overflow(x, y, &r)) return r;
    return static_cast<double>(static_cast<Int128>(x) + y);
  }
  return to_double(a) + to_double(b);
}

NumericValue numeric_sub(const NumericValue& a, const NumericValue& b) {
  if (is_integer(a) && is_integer(b)) {
    std::int64_t x = std::get<0>(a), y = std::get<0>(b), r;
    if (!__builtin_sub_overflow(x, y, &r)) return r;
    return static_cast<double>(static_cast<Int128>(x) - y);
  }
  return to_double(a) - to_double(b);
}

NumericValue numeric_mul(const NumericValue& a, const NumericValue& b) {
  if (is_integer(a) && is_integer(b)) {
    std::int64_t x = std::get<0>(a), y = std::get<0>(b), r;
    if (!__builtin_mul_overflow(x, y, &r)) return r;
    return static_cast<double>(static_cast<Int128>(x) * y);
  }
  return to_double(a) * to_double(b);
}

NumericValue numeric_neg(const NumericValue& a) {
  if (is_integer(a)) {
    std::int64_t x = std::get<0>(a);
    // The positive counterpart, 9223372036854775808, does not fit in 64 bits, so it is returned as
    // a Float.
    if (x == INT64_MIN) return -static_cast<double>(x);
    return -x;
  }
  return -std::get<1>(a);
}

void append_number_text(std::string& out, const NumericValue& v) {
  if (is_integer(v)) {
    // The longest 64-bit integer text has 20 characters, sign included, so to_chars cannot run out
    // of room.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::get<0>(v));
    out.append(buf, end);
  } else {
    append_float_text(out, std::get<1>(v));
  }
}

std::string number_text(const NumericValue& v) {
  std::string out;
  append_number_text(out, v);
  return out;
}

}  // namespace quennic
