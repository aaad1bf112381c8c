/*
 * Builds JSON text by appending to one string, with commas placed automatically. Each value passes
 * through `item()` before its text, which decides on a comma from two pieces of state: a stack
 * with one flag per open array or object, and a flag set between a key and its value. Opening a
 * bracket pushes onto that stack and closing pops it, so calls must nest as the JSON does.
 */
#include "util/json.hpp"

#include <cassert>
#include <charconv>
#include <cmath>

namespace quennic {

// In {"a":1,"b":2} the comma comes from writing the key "b"; the values 1 and 2 only clear
// `after_key_`. Outside any bracket nothing is separated.
void JsonWriter::item() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
}

JsonWriter& JsonWriter::open(char bracket) {
  item();
  out_ += bracket;
  has_items_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
  assert(!has_items_.empty() && !after_key_);
  out_ += bracket;
  has_items_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view k) {
  string(k);
  out_ += ':';
  // Set only after `string()`, whose own `item()` call would otherwise clear it.
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  item();
  out_ += '"';
  // Unsigned, so that UTF-8 bytes from 0x80 up don't compare below 0x20; they pass through
  // unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default:
        if (c < 0x20) {
          out_ += "\\u00";
          out_ += kHex[c >> 4];
          out_ += kHex[c & 15];
        } else {
          out_ += static_cast<char>(c);
        }
    }
  }
  out_ += '"';
  return *this;
}

JsonWriter& JsonWriter::number(double x) {
  item();
  if (!std::isfinite(x)) {
    out_ += "null";
    return *this;
  }
  // Catches negative zero too, which `to_chars` would print as "-0".
  if (x == 0.0) {
    out_ += '0';
    return *this;
  }
  // The largest double has 309 integer digits, plus a sign.
  char buf[400];
  // Every integral double prints exactly in fixed notation without a
  // fraction.
  auto [end, ec] = x == std::trunc(x)
                       ? std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 0)
                       : std::to_chars(buf, buf + sizeof buf, x);
  out_.append(buf, end);
  return *this;
}

// Keeps a fraction or an exponent in every finite number, so 3 becomes "3.0" and negative zero
// "-0.0".
JsonWriter& JsonWriter::floating(double x) {
  item();
  if (!std::isfinite(x)) {
    out_ += "null";
    return *this;
  }
  if (std::signbit(x)) out_ += '-';
  x = std::fabs(x);
  if (x == 0.0) {
    out_ += "0.0";
    return *this;
  }
  // The shortest digits d1 d2 ... dn and the exponent: x = 0.d1...dn * 10^point.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // `from_chars` accepts a minus but not a plus, so a plus is skipped.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
  int point = exponent + 1;
  int n = static_cast<int>(digits.size());
  // 1234.5 has digits 12345 and point 4; 1e15 has point 16 and is padded with zeros, while 1e16
  // goes to the exponent form.
  if (point > 0 && point <= 16) {
    if (n <= point) {
      out_ += digits;
      out_.append(static_cast<std::size_t>(point - n), '0');
      out_ += ".0";
    } else {
      out_.append(digits, 0, static_cast<std::size_t>(point));
      out_ += '.';
      out_.append(digits, static_cast<std::size_t>(point));
    }
  } else if (point > -5 && point <= 0) {
    // 0.00001 has point -4, giving four zeros before the 1; 1e-6 falls through to the exponent
    // form.
    out_ += "0.";
    out_.append(static_cast<std::size_t>(-point), '0');
    out_ += digits;
  } else {
    out_ += digits[0];
    if (n > 1) {
      out_ += '.';
      out_.append(digits, 1);
    }
    out_ += 'e';
    out_ += std::to_string(point - 1);
  }
  return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t v) {
  item();
  out_ += std::to_string(v);
  return *this;
}

JsonWriter& JsonWriter::integer(std::uint64_t v) {
  item();
  out_ += std::to_string(v);
  return *this;
}

JsonWriter& JsonWriter::floating_array(std::span<const double> v) {
  begin_array();
  for (double x : v) floating(x);
  return end_array();
}

JsonWriter& JsonWriter::integer_array(std::span<const std::uint64_t> v) {
  begin_array();
  for (auto x : v) integer(x);
  return end_array();
}

JsonWriter& JsonWriter::boolean(bool v) {
  item();
  out_ += v ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  item();
  out_ += "null";
  return *this;
}

// The text goes in unescaped and unchecked, so it must be one complete JSON value.
JsonWriter& JsonWriter::raw(std::string_view json) {
  item();
  out_ += json;
  return *this;
}

}  // namespace quennic
