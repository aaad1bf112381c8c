/*
 * Parses JSON text front to back with a single cursor, pos_, and builds no tree. peek skips white
 * space and classifies the next value by its first character; the typed readers check that type,
 * then consume the value or fail through invalid_type. A container is opened by its begin call and
 * then driven by next_key or has_next, with each value read before the next such call; these two
 * take the commas and the closing bracket. The struct helpers build on them, while
 * json_nesting_depth is a separate scan that does not parse.
 */
#include "util/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "error/error.hpp"
#include "util/text.hpp"

namespace quennic {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// Counts through the character at pos_ itself, so columns start at 1: for `[1,x` with pos_ at 3,
// four characters are counted and the message says column 4. At the end of the text the last
// character is the one counted.
void JsonReader::fail(std::string message) const {
  std::size_t line = 1, column = 0;
  std::size_t end = pos_ < text_.size() ? pos_ + 1 : text_.size();
  for (std::size_t i = 0; i < end; ++i) {
    if (text_[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  message += " at line " + std::to_string(line) + " column " + std::to_string(column);
  raise(ErrorKind::ValueError, std::move(message));
}

void JsonReader::skip_space() {
  while (!at_end() && is_space(text_[pos_])) ++pos_;
}

void JsonReader::expect(char c, const char* message) {
  skip_space();
  if (at_end() || text_[pos_] != c) fail(message);
  ++pos_;
}

// Takes the white space but not the value, so on return text_[pos_] is the value's first
// character; read_u64, describe_next and skip rely on that. Only this character is judged: `nul`
// answers Null and fails later in parse_literal.
JsonReader::Type JsonReader::peek() {
  skip_space();
  if (at_end()) fail("EOF while parsing a value");
  switch (text_[pos_]) {
    case 'n':
      return Type::Null;
    case 't':
    case 'f':
      return Type::Boolean;
    case '"':
      return Type::String;
    case '[':
      return Type::Array;
    case '{':
      return Type::Object;
    default:
      if (text_[pos_] == '-' || is_digit(text_[pos_])) return Type::Number;
      fail("expected value");
  }
}

void JsonReader::begin_object() {
  if (peek() != Type::Object) invalid_type("a map");
  ++pos_;
  fresh_ = true;
}

std::optional<std::string> JsonReader::next_key() {
  skip_space();
  if (at_end()) fail("EOF while parsing an object");
  if (text_[pos_] == '}') {
    ++pos_;
    // An empty object never gets to the clearing of the flag at its first key. Left set, the flag
    // would make the enclosing container treat its next item as its first: in `[{},1]` the comma
    // would be met where a value is expected.
    fresh_ = false;
    return std::nullopt;
  }
  // A ',' comes before every member but the first.
  if (!fresh_) expect(',', "expected `,` or `}`");
  fresh_ = false;
  skip_space();
  if (at_end() || text_[pos_] != '"') fail("key must be a string");
  std::string key = read_string();
  expect(':', "expected `:`");
  return key;
}

void JsonReader::begin_array() {
  if (peek() != Type::Array) invalid_type("a sequence");
  ++pos_;
  fresh_ = true;
}

bool JsonReader::has_next() {
  skip_space();
  if (at_end()) fail("EOF while parsing a list");
  if (text_[pos_] == ']') {
    ++pos_;
    fresh_ = false;
    return false;
  }
  if (!fresh_) {
    expect(',', "expected `,` or `]`");
    skip_space();
    if (!at_end() && text_[pos_] == ']') fail("trailing comma");
  }
  fresh_ = false;
  return true;
}

JsonReader::Number JsonReader::parse_number() {
  skip_space();
  std::size_t start = pos_;
  Number n{true, false, 0, 0.0};
  if (!at_end() && text_[pos_] == '-') {
    n.negative = true;
    ++pos_;
  }
  if (at_end() || !is_digit(text_[pos_])) fail("invalid number");
  bool fits = true;
  // A leading zero ends the integer part: `01` gives 0 and leaves the 1 unread, for a later expect
  // or finish to refuse.
  if (text_[pos_] == '0') {
    ++pos_;
  } else {
    while (!at_end() && is_digit(text_[pos_])) {
      auto d = static_cast<std::uint64_t>(text_[pos_] - '0');
      // Tests magnitude * 10 + d against the 64-bit limit without computing it. With magnitude
      // 1844674407370955161 a digit 5 still fits, as the bound is that same number; a digit 6
      // lowers the bound by one and clears `fits`, which stays cleared while the remaining digits
      // are passed over.
      if (n.magnitude > (UINT64_MAX - d) / 10) fits = false;
      if (fits) n.magnitude = n.magnitude * 10 + d;
      ++pos_;
    }
  }
  if (!at_end() && text_[pos_] == '.') {
    n.integral = false;
    ++pos_;
    if (at_end() || !is_digit(text_[pos_])) fail("invalid number");
    while (!at_end() && is_digit(text_[pos_])) ++pos_;
  }
  if (!at_end() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    n.integral = false;
    ++pos_;
    if (!at_end() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (at_end() || !is_digit(text_[pos_])) fail("invalid number");
    while (!at_end() && is_digit(text_[pos_])) ++pos_;
  }
  // A negative integer may reach 2^63 in size, the lowest signed 64-bit value;
  // -9223372036854775809 is one past it and becomes a float.
  if (n.integral && n.negative && n.magnitude > (std::uint64_t{1} << 63)) fits = false;
  // Integers beyond 64 bits are read as floats.
  if (!fits) n.integral = false;
  const char* first = text_.data() + start;
  auto [end, ec] = std::from_chars(first, text_.data() + pos_, n.value);
  // from_chars reports overflow and underflow by the same code and leaves n.value unchanged, so
  // the exponent's sign in the text decides: `1e-400` gives 0, `-1e-400` gives -0, `1e400` fails.
  if (ec == std::errc::result_out_of_range) {
    // Underflow gives zero; overflow is refused.
    std::string_view t(first, static_cast<std::size_t>(text_.data() + pos_ - first));
    bool tiny = t.find("e-") != std::string_view::npos || t.find("E-") != std::string_view::npos;
    if (!tiny) fail("number out of range");
    n.value = n.negative ? -0.0 : 0.0;
  }
  return n;
}

void JsonReader::parse_literal(std::string_view word) {
  skip_space();
  if (text_.substr(pos_, word.size()) != word) fail("expected ident");
  pos_ += word.size();
}

std::uint32_t JsonReader::parse_hex4() {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (at_end()) fail("EOF while parsing a string");
    char c = text_[pos_++];
    v <<= 4;
    if (is_digit(c)) {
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

std::string JsonReader::read_string() {
  if (peek() != Type::String) invalid_type("a string");
  ++pos_;
  std::string out;
  for (;;) {
    if (at_end()) fail("EOF while parsing a string");
    char c = text_[pos_++];
    if (c == '"') return out;
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be
    // negative and refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20) {
      fail("control character (\\u0000-\\u001F) found while parsing a string");
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (at_end()) fail("EOF while parsing a string");
    switch (text_[pos_++]) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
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
      case 'u': {
        std::uint32_t cp = parse_hex4();
        if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (text_.substr(pos_, 2) != "\\u") fail("unexpected end of hex escape");
          pos_ += 2;
          std::uint32_t low = parse_hex4();
          if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
          // Each half of the pair carries 10 bits: D83D followed by DE00 gives 0x10000 + (0x3D <<
          // 10) + 0x200 = 0x1F600.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, cp);
        break;
      }
      default:
        fail("invalid escape");
    }
  }
}

// Nulls, booleans, strings and numbers are read through, so an error raised afterwards points just
// past them, or at the last character when the text ends there. An array or object is named from
// its bracket without being read, and the position stays on that bracket.
std::string JsonReader::describe_next() {
  switch (peek()) {
    case Type::Null:
      parse_literal("null");
      return "null";
    case Type::Boolean:
      if (text_[pos_] == 't') {
        parse_literal("true");
        return "boolean `true`";
      }
      parse_literal("false");
      return "boolean `false`";
    case Type::String:
      return "string " + quoted(read_string());
    case Type::Array:
      return "sequence";
    case Type::Object:
      return "map";
    case Type::Number: {
      std::size_t start = pos_;
      Number n = parse_number();
      std::string text(text_.substr(start, pos_ - start));
      if (n.integral) return "integer `" + text + "`";
      return "floating point `" + float_debug_text(n.value) + "`";
    }
  }
  return "value";
}

// The description comes first because it reads from the current position; if the value is itself
// malformed, its own syntax error is raised instead of the type error.
void JsonReader::invalid_type(std::string_view expected) {
  std::string found = describe_next();
  fail("invalid type: " + found + ", expected " + std::string(expected));
}

double JsonReader::read_f64() {
  if (peek() != Type::Number) invalid_type("f64");
  return parse_number().value;
}

double JsonReader::read_f64_or_nan() {
  if (read_null()) return std::nan("");
  return read_f64();
}

std::optional<double> JsonReader::read_opt_f64() {
  if (read_null()) return std::nullopt;
  return read_f64();
}

// Judges by spelling as well as by value: `3.0` and `1e2` are whole but not integral to
// parse_number, and neither is an integer past 64 bits such as 18446744073709551616. `-0` passes
// as 0, while `-5` is an invalid value.
std::uint64_t JsonReader::read_u64() {
  if (peek() != Type::Number) invalid_type("u64");
  std::size_t start = pos_;
  Number n = parse_number();
  if (!n.integral) {
    fail("invalid type: floating point `" + float_debug_text(n.value) + "`, expected u64");
  }
  if (n.negative && n.magnitude != 0) {
    fail("invalid value: integer `" + std::string(text_.substr(start, pos_ - start)) +
         "`, expected u64");
  }
  return n.magnitude;
}

std::vector<double> JsonReader::read_f64_array() {
  std::vector<double> v;
  begin_array();
  while (has_next()) v.push_back(read_f64_or_nan());
  return v;
}

std::vector<std::uint64_t> JsonReader::read_u64_array() {
  std::vector<std::uint64_t> v;
  begin_array();
  while (has_next()) v.push_back(read_u64());
  return v;
}

bool JsonReader::read_null() {
  if (peek() != Type::Null) return false;
  parse_literal("null");
  return true;
}

void JsonReader::skip() {
  // Iterative, so that any depth of nesting is skipped: one flag per open
  // container, true for an object.
  std::vector<bool> open;
  for (;;) {
    switch (peek()) {
      case Type::Object:
        begin_object();
        if (next_key()) {
          open.push_back(true);
          continue;
        }
        break;
      case Type::Array:
        begin_array();
        if (has_next()) {
          open.push_back(false);
          continue;
        }
        break;
      case Type::String:
        read_string();
        break;
      case Type::Number:
        parse_number();
        break;
      case Type::Null:
        parse_literal("null");
        break;
      case Type::Boolean:
        parse_literal(text_[pos_] == 't' ? "true" : "false");
        break;
    }
    // A value has just ended: move to the next one in the innermost open container, closing each
    // container that has none left. In `[1,{"a":2}]` the end of the 2 closes the object, then the
    // array, and the emptied stack ends the skip.
    while (!open.empty()) {
      bool more = open.back() ? next_key().has_value() : has_next();
      if (more) break;
      open.pop_back();
    }
    if (open.empty()) return;
  }
}

void JsonReader::finish() {
  skip_space();
  if (!at_end()) fail("trailing characters");
}

bool JsonReader::begin_struct(std::string_view name) {
  Type t = peek();
  if (t == Type::Object) {
    begin_object();
    return true;
  }
  if (t == Type::Array) {
    begin_array();
    return false;
  }
  invalid_type(name);
}

// Returns with the reader at the field's value, which the caller must read before calling again.
// `seen` is indexed like `fields` and must be at least as long. Repeats are refused only among the
// listed fields; a member with another name has its value skipped.
std::optional<std::size_t> JsonReader::next_field(std::span<const std::string_view> fields,
                                                  std::vector<bool>& seen) {
  while (auto key = next_key()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (*key != fields[i]) continue;
      if (seen[i]) fail("duplicate field `" + *key + "`");
      seen[i] = true;
      return i;
    }
    skip();
  }
  return std::nullopt;
}

void JsonReader::check_required(std::span<const std::string_view> fields,
                                std::span<const bool> required, const std::vector<bool>& seen) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (required[i] && !seen[i]) fail("missing field `" + std::string(fields[i]) + "`");
  }
}

// read_struct calls this once per field and once more with index equal to count; that last call
// takes the closing bracket. With 3 fields, `[1,2]` fails at index 2 as length 2, while 5 items
// are skipped to the end and reported as length 5.
bool JsonReader::next_struct_item(std::string_view name, std::size_t index, std::size_t count) {
  auto length_error = [&](std::size_t n) {
    fail("invalid length " + std::to_string(n) + ", expected " + std::string(name) + " with " +
         std::to_string(count) + " elements");
  };
  if (index < count) {
    if (!has_next()) length_error(index);
    return true;
  }
  std::size_t n = count;
  while (has_next()) {
    skip();
    ++n;
  }
  if (n != count) length_error(n);
  return false;
}

// Closing brackets lower depth but not deepest, so `[[1],[2]]` gives 2; brackets inside strings do
// not count, so `["[["]` gives 1.
std::size_t json_nesting_depth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '[':
      case '{':
        deepest = std::max(deepest, ++depth);
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      case '"':
        // To the closing quote; an escape takes the character after it.
        for (++i; i < text.size() && text[i] != '"'; ++i) {
          if (text[i] == '\\') ++i;
        }
        break;
      default:
        break;
    }
  }
  return deepest;
}

}  // namespace quennic
