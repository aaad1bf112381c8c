// Number and string texts shared by the printer, the diagnostic form and the
// messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quennic {

// The shortest decimal that reads back to `v`, in positional notation, with no
// decimal point when integral (1.0 gives "1", 1e20 all its digits); "NaN",
// "inf" and "-inf" for the special values.
std::string float_text(double v);
void append_float_text(std::string& out, double v);

// The shortest text that reads back to a finite `v`: positional or with an
// exponent, whichever is shorter (positional on a tie), the exponent without
// sign padding or leading zeros ("0.5", "1.5e-7").
void append_shortest_float_text(std::string& out, double v);

// The diagnostic form of a float: shortest round trip, always with a decimal
// point ("1.0"), in exponent notation ("1e16", "1e-5") when the magnitude is at
// least 1e16 or below 1e-4 and not zero.
std::string float_debug_text(double v);

// A text between double quotes with backslash escapes for quotes,
// backslashes and control characters.
std::string quoted(std::string_view s);

// `s` whole when it holds at most `max_bytes` bytes, else its first bytes (at
// most `max_bytes`, without splitting a UTF-8 character) and "...". Inline:
// the readers' fuzz build compiles their folder alone.
inline std::string clipped(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return std::string(s);
  std::size_t n = max_bytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  std::string out(s.substr(0, n));
  out += "...";
  return out;
}

// Appends the UTF-8 encoding of the code point `cp` (at most 0x10FFFF).
void append_utf8(std::string& out, std::uint32_t cp);

// The nearest double to an integer, and whether converting back (truncating,
// saturating) gives the same integer.
inline double int_to_double(std::int64_t v) {
  return static_cast<double>(v);
}

}  // namespace quennic
