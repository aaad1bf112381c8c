// White space, trimming and field splitting of the lines the readers read.
// Lines reach these functions as valid UTF-8 (the line reader checks it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/text.hpp"

namespace quennic::readers {

// The code point starting at `s[i]` and its length in bytes.
struct CodePoint {
  char32_t value;
  std::size_t length;
};
inline CodePoint decode_utf8(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = b(0);
  if (c < 0x80) return {c, 1};
  if (c < 0xE0) return {static_cast<char32_t>((c & 0x1F) << 6 | (b(1) & 0x3F)), 2};
  if (c < 0xF0) {
    return {static_cast<char32_t>((c & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F)), 3};
  }
  return {static_cast<char32_t>((c & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 |
                                (b(3) & 0x3F)),
          4};
}

// The Unicode White_Space property.
constexpr bool is_unicode_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Space, tab, line feed, form feed and carriage return (not vertical tab).
constexpr bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The length of the white-space character at `s[i]`, or 0.
inline std::size_t space_at(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return is_unicode_space(c) ? 1 : 0;
  CodePoint cp = decode_utf8(s, i);
  return is_unicode_space(cp.value) ? cp.length : 0;
}

// Whether `s` holds only white space.
inline bool is_blank(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = space_at(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// `s` without Unicode white space at either end.
inline std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t n = space_at(s, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = s.size();
  // ASCII from the back; a multi-byte character is decoded from its start.
  while (end > begin) {
    unsigned char c = static_cast<unsigned char>(s[end - 1]);
    if (c >= 0x80) break;
    if (!is_unicode_space(c)) return s.substr(begin, end - begin);
    --end;
  }
  std::size_t last = begin;
  for (std::size_t i = begin; i < end;) {
    std::size_t n = space_at(s, i);
    if (n == 0) {
      i += static_cast<unsigned char>(s[i]) < 0x80 ? 1 : decode_utf8(s, i).length;
      last = i;
    } else {
      i += n;
    }
  }
  return s.substr(begin, last - begin);
}

// The runs of non-white-space characters of a line, one after the other.
class Fields {
 public:
  explicit Fields(std::string_view line) : line_(line) {}
  // The next field, or an empty view when there is none.
  std::string_view next() {
    while (pos_ < line_.size()) {
      std::size_t n = space_at(line_, pos_);
      if (n == 0) break;
      pos_ += n;
    }
    std::size_t begin = pos_;
    while (pos_ < line_.size() && space_at(line_, pos_) == 0) {
      pos_ += static_cast<unsigned char>(line_[pos_]) < 0x80 ? 1 : decode_utf8(line_, pos_).length;
    }
    return line_.substr(begin, pos_ - begin);
  }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

// The most bytes of the file's text a message quotes.
inline constexpr std::size_t kMaxEcho = 64;

// Text of the file as a message quotes it: whole when short, else its first
// characters (at most `kMaxEcho` bytes) and "...".
inline std::string echo(std::string_view s) {
  return clipped(s, kMaxEcho);
}

// ASCII case-insensitive equality with a lower-case word.
inline bool equals_lower(std::string_view s, std::string_view lower_word) {
  if (s.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

}  // namespace quennic::readers
