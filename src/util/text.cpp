/*
 * Turns doubles, strings and code points into text, with output independent of locale for numbers.
 * Two float forms, the plain and the diagnostic one, answer NaN and infinities first and then
 * share one digit extractor and one positional writer, differing in when they use an exponent. The
 * third float form lets the library choose the notation and only tidies the exponent. The append
 * functions add to the caller's string and leave what it holds.
 */
#include "util/text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace quennic {
namespace {

// An empty result means that `v` is finite, which callers must establish before they ask for its
// digits.
std::string_view special(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return {};
}

// The shortest digits that read back to a finite `v`, as "d.ddd" and the
// power of ten of the first digit.
struct ShortestDigits {
  bool negative;
  std::string digits;
  int exponent;
};

ShortestDigits shortest_digits(double v) {
  char buf[40];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(end - buf));
  ShortestDigits out{s.front() == '-', {}, 0};
  if (out.negative) s.remove_prefix(1);
  // The scientific form has an exponent even for zero ("0e+00"), so this search succeeds for each
  // finite value.
  const std::size_t e = s.find('e');
  for (char c : s.substr(0, e)) {
    if (c != '.') out.digits += c;
  }
  std::string_view exponent = s.substr(e + 1);
  // `from_chars` accepts a minus sign but no plus sign.
  if (exponent.front() == '+') exponent.remove_prefix(1);
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), out.exponent);
  return out;
}

// Shortest digits written out positionally: "100000000000000000000000" for
// 1e23 (not the double's exact value), "0.0000001" for 1e-7.
void append_positional(std::string& out, double v) {
  // With 1234.5 the digits are "12345" and the exponent 3, so `point` is 4 and the last branch
  // gives "1234.5". With 1e-7 `point` is -6, which puts six zeros between "0." and the "1".
  const ShortestDigits d = shortest_digits(v);
  if (d.negative) out += '-';
  // The number of digits before the decimal point.
  const long point = static_cast<long>(d.exponent) + 1;
  const long n = static_cast<long>(d.digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += d.digits;
  } else if (point >= n) {
    out += d.digits;
    out.append(static_cast<std::size_t>(point - n), '0');
  } else {
    out.append(d.digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(d.digits, static_cast<std::size_t>(point));
  }
}

}  // namespace

void append_float_text(std::string& out, double v) {
  if (auto s = special(v); !s.empty()) {
    out += s;
    return;
  }
  append_positional(out, v);
}

std::string float_text(double v) {
  std::string out;
  append_float_text(out, v);
  return out;
}

void append_shortest_float_text(std::string& out, double v) {
  char buf[40];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string_view s(buf, static_cast<std::size_t>(end - buf));
  const std::size_t e = s.find('e');
  // Positional text needs no tidying.
  if (e == std::string_view::npos) {
    out += s;
    return;
  }
  // "1.5e-07" -> "1.5e-7", "1e+300" -> "1e300"
  out += s.substr(0, e + 1);
  std::string_view exponent = s.substr(e + 1);
  if (exponent.front() == '+') exponent.remove_prefix(1);
  if (exponent.front() == '-') {
    out += '-';
    exponent.remove_prefix(1);
  }
  while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
  out += exponent;
}

std::string float_debug_text(double v) {
  if (auto s = special(v); !s.empty()) return std::string(s);
  double a = std::fabs(v);
  std::string out;
  // Zero is below 1e-4 too, so it is excluded by name and comes out as "0.0".
  if (a != 0.0 && (a >= 1e16 || a < 1e-4)) {
    // "1.5e16", "1e-5"
    const ShortestDigits d = shortest_digits(v);
    if (d.negative) out += '-';
    out += d.digits.front();
    if (d.digits.size() > 1) {
      out += '.';
      out.append(d.digits, 1);
    }
    out += 'e';
    out += std::to_string(d.exponent);
    return out;
  }
  append_positional(out, v);
  // Integral values leave the positional writer without a point: "1" becomes "1.0".
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Unsigned, so that bytes from 0x80 up do not compare as negative and fall under the control
    // character test below.
    auto c = static_cast<unsigned char>(s[i]);
    // The C1 control characters U+0080..U+009F, encoded as C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0x80) {
      char buf[12];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned char>(s[++i]));
      out += buf;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        // Other bytes from 0x80 up pass unchanged, which keeps multi-byte characters whole.
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// The lead byte takes the top bits and each later byte six more: U+00E9 becomes C3 A9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace quennic
