// The numbers of the detector's terms. A number is exact: an integer of the
// 64-bit range, or a double that is no such integer (a fraction, an
// infinity, NaN, or a whole number beyond the range). A whole double is
// stored as the integer it equals, so 1, 1.0 and -0.0 are one number, and an
// integer literal of the model keeps its value through terms and folding.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "model/expression/numeric.hpp"

namespace quennic::hints {

class Number {
 public:
  Number() : value_(std::int64_t{0}) {}
  explicit Number(std::int64_t v) : value_(v) {}
  explicit Number(double v);
  explicit Number(const NumericValue& v);

  bool is_integer() const { return quennic::is_integer(value_); }
  std::int64_t integer() const { return std::get<0>(value_); }
  double to_double() const { return quennic::to_double(value_); }
  bool is_nan() const;
  // The model literal value: an integer as an Integer, else the double.
  const NumericValue& value() const { return value_; }

  // The total order of the terms: numeric, exact between integers and
  // doubles, every NaN equal to every other and after every number.
  friend std::strong_ordering operator<=>(const Number& a, const Number& b);
  friend bool operator==(const Number& a, const Number& b) { return (a <=> b) == 0; }
  std::size_t hash() const;
  // "3", "2.5", "NaN", "inf".
  std::string text() const;

 private:
  NumericValue value_;
};

// Folding arithmetic. Integers stay exact while the result fits 64 bits;
// otherwise, and with a double on either side, IEEE 754 double arithmetic.
Number operator+(const Number& a, const Number& b);
Number operator*(const Number& a, const Number& b);
Number operator-(const Number& a);
Number abs(const Number& a);
Number ceil(const Number& a);
Number floor(const Number& a);
Number ln(const Number& a);
Number log10(const Number& a);
Number log2(const Number& a);
Number recip(const Number& a);
Number pow(const Number& base, const Number& exponent);
// The remainder of integer division truncated toward zero; nothing unless
// both are integers and the division is defined.
std::optional<Number> mod(const Number& a, const Number& b);
// The smaller (larger) of two numbers, ignoring a NaN; the left one of two
// equal numbers.
Number min(const Number& a, const Number& b);
Number max(const Number& a, const Number& b);

// Whether a fold gives the real result of finite operands exactly: no
// rounding, no overflow and no underflow on the way. An infinity or NaN is
// never exact.
bool is_finite(const Number& a);
bool exact_add(const Number& a, const Number& b);
bool exact_mul(const Number& a, const Number& b);
bool exact_recip(const Number& a);
bool exact_pow(const Number& base, const Number& exponent);

}  // namespace quennic::hints
