#include "hints/number.hpp"

#include <cmath>
#include <functional>
#include <limits>

#include "util/text.hpp"

namespace quennic::hints {

namespace {
constexpr double kTwo63 = 9223372036854775808.0;  // 2^63

// A whole double exactly as an integer when it lies in the 64-bit range.
NumericValue normalised(double v) {
  if (v == std::trunc(v) && v >= -kTwo63 && v < kTwo63) return static_cast<std::int64_t>(v);
  return v;
}

// The sign of (double d) - (integer i), for a d that is no integer of the
// 64-bit range and not NaN.
std::strong_ordering compare_mixed(double d, std::int64_t i) {
  if (d >= kTwo63) return std::strong_ordering::greater;
  if (d < -kTwo63) return std::strong_ordering::less;
  // d is not whole: it lies strictly between floor(d) and floor(d) + 1.
  const auto f = static_cast<std::int64_t>(std::floor(d));
  return f < i ? std::strong_ordering::less : std::strong_ordering::greater;
}
}  // namespace

Number::Number(double v) : value_(normalised(v)) {}

Number::Number(const NumericValue& v)
    : value_(quennic::is_integer(v) ? v : normalised(std::get<1>(v))) {}

bool Number::is_nan() const {
  return !is_integer() && std::isnan(std::get<1>(value_));
}

std::strong_ordering operator<=>(const Number& a, const Number& b) {
  if (a.is_nan() || b.is_nan()) return a.is_nan() <=> b.is_nan();
  if (a.is_integer() && b.is_integer()) return a.integer() <=> b.integer();
  if (!a.is_integer() && !b.is_integer()) {
    const double x = std::get<1>(a.value_), y = std::get<1>(b.value_);
    return x < y ? std::strong_ordering::less
                 : (x > y ? std::strong_ordering::greater : std::strong_ordering::equal);
  }
  if (a.is_integer()) return 0 <=> compare_mixed(std::get<1>(b.value_), a.integer());
  return compare_mixed(std::get<1>(a.value_), b.integer());
}

std::size_t Number::hash() const {
  if (is_integer()) return std::hash<std::int64_t>()(integer());
  if (is_nan()) return 0x7ff8;
  return std::hash<double>()(std::get<1>(value_));
}

std::string Number::text() const {
  return number_text(value_);
}

Number operator+(const Number& a, const Number& b) {
  return Number(numeric_add(a.value(), b.value()));
}
Number operator*(const Number& a, const Number& b) {
  return Number(numeric_mul(a.value(), b.value()));
}
Number operator-(const Number& a) {
  return Number(numeric_neg(a.value()));
}
Number abs(const Number& a) {
  return a < Number() ? -a : a;
}
Number ceil(const Number& a) {
  return a.is_integer() ? a : Number(std::ceil(a.to_double()));
}
Number floor(const Number& a) {
  return a.is_integer() ? a : Number(std::floor(a.to_double()));
}
Number ln(const Number& a) {
  return Number(std::log(a.to_double()));
}
Number log10(const Number& a) {
  return Number(std::log10(a.to_double()));
}
Number log2(const Number& a) {
  return Number(std::log2(a.to_double()));
}
Number recip(const Number& a) {
  return Number(1.0 / a.to_double());
}

Number pow(const Number& base, const Number& exponent) {
  // An integer to a non-negative integer power is exact while it fits.
  if (base.is_integer() && exponent.is_integer() && exponent.integer() >= 0) {
    std::int64_t result = 1, b = base.integer();
    bool exact = true;
    for (std::int64_t e = exponent.integer(); e > 0 && exact; e >>= 1) {
      if (e & 1) exact = !__builtin_mul_overflow(result, b, &result);
      if (e > 1 && exact) exact = !__builtin_mul_overflow(b, b, &b);
    }
    if (exact) return Number(result);
  }
  return Number(std::pow(base.to_double(), exponent.to_double()));
}

std::optional<Number> mod(const Number& a, const Number& b) {
  if (!a.is_integer() || !b.is_integer()) return std::nullopt;
  const std::int64_t x = a.integer(), y = b.integer();
  if (y == 0 || (x == std::numeric_limits<std::int64_t>::min() && y == -1)) return std::nullopt;
  return Number(x % y);
}

Number min(const Number& a, const Number& b) {
  if (a.is_nan()) return b;
  if (b.is_nan()) return a;
  return b < a ? b : a;
}
Number max(const Number& a, const Number& b) {
  if (a.is_nan()) return b;
  if (b.is_nan()) return a;
  return b > a ? b : a;
}

}  // namespace quennic::hints
