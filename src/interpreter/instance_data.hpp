// InstanceDataValue: the value of one placeholder in instance data, and the
// value an element is bound to while the interpreter iterates.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "interpreter/jagged_array/jagged_array.hpp"
#include "util/json.hpp"
#include "util/rc.hpp"

namespace quennic {

// A dense row-major array of floats with at least one axis.
struct DenseArray {
  std::vector<std::uint64_t> shape;
  std::vector<double> data;
};

// Scalars are held inline; arrays are shared, immutable and never changed
// after construction, so copying a value is O(1).
class InstanceDataValue {
 public:
  enum class Kind : std::uint8_t { Scalar, Array, Jagged };

  InstanceDataValue(double scalar = 0.0) : v_(scalar) {}  // NOLINT: a number is a value
  explicit InstanceDataValue(DenseArray array);
  // A bare number becomes a Scalar, a rectangular list an Array, any other
  // list stays jagged.
  static InstanceDataValue from_jagged(JaggedArray jagged);
  // Keeps a jagged array as it is (a JaggedArray object given by the user).
  static InstanceDataValue keep_jagged(JaggedArray jagged);

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_scalar() const { return std::holds_alternative<double>(v_); }
  double scalar() const { return std::get<double>(v_); }
  const DenseArray& array() const { return *std::get<Rc<DenseArray>>(v_); }
  const JaggedArray& jagged() const { return *std::get<Rc<JaggedArray>>(v_); }
  std::uint64_t ndim() const;

  // The number at the indices (InterpreterError with the index messages).
  double get(std::span<const std::uint64_t> indices) const;
  // The value left after fixing the leading axes.
  InstanceDataValue sub_array(std::span<const std::uint64_t> indices) const;
  std::uint64_t array_length(std::span<const std::uint64_t> indices, std::uint64_t axis) const;
  // The values along the first axis; a Scalar n gives 0, 1, ..., n-1 (not
  // listed here: callers iterate the count of `scalar_count`).
  std::vector<InstanceDataValue> rows() const;

  // Compact JSON: numbers as `JsonWriter::number` writes them, arrays as
  // nested lists.
  void write_json(JsonWriter& out) const;
  std::string json() const;
  void append_json(std::string& out) const;
  // "Scalar(1.0)", "Array([[1.0, 2.0]])", "JaggedArray(JaggedArray { ... })"
  std::string debug() const;

  // Equality and hash with every NaN alike (values used as keys).
  bool total_eq(const InstanceDataValue& other) const;
  std::uint64_t total_hash(std::uint64_t seed) const;

 private:
  std::variant<double, Rc<DenseArray>, Rc<JaggedArray>> v_;
};

// The count of the values 0, 1, ..., n-1 that a scalar runs over: truncated
// toward zero, none for a negative or NaN value, saturating at 2^64 - 1.
std::uint64_t scalar_count(double s);

// "[3, 1]"
std::string index_list_text(std::span<const std::uint64_t> v);

}  // namespace quennic
