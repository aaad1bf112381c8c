// A pull reader of JSON text for typed records: the caller asks for the value
// it expects next, and every failure is a ValueError naming what went wrong
// and where, as "... at line 1 column 17".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quennic {

class JsonReader {
 public:
  enum class Type { Null, Boolean, Number, String, Array, Object };

  explicit JsonReader(std::string_view text) : text_(text) {}

  // The type of the next value, after white space; fails on a character that
  // cannot start a value and at the end of the text.
  Type peek();

  // An object: `begin_object` takes the '{'; each `next_key` gives the next
  // member's key (its ':' taken) or nothing once the '}' is taken.
  void begin_object();
  std::optional<std::string> next_key();
  // An array: `begin_array` takes the '['; `has_next` tells whether another
  // item follows (its ',' taken) and takes the ']' when none does.
  void begin_array();
  bool has_next();

  // A number (an integer is taken as its nearest double).
  double read_f64();
  // A number, or null as NaN.
  double read_f64_or_nan();
  // A number or null (nothing).
  std::optional<double> read_opt_f64();
  // A non-negative integer that fits 64 bits.
  std::uint64_t read_u64();
  std::string read_string();
  // Arrays of `read_f64_or_nan` numbers and of `read_u64` integers.
  std::vector<double> read_f64_array();
  std::vector<std::uint64_t> read_u64_array();
  // Takes a null and answers true when the next value is one.
  bool read_null();
  // Skips the next value whatever it is (nesting of any depth).
  void skip();
  // Only white space may follow the value read.
  void finish();

  // ValueError with the message, the line and the column of the reading
  // position.
  [[noreturn]] void fail(std::string message) const;
  // "invalid type: <what the next value is>, expected <expected>".
  [[noreturn]] void invalid_type(std::string_view expected);

  // A record given as an object of its fields by name (other members
  // skipped, a repeated one refused) or as an array of exactly its fields in
  // order; `read_field(i)` reads the value of field i. `required` tells
  // whether a field may be missing from an object (the array form always
  // needs all). `name` describes the record in messages ("struct PyRecord").
  template <class ReadField>
  void read_struct(std::string_view name, std::span<const std::string_view> fields,
                   std::span<const bool> required, ReadField&& read_field);

 private:
  struct Number {
    bool integral;
    bool negative;
    std::uint64_t magnitude;  // for integral numbers that fit 64 bits
    double value;
  };

  void skip_space();
  bool at_end() const { return pos_ >= text_.size(); }
  void expect(char c, const char* message);
  Number parse_number();
  void parse_literal(std::string_view word);
  std::uint32_t parse_hex4();
  // The description of a value in the "invalid type" messages; the value is
  // consumed.
  std::string describe_next();
  // The struct helpers without the callback.
  bool begin_struct(std::string_view name);
  std::optional<std::size_t> next_field(std::span<const std::string_view> fields,
                                        std::vector<bool>& seen);
  void check_required(std::span<const std::string_view> fields, std::span<const bool> required,
                      const std::vector<bool>& seen);
  bool next_struct_item(std::string_view name, std::size_t index, std::size_t count);

  std::string_view text_;
  std::size_t pos_ = 0;
  // Whether a container was just opened: its first item has no ','.
  bool fresh_ = false;
};

template <class ReadField>
void JsonReader::read_struct(std::string_view name, std::span<const std::string_view> fields,
                             std::span<const bool> required, ReadField&& read_field) {
  if (begin_struct(name)) {
    std::vector<bool> seen(fields.size(), false);
    while (auto i = next_field(fields, seen)) read_field(*i);
    check_required(fields, required, seen);
    return;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    next_struct_item(name, i, fields.size());
    read_field(i);
  }
  next_struct_item(name, fields.size(), fields.size());
}

// The deepest nesting of arrays and objects in a JSON text, strings
// skipped, in one pass without recursion: 0 for a bare value, 1 for [1].
// Malformed text is measured as it stands (brackets left open count, a
// closing one with none open is ignored), since a recursive reader goes that
// deep before it finds the fault.
std::size_t json_nesting_depth(std::string_view text);

}  // namespace quennic
