/*
 * Converts between 64-bit integers and doubles, raising an error when the result, converted back,
 * does not compare equal to the input.
 */
#include "util/numeric_conversion.hpp"

#include <cmath>
#include <string>

#include "error/error.hpp"
#include "util/text.hpp"

namespace quennic {

double int_to_float(std::int64_t value) {
  double d = static_cast<double>(value);
  std::int64_t back;
  // Casting a double outside the int64_t range is undefined, so both ends are clamped first. 2^53
  // + 1 becomes 2^53, comes back different and is refused.
  if (d >= 9223372036854775808.0) {
    back = INT64_MAX;
  } else if (d < -9223372036854775808.0) {
    back = INT64_MIN;
  } else {
    back = static_cast<std::int64_t>(d);
  }
  if (back != value) {
    modeling_error("Integer value '" + std::to_string(value) +
                   "' cannot be represented as a 64-bit floating point number");
  }
  return d;
}

std::uint64_t truncate_to_usize(double value) {
  std::uint64_t u;
  if (std::isnan(value) || value <= 0.0) {
    u = 0;
  } else if (value >= 18446744073709551616.0) {
    u = UINT64_MAX;
  } else {
    u = static_cast<std::uint64_t>(value);
  }
  // NaN equals nothing, so it is refused here although u is 0.
  if (static_cast<double>(u) != value || std::trunc(value) != value) {
    raise(ErrorKind::InterpreterError, "Floating point value '" + float_text(value) +
                                           "' cannot be represented as a pointer-sized integer");
  }
  return u;
}

}  // namespace quennic
