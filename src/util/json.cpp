#include "util/json.hpp"

#include <cassert>
#include <charconv>
#include <cmath>

namespace quennic {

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
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  item();
  out_ += '"';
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
  if (x == 0.0) {
    out_ += '0';
    return *this;
  }
  char buf[400];
  // Every integral double prints exactly in fixed notation without a
  // fraction.
  auto [end, ec] = x == std::trunc(x)
                       ? std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 0)
                       : std::to_chars(buf, buf + sizeof buf, x);
  out_.append(buf, end);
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

JsonWriter& JsonWriter::raw(std::string_view json) {
  item();
  out_ += json;
  return *this;
}

}  // namespace quennic
