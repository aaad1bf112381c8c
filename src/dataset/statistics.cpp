#include "dataset/statistics.hpp"

#include <optional>
#include <unordered_map>

#include "error/error.hpp"

namespace quennic::dataset {
namespace {

// A reader of just the JSON this file needs: objects, strings, unsigned
// integers, and any value to skip.
class JsonText {
 public:
  explicit JsonText(std::string_view text) : text_(text) {}

  [[noreturn]] void fail(std::string_view what) const {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line, column = 1;
      } else {
        ++column;
      }
    }
    raise(ErrorKind::ValueError, std::string(what) + " at line " + std::to_string(line) +
                                     " column " + std::to_string(column));
  }

  // The next character after white space; fails at the end of the text.
  char peek(std::string_view while_parsing) {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
    if (pos_ >= text_.size()) fail("EOF while parsing " + std::string(while_parsing));
    return text_[pos_];
  }

  // An object: `begin_object` takes the "{", `next_key` the next member's key
  // and its ":" or, at the "}", nothing.
  void begin_object() {
    if (peek("a value") != '{') fail("invalid type: expected a map");
    ++pos_;
    first_.push_back(true);
  }
  std::optional<std::string> next_key() {
    char c = peek("an object");
    if (c == '}') {
      ++pos_;
      first_.pop_back();
      return std::nullopt;
    }
    if (!first_.back()) {
      if (c != ',') fail("expected `,` or `}`");
      ++pos_;
      c = peek("an object");
    }
    first_.back() = false;
    if (c != '"') fail("key must be a string");
    std::string key = read_string();
    if (peek("an object") != ':') fail("expected `:`");
    ++pos_;
    return key;
  }

  std::uint64_t read_u64() {
    char c = peek("a value");
    if (c < '0' || c > '9') fail("invalid type: expected u64");
    std::uint64_t out = 0;
    std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      if (out > (UINT64_MAX - digit) / 10) fail("number out of range");
      out = out * 10 + digit;
      ++pos_;
    }
    if (text_[start] == '0' && pos_ - start > 1) fail("invalid number");
    if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E')) {
      fail("invalid type: floating point, expected u64");
    }
    return out;
  }

  // Skips one value of any kind.
  void skip() {
    char c = peek("a value");
    if (c == '"') {
      read_string();
    } else if (c == '{' || c == '[') {
      char close = c == '{' ? '}' : ']';
      ++pos_;
      bool first = true;
      while (peek(c == '{' ? "an object" : "a list") != close) {
        if (!first) {
          if (text_[pos_] != ',') fail(std::string("expected `,` or `") + close + "`");
          ++pos_;
        }
        first = false;
        if (c == '{') {
          if (peek("an object") != '"') fail("key must be a string");
          read_string();
          if (peek("an object") != ':') fail("expected `:`");
          ++pos_;
        }
        skip();
      }
      ++pos_;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      while (pos_ < text_.size() && std::string_view("+-.eE0123456789").find(text_[pos_]) !=
                                        std::string_view::npos) {
        ++pos_;
      }
    } else {
      for (std::string_view word : {"true", "false", "null"}) {
        if (text_.substr(pos_, word.size()) == word) {
          pos_ += word.size();
          return;
        }
      }
      fail("expected value");
    }
  }

  // Only white space may follow.
  void finish() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
    if (pos_ < text_.size()) fail("trailing characters");
  }

 private:
  // A string at the reading position (its opening quote).
  std::string read_string() {
    ++pos_;
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) fail("EOF while parsing a string");
      char c = text_[pos_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) {
        fail("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) fail("EOF while parsing a string");
      switch (char e = text_[pos_++]) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          append_utf8(out, read_code_point());
          break;
        default:
          fail("invalid escape");
      }
    }
  }

  std::uint32_t read_hex4() {
    if (text_.size() - pos_ < 4) fail("EOF while parsing a string");
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        fail("invalid escape");
      }
    }
    return v;
  }

  // The code point of a \u escape (its "u" taken), a surrogate pair joined.
  std::uint32_t read_code_point() {
    std::uint32_t high = read_hex4();
    if (high < 0xD800 || high > 0xDFFF) return high;
    if (high > 0xDBFF || text_.substr(pos_, 2) != "\\u") fail("lone leading surrogate in hex escape");
    pos_ += 2;
    std::uint32_t low = read_hex4();
    if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
  }

  static void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  // Per open object: whether no member has been read yet.
  std::vector<bool> first_;
};

std::array<std::uint64_t, 6> read_counts(JsonText& json, const StatFields& fields) {
  std::array<std::uint64_t, 6> counts{};
  std::array<bool, 6> seen{};
  json.begin_object();
  while (auto key = json.next_key()) {
    std::size_t i = 0;
    while (i < fields.size() && fields[i] != *key) ++i;
    if (i == fields.size()) {
      json.skip();
      continue;
    }
    if (seen[i]) json.fail("duplicate field `" + *key + "`");
    counts[i] = json.read_u64();
    seen[i] = true;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i]) json.fail("missing field `" + std::string(fields[i]) + "`");
  }
  return counts;
}

}  // namespace

std::vector<InstanceStatistics> parse_statistics(std::string_view text, const StatFields& fields) {
  JsonText json(text);
  std::vector<InstanceStatistics> out;
  std::unordered_map<std::string, std::size_t> index;
  json.begin_object();
  while (auto name = json.next_key()) {
    auto counts = read_counts(json, fields);
    auto [it, added] = index.try_emplace(*name, out.size());
    if (added) {
      out.push_back({std::move(*name), counts});
    } else {
      out[it->second].counts = counts;
    }
  }
  json.finish();
  return out;
}

}  // namespace quennic::dataset
