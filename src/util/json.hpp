// The one JSON writer: compact JSON (no spaces) appended to a string. The
// writer places the commas between the items of arrays and objects.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quennic {

class JsonWriter {
 public:
  JsonWriter& begin_array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }
  JsonWriter& begin_object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  // The key of the next value of an object.
  JsonWriter& key(std::string_view k);

  // A string with `"`, `\` and the control characters escaped (\n, \r, \t,
  // else \u00XX); other bytes are copied as they are.
  JsonWriter& string(std::string_view s);
  // null for NaN and the infinities; an integral value as its integer digits
  // ("3", "1e20" written out in full), any other as the shortest decimal that
  // reads back to the same double.
  JsonWriter& number(double x);
  // null for NaN and the infinities; any other as the shortest decimal that
  // reads back to the same double, always as a float: positional with at
  // least one fraction digit ("1.0", "0.00001", "1000000000000000.0") when
  // 1e-5 <= |x| < 1e16, else in exponent form ("1e16", "1.5e-7").
  JsonWriter& floating(double x);
  JsonWriter& integer(std::int64_t v);
  JsonWriter& integer(std::uint64_t v);
  // Arrays of `floating` numbers and of integers.
  JsonWriter& floating_array(std::span<const double> v);
  JsonWriter& integer_array(std::span<const std::uint64_t> v);
  JsonWriter& boolean(bool v);
  JsonWriter& null();
  // A value that is JSON text already.
  JsonWriter& raw(std::string_view json);

  const std::string& text() const { return out_; }
  std::string take() && { return std::move(out_); }

 private:
  // Writes the comma before an item that is not the first of its container.
  void item();
  JsonWriter& open(char bracket);
  JsonWriter& close(char bracket);

  std::string out_;
  // Per open container: whether an item has been written.
  std::vector<bool> has_items_;
  bool after_key_ = false;
};

}  // namespace quennic
