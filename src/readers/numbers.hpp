// Strict number parsing for the readers: the whole text must be the number.
#pragma once

#include <cstdint>
#include <string_view>

namespace quennic::readers {

// A parsed value, or the text of the parse error.
template <class T>
struct Parsed {
  T value{};
  const char* error = nullptr;
  explicit operator bool() const { return error == nullptr; }
};

// An optional sign, then decimal digits with an optional fraction (either
// side of the point may be empty, not both) and an optional exponent, or one
// of the words inf, infinity and nan in any letter case. Values beyond the
// range of a double become infinities, values too small zeros. Errors:
// "cannot parse float from empty string", "invalid float literal".
Parsed<double> parse_f64(std::string_view s);

// The refusal of a number that no model can hold, or nullptr: NaN anywhere
// ("NaN is not a valid value"), and for a coefficient also an infinity,
// written as such or beyond the range of a double ("a coefficient must be
// finite"). Infinite bounds and sides keep their meaning.
using Refusal = const char* (*)(double);
const char* refused_value(double v);
const char* refused_coefficient(double v);

// An optional "+" and decimal digits. Errors: "cannot parse integer from
// empty string", "invalid digit found in string", "number too large to fit in
// target type".
Parsed<std::uint64_t> parse_u64(std::string_view s);

// An optional sign and decimal digits; as `parse_u64`, with "number too small
// to fit in target type" below the range.
Parsed<std::int32_t> parse_i32(std::string_view s);

}  // namespace quennic::readers
