/*
 * Checks, prints and samples the size and value intervals used for random data. check_range
 * refuses reversed bounds but lets some empty ranges through, so sample_single tests is_empty
 * again before it draws. It then picks a formula by the kinds of the two bounds and feeds it raw
 * outputs of the caller's generator, the only state that changes. Results for a seed depend on the
 * exact arithmetic and on the number of outputs taken, and skip_samples must take as many as
 * sample_single, so the two have to change together.
 */
#include "interpreter/generation/range.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "error/error.hpp"
#include "util/text.hpp"

namespace quennic {

namespace {

__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

// Stands in for a missing bound of a value range: kMax above, -kMax below.
constexpr double kMax = std::numeric_limits<double>::max();

template <class T, class F>
std::string bound_text(const PyBound<T>& b, F&& number) {
  switch (b.kind) {
    case BoundKind::Included:
      return "Included(" + number(b.value) + ")";
    case BoundKind::Excluded:
      return "Excluded(" + number(b.value) + ")";
    case BoundKind::Unbounded:
      break;
  }
  return "Unbounded";
}

template <class R, class F>
std::string range_text(const char* name, const R& r, F&& number) {
  return std::string(name) + " { start: " + bound_text(r.start, number) +
         ", end: " + bound_text(r.end, number) + " }";
}

bool bounded(BoundKind k) {
  return k != BoundKind::Unbounded;
}

[[noreturn]] void empty_range() {
  raise(ErrorKind::ValueError, "cannot sample empty range");
}

// The smallest and the largest size a size range admits, without wrap-around
// (the largest may be -1 and the smallest 2^64).
i128 size_lo(const PySizeRange& r) {
  switch (r.start.kind) {
    case BoundKind::Included:
      return r.start.value;
    case BoundKind::Excluded:
      return i128{r.start.value} + 1;
    case BoundKind::Unbounded:
      break;
  }
  return 0;
}
i128 size_hi(const PySizeRange& r) {
  switch (r.end.kind) {
    case BoundKind::Included:
      return r.end.value;
    case BoundKind::Excluded:
      return i128{r.end.value} - 1;
    case BoundKind::Unbounded:
      break;
  }
  return std::numeric_limits<std::uint64_t>::max();
}

}  // namespace

PySizeRange default_size_range() {
  return {PyBound<std::uint64_t>::included(1), PyBound<std::uint64_t>::included(5)};
}
PyValueRange default_value_range() {
  return {PyBound<double>::included(-1.0), PyBound<double>::included(1.0)};
}

std::string debug_text(const PySizeRange& r) {
  return range_text("PySizeRange", r, [](std::uint64_t v) { return std::to_string(v); });
}
std::string debug_text(const PyValueRange& r) {
  return range_text("PyValueRange", r, [](double v) { return float_debug_text(v); });
}

// Compares the first admitted size with one past the last, in 128 bits so that adding 1 cannot
// wrap. [3, 3) gives 3 and 3 and passes; (3, 3) gives 4 and 3 and is refused.
void check_range(const PySizeRange& r) {
  if (!bounded(r.start.kind) || !bounded(r.end.kind)) return;
  u128 lo = r.start.value + u128{r.start.kind == BoundKind::Excluded};
  u128 hi = r.end.value + u128{r.end.kind == BoundKind::Included};
  if (lo > hi) raise(ErrorKind::ValueError, "Invalid range: " + debug_text(r));
}

void check_range(const PyValueRange& r) {
  if (!bounded(r.start.kind) || !bounded(r.end.kind)) return;
  // Written as a negated `>=` so that a NaN bound, which fails each comparison, is refused too.
  if (!(r.end.value >= r.start.value)) {
    raise(ErrorKind::ValueError, "Invalid range: " + debug_text(r));
  }
}

bool is_empty(const PySizeRange& r) {
  return size_hi(r) < size_lo(r);
}

bool is_empty(const PyValueRange& r) {
  const BoundKind s = r.start.kind;
  const BoundKind e = r.end.kind;
  const double a = r.start.value;
  const double b = r.end.value;
  if (s == BoundKind::Included && e == BoundKind::Included) return a > b;
  if (bounded(s) && bounded(e)) return !(a < b);
  // With no lower bound the values start at -kMax, so an excluded end at or below it leaves
  // nothing.
  if (s == BoundKind::Unbounded && e == BoundKind::Excluded) return b <= -kMax;
  return false;
}

// The top 52 bits become the fraction of a double in [1, 2), and 1 is subtracted: x = 2^63 gives
// 1.5 - 1 = 0.5.
double unit_u52(std::uint64_t x) {
  return std::bit_cast<double>(0x3FF0000000000000ull | (x >> 12)) - 1.0;
}
// Subtracting 1 - 2^-53 shifts the grid by half a step, so the results run from 2^-53 to 1 - 2^-53
// and miss both ends.
double unit_open(std::uint64_t x) {
  return std::bit_cast<double>(0x3FF0000000000000ull | (x >> 12)) + (-0.9999999999999999);
}
double unit_open_closed(std::uint64_t x) {
  return static_cast<double>((x >> 11) + 1) * 0x1p-53;
}
double unit_standard(std::uint64_t x) {
  return static_cast<double>(x >> 11) * 0x1p-53;
}

std::uint64_t sample_single(const PySizeRange& r, Xoshiro256StarStar& rng) {
  if (is_empty(r)) empty_range();
  // The casts lose nothing: in a range that is not empty, both limits lie in 0 to 2^64 - 1.
  const auto lo = static_cast<std::uint64_t>(size_lo(r));
  const auto hi = static_cast<std::uint64_t>(size_hi(r));
  const std::uint64_t n = hi - lo + 1;  // modulo 2^64
  // The count wraps to 0 only for the full range, where any output is a valid size.
  if (n == 0) return rng.next_u64();
  // Accepting low words up to `zone` gives each size equally many outputs. For 1 to 5, n = 5 is
  // shifted by 61, so each size gets 2^61 of them; the output 2^63 gives high word 2 and size 3.
  // At least half of the low words pass.
  const std::uint64_t zone = (n << std::countl_zero(n)) - 1;
  for (;;) {
    const u128 m = u128{rng.next_u64()} * n;
    if (static_cast<std::uint64_t>(m) <= zone) return lo + static_cast<std::uint64_t>(m >> 64);
  }
}

double sample_single(const PyValueRange& r, Xoshiro256StarStar& rng) {
  if (is_empty(r)) empty_range();
  const BoundKind s = r.start.kind;
  const BoundKind e = r.end.kind;
  const double a = r.start.value;
  const double b = r.end.value;

  if (s == BoundKind::Unbounded && e == BoundKind::Unbounded) {
    // Without any bounds the draw comes from [0, 1), not from the whole span of doubles.
    return unit_standard(rng.next_u64());
  }
  if (s == BoundKind::Excluded) {
    if (e == BoundKind::Included) {
      const double t = unit_open_closed(rng.next_u64());
      // Weighting the two ends avoids `b - a`, which could overflow.
      return a * (1.0 - t) + b * t;
    }
    if (e == BoundKind::Excluded) {
      const double t = unit_open(rng.next_u64());
      return a * (1.0 - t) + b * t;
    }
    const double t = unit_open_closed(rng.next_u64());
    return a * (1.0 - t) + t * kMax;
  }

  const double lo = s == BoundKind::Included ? a : -kMax;
  if (e == BoundKind::Excluded) {
    const double w = b - lo;
    if (std::isfinite(w) && w < kMax) {
      for (;;) {
        // Rounding can lift the result to the excluded end `b`; such a draw is thrown away and
        // another output taken.
        const double res = unit_u52(rng.next_u64()) * w + lo;
        if (res < b) return res;
      }
    }
    const double t = unit_u52(rng.next_u64());
    return b * t + lo * (1.0 - t);
  }

  const double hi = e == BoundKind::Included ? b : kMax;
  const double w = hi - lo;
  if (std::isfinite(w) && w < kMax) {
    constexpr double r_max = 0.9999999999999998;  // 1 - 2^-52
    // Dividing by the largest value of unit_u52 lets the top draw reach `hi`, and the loop lowers
    // the scale while rounding would pass it. For [3, 3] the scale is 0 and the result 3, still at
    // the cost of one output.
    double scale = w / r_max;
    // A width just below kMax can still overflow in the division.
    if (!std::isfinite(scale)) raise(ErrorKind::ValueError, "range overflow: " + debug_text(r));
    while (scale * r_max + lo > hi) scale = std::nextafter(scale, -kMax);
    return unit_u52(rng.next_u64()) * scale + lo;
  }
  // The factor 1 + 2^-52 stretches the largest draw, 1 - 2^-52, to 1 after rounding, so that `hi`
  // can be reached.
  const double t = 0.0 + unit_u52(rng.next_u64()) * 1.0000000000000002;
  return hi * t + lo * (1.0 - t);
}

void skip_samples(const PyValueRange& r, Xoshiro256StarStar& rng, std::uint64_t n) {
  // Must precede the first draw: zero draws raise nothing, even for an empty range.
  if (n == 0) return;
  sample_single(r, rng);  // raises what the first draw raises
  // Every form takes one output a value, except a bounded width below an
  // excluded end, which draws again when the value rounds up to the end.
  const BoundKind s = r.start.kind;
  const double lo = s == BoundKind::Included ? r.start.value : -kMax;
  const double w = r.end.value - lo;
  // Mirrors the conditions under which sample_single enters its redraw loop. Only there does the
  // number of outputs depend on the values, so they have to be computed.
  const bool retries =
      s != BoundKind::Excluded && r.end.kind == BoundKind::Excluded && std::isfinite(w) && w < kMax;
  for (std::uint64_t i = 1; i < n; ++i) {
    if (retries) {
      sample_single(r, rng);
    } else {
      rng.next_u64();
    }
  }
}

}  // namespace quennic
