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

namespace {
__extension__ typedef __int128 Int128;

// The number as a double, when it is finite and the conversion exact.
std::optional<double> exact_double(const Number& a) {
  if (!a.is_integer()) {
    const double d = a.to_double();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  const std::int64_t i = a.integer();
  const double d = static_cast<double>(i);
  // Every int64 rounds to a double of magnitude at most 2^63; compare in
  // 128 bits so that 2^63 itself does not overflow.
  if (static_cast<Int128>(d) != static_cast<Int128>(i)) return std::nullopt;
  return d;
}

// Whether the fold of two 64-bit integers with this result (below 2^127 in
// magnitude) is exact: it stays an integer when it fits 64 bits, else it
// becomes the nearest double.
bool exact_integer(Int128 r) {
  if (r >= std::numeric_limits<std::int64_t>::min() &&
      r <= std::numeric_limits<std::int64_t>::max()) {
    return true;
  }
  return static_cast<Int128>(static_cast<double>(r)) == r;
}

// A product that is exact: finite, and either zero from a zero factor or a
// normal number whose rounding error is zero (for a subnormal product the
// error need not be a double, so it counts as inexact).
bool exact_product(double x, double y, double p) {
  if (!std::isfinite(p)) return false;
  if (x == 0 || y == 0) return true;
  if (std::fabs(p) < std::numeric_limits<double>::min()) return false;
  return std::fma(x, y, -p) == 0;
}
}  // namespace

bool is_finite(const Number& a) {
  return a.is_integer() || std::isfinite(a.to_double());
}

bool exact_add(const Number& a, const Number& b) {
  if (a.is_integer() && b.is_integer()) {
    return exact_integer(static_cast<Int128>(a.integer()) + b.integer());
  }
  const auto x = exact_double(a), y = exact_double(b);
  if (!x || !y) return false;
  const double s = *x + *y;
  if (!std::isfinite(s)) return false;
  // The rounding error of the sum, computed exactly (Knuth's TwoSum).
  const double bb = s - *x;
  return (*x - (s - bb)) + (*y - bb) == 0;
}

bool exact_mul(const Number& a, const Number& b) {
  if (a.is_integer() && b.is_integer()) {
    return exact_integer(static_cast<Int128>(a.integer()) * b.integer());
  }
  const auto x = exact_double(a), y = exact_double(b);
  return x && y && exact_product(*x, *y, *x * *y);
}

bool exact_recip(const Number& a) {
  const auto x = exact_double(a);
  if (!x || *x == 0) return false;
  const double r = 1.0 / *x;
  return exact_product(r, *x, 1.0) && std::fabs(r) >= std::numeric_limits<double>::min();
}

bool exact_pow(const Number& base, const Number& exponent) {
  if (!is_finite(base) || !exponent.is_integer()) return false;
  const std::int64_t n = exponent.integer();
  if (n == 0 || n == 1) return true;
  if (base.is_integer() && n > 0) {
    // The fold's own integer power, exact while it fits 64 bits (always for
    // a base of -1, 0 or 1; never from the 64th power of anything larger).
    const std::int64_t b = base.integer();
    if (b >= -1 && b <= 1) return true;
    std::int64_t r = 1;
    bool fits = n < 64;
    for (std::int64_t k = 0; k < n && fits; ++k) fits = !__builtin_mul_overflow(r, b, &r);
    if (fits) return true;
  }
  // Small integer powers: the repeated product, exact at every step, and
  // its reciprocal for a negative exponent.
  if (n > 64 || n < -64) return false;
  const auto x = exact_double(base);
  if (!x) return false;
  double p = 1;
  for (std::int64_t k = 0; k < (n < 0 ? -n : n); ++k) {
    const double q = p * *x;
    if (!exact_product(p, *x, q)) return false;
    p = q;
  }
  if (n < 0) {
    if (!exact_recip(Number(p))) return false;
    p = 1.0 / p;
  }
  return Number(p) == pow(base, exponent);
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
