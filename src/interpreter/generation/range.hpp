// Range parameters of random instance-data generation: intervals of sizes
// and of values, their checks, emptiness and the draw of one number.
#pragma once

#include <cstdint>
#include <string>

#include "interpreter/generation/rng.hpp"

namespace quennic {

enum class BoundKind : std::uint8_t { Included, Excluded, Unbounded };

// One end of an interval; `value` is meaningless when unbounded.
template <class T>
struct PyBound {
  BoundKind kind = BoundKind::Unbounded;
  T value{};

  static PyBound included(T v) { return {BoundKind::Included, v}; }
  static PyBound excluded(T v) { return {BoundKind::Excluded, v}; }
  static PyBound unbounded() { return {}; }
  bool operator==(const PyBound&) const = default;
};

struct PySizeRange {
  PyBound<std::uint64_t> start;
  PyBound<std::uint64_t> end;
  bool operator==(const PySizeRange&) const = default;
};

struct PyValueRange {
  PyBound<double> start;
  PyBound<double> end;
  bool operator==(const PyValueRange&) const = default;
};

// The built-in defaults of a hint: the sizes 1 to 5 and the values -1.0 to
// 1.0, both ends included.
PySizeRange default_size_range();
PyValueRange default_value_range();

// "PySizeRange { start: Included(5), end: Excluded(2) }"
std::string debug_text(const PySizeRange& r);
// "PyValueRange { start: Excluded(0.5), end: Unbounded }"
std::string debug_text(const PyValueRange& r);

// The check made after reading: ValueError "Invalid range: {:?}" when the
// start lies past the end. Empty ranges such as [3, 3) pass.
void check_range(const PySizeRange& r);
void check_range(const PyValueRange& r);

bool is_empty(const PySizeRange& r);
bool is_empty(const PyValueRange& r);

// One draw from the range; ValueError "cannot sample empty range" when it
// holds no value. The draws made are those of the published uniform
// integer and float methods, so seeded results are fixed.
std::uint64_t sample_single(const PySizeRange& r, Xoshiro256StarStar& rng);
double sample_single(const PyValueRange& r, Xoshiro256StarStar& rng);

// Advances `rng` past `n` draws from the range, as `n` calls of
// `sample_single` would (raising their errors), without making the values.
void skip_samples(const PyValueRange& r, Xoshiro256StarStar& rng, std::uint64_t n);

// Unit-interval floats made from one 64-bit draw.
double unit_u52(std::uint64_t x);          // [0, 1), multiples of 2^-52
double unit_open(std::uint64_t x);         // (0, 1)
double unit_open_closed(std::uint64_t x);  // (0, 1]
double unit_standard(std::uint64_t x);     // [0, 1), multiples of 2^-53

}  // namespace quennic
