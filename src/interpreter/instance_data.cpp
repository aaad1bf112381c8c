/*
 * Implements a value that is a scalar, a dense array or a jagged array, with indexing, slicing,
 * row listing, text output, equality and hashing. The methods branch on the kind: dense data is
 * one flat row-major buffer with a shape, jagged data a tree of nested vectors. Pieces cut from
 * jagged data go back through from_jagged, so a regular piece turns dense or scalar again.
 */
#include "interpreter/instance_data.hpp"

#include <charconv>
#include <cmath>

#include "error/error.hpp"
#include "util/stack_guard.hpp"
#include "util/text.hpp"

namespace quennic {

namespace {

[[noreturn]] void fail(std::string message) {
  raise(ErrorKind::InterpreterError, std::move(message));
}

const char* kScalarSubscript = "Try to subscript scalar placeholder";

// The product of the sizes after the fixed leading axes.
std::uint64_t block_size(const std::vector<std::uint64_t>& shape, std::size_t from) {
  // For shape [2, 3, 4] and `from` 1 this is 12. Past the last axis the product is empty and gives
  // 1, the size of one element.
  std::uint64_t n = 1;
  for (std::size_t k = from; k < shape.size(); ++k) n *= shape[k];
  return n;
}

// Copies out the piece left after the first `fixed` axes. With shape [2, 3], `fixed` 1 and offset
// 3 it takes elements 3 to 5 as an array of shape [3]; with all axes fixed it yields a scalar.
InstanceDataValue dense_block(const DenseArray& a, std::size_t fixed, std::uint64_t offset) {
  if (fixed == a.shape.size()) return InstanceDataValue(a.data[offset]);
  DenseArray sub;
  sub.shape.assign(a.shape.begin() + static_cast<std::ptrdiff_t>(fixed), a.shape.end());
  std::uint64_t n = block_size(a.shape, fixed);
  auto first = a.data.begin() + static_cast<std::ptrdiff_t>(offset);
  sub.data.assign(first, first + static_cast<std::ptrdiff_t>(n));
  return InstanceDataValue(std::move(sub));
}

// `pos` is shared by the whole recursion and moves once per number, so the flat buffer is read in
// row-major order. It must start at 0; the depth equals the number of axes, hence the stack check.
void write_dense_json(JsonWriter& out, const DenseArray& a, std::size_t axis, std::uint64_t& pos) {
  check_stack();
  if (axis == a.shape.size()) {
    out.number(a.data[pos++]);
    return;
  }
  out.begin_array();
  for (std::uint64_t i = 0; i < a.shape[axis]; ++i) write_dense_json(out, a, axis + 1, pos);
  out.end_array();
}

void write_nested_json(JsonWriter& out, const NestedVec& v) {
  check_stack();
  if (v.is_leaf()) {
    out.number(v.leaf());
    return;
  }
  out.begin_array();
  for (const NestedVec& item : v.items()) write_nested_json(out, item);
  out.end_array();
}

void append_dense_debug(std::string& out, const DenseArray& a, std::size_t axis,
                        std::uint64_t& pos) {
  check_stack();
  if (axis == a.shape.size()) {
    out += float_debug_text(a.data[pos++]);
    return;
  }
  out += '[';
  for (std::uint64_t i = 0; i < a.shape[axis]; ++i) {
    if (i) out += ", ";
    append_dense_debug(out, a, axis + 1, pos);
  }
  out += ']';
}

}  // namespace

std::string index_list_text(std::span<const std::uint64_t> v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) s += ", ";
    s += std::to_string(v[i]);
  }
  return s + "]";
}

InstanceDataValue::InstanceDataValue(DenseArray array)
    : v_(Rc<DenseArray>::make(std::move(array))) {}

// Picks the simplest kind that fits: a leaf becomes a scalar, data that as_array accepts becomes
// dense, and the rest stays jagged.
InstanceDataValue InstanceDataValue::from_jagged(JaggedArray jagged) {
  if (jagged.data.is_leaf()) return InstanceDataValue(jagged.data.leaf());
  if (auto dense = jagged.data.as_array()) {
    return InstanceDataValue(DenseArray{std::move(dense->shape), std::move(dense->data)});
  }
  return keep_jagged(std::move(jagged));
}

// Skips that simplification, so even regular data keeps the jagged kind and never equals its dense
// twin in total_eq.
InstanceDataValue InstanceDataValue::keep_jagged(JaggedArray jagged) {
  InstanceDataValue v;
  v.v_ = Rc<JaggedArray>::make(std::move(jagged));
  return v;
}

std::uint64_t InstanceDataValue::ndim() const {
  switch (kind()) {
    case Kind::Scalar:
      return 0;
    case Kind::Array:
      return array().shape.size();
    case Kind::Jagged:
      return jagged().dim;
  }
  return 0;
}

double InstanceDataValue::get(std::span<const std::uint64_t> indices) const {
  switch (kind()) {
    case Kind::Scalar:
      if (!indices.empty()) fail(kScalarSubscript);
      return scalar();
    case Kind::Array: {
      const DenseArray& a = array();
      bool ok = indices.size() == a.shape.size();
      std::uint64_t pos = 0;
      for (std::size_t k = 0; ok && k < indices.size(); ++k) {
        if (indices[k] >= a.shape[k]) ok = false;
        // Builds the row-major position axis by axis: [1, 2] in shape [2, 3] gives 1, then 1 * 3 +
        // 2 = 5. After a bad index the loop stops and `pos` is not used.
        pos = pos * a.shape[k] + indices[k];
      }
      if (!ok) {
        fail("Index " + index_list_text(indices) + " is out of range for shape " +
             index_list_text(a.shape));
      }
      return a.data[pos];
    }
    case Kind::Jagged: {
      auto v = jagged().get(indices);
      if (!v) fail("Index " + index_list_text(indices) + " is out of range for jagged array");
      return *v;
    }
  }
  return 0.0;
}

InstanceDataValue InstanceDataValue::sub_array(std::span<const std::uint64_t> indices) const {
  switch (kind()) {
    case Kind::Scalar:
      fail(kScalarSubscript);
    case Kind::Array: {
      const DenseArray& a = array();
      // Fewer indices than axes are fine and select a block; more are an error.
      if (indices.size() > a.shape.size()) {
        fail("Dimension mismatch: index " + index_list_text(indices) +
             " is out of range for shape " + index_list_text(a.shape));
      }
      std::uint64_t offset = 0;
      for (std::size_t k = 0; k < indices.size(); ++k) {
        if (indices[k] >= a.shape[k]) {
          // The message shows the shape still left at the failing axis, which is why it says axis
          // 0: [1, 7] in shape [2, 3] reports index 7 for shape [3].
          std::span<const std::uint64_t> rest(a.shape.data() + k, a.shape.size() - k);
          fail("Index " + std::to_string(indices[k]) + " is out of range for axis 0 of shape " +
               index_list_text(rest));
        }
        // Each index skips whole blocks: [1, 2] in shape [2, 3, 4] gives 1 * 12 + 2 * 4 = 20.
        offset += indices[k] * block_size(a.shape, k + 1);
      }
      if (indices.empty()) return *this;
      return dense_block(a, indices.size(), offset);
    }
    case Kind::Jagged: {
      const JaggedArray& j = jagged();
      // The depth is compared first, so `walk` is not called with more indices than the array has
      // dimensions.
      const NestedVec* node = indices.size() <= j.dim ? j.walk(indices) : nullptr;
      if (node == nullptr) {
        fail("Index " + index_list_text(indices) + " is out of range for jagged array");
      }
      if (indices.empty()) return *this;
      return from_jagged(JaggedArray{*node, j.dim - indices.size()});
    }
  }
  return *this;
}

std::uint64_t InstanceDataValue::array_length(std::span<const std::uint64_t> indices,
                                              std::uint64_t axis) const {
  switch (kind()) {
    case Kind::Scalar:
      fail("len_at of scalar placeholder is not allowed");
    case Kind::Array: {
      const DenseArray& a = array();
      // Testing `axis` first keeps the subtraction from wrapping below zero. Only the number of
      // indices counts, since dense rows share one length: one index and axis 1 in shape [2, 3, 4]
      // give 4.
      if (axis < a.shape.size() && indices.size() < a.shape.size() - axis) {
        return a.shape[indices.size() + axis];
      }
      fail("axis " + std::to_string(axis) + " is out of range");
    }
    case Kind::Jagged: {
      // Rows of a jagged array may differ in length, so only the axis directly below the indexed
      // node has a definite size.
      if (axis != 0) fail("JaggedArray only supports axis 0, but got " + std::to_string(axis));
      auto n = jagged().size_at(indices);
      if (!n) fail("index " + index_list_text(indices) + " is out of range");
      return *n;
    }
  }
  return 0;
}

std::vector<InstanceDataValue> InstanceDataValue::rows() const {
  std::vector<InstanceDataValue> out;
  switch (kind()) {
    case Kind::Scalar:
      break;  // callers iterate `scalar_count` instead
    case Kind::Array: {
      const DenseArray& a = array();
      // Needs at least one axis, since the first one is split off. Row i starts at i * n, so with
      // shape [2, 3] row 1 starts at element 3.
      std::uint64_t n = block_size(a.shape, 1);
      out.reserve(a.shape[0]);
      for (std::uint64_t i = 0; i < a.shape[0]; ++i) out.push_back(dense_block(a, 1, i * n));
      break;
    }
    case Kind::Jagged: {
      const JaggedArray& j = jagged();
      if (j.data.is_leaf()) raise(ErrorKind::RuntimeError, "0-dim JaggedArray is never created");
      out.reserve(j.data.items().size());
      for (const NestedVec& item : j.data.items()) {
        out.push_back(from_jagged(JaggedArray{item, j.dim - 1}));
      }
      break;
    }
  }
  return out;
}

std::uint64_t scalar_count(double s) {
  // Written as a negation so that NaN also gives 0. Fractions are cut off, 2.7 giving 2, and
  // values from 2^64 up, infinity included, are capped because the cast would be undefined.
  if (!(s > 0.0)) return 0;
  if (s >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(s);
}

void InstanceDataValue::write_json(JsonWriter& out) const {
  switch (kind()) {
    case Kind::Scalar:
      out.number(scalar());
      break;
    case Kind::Array: {
      std::uint64_t pos = 0;
      write_dense_json(out, array(), 0, pos);
      break;
    }
    case Kind::Jagged:
      write_nested_json(out, jagged().data);
      break;
  }
}

std::string InstanceDataValue::json() const {
  std::string out;
  append_json(out);
  return out;
}

void InstanceDataValue::append_json(std::string& out) const {
  if (is_scalar()) {
    // A whole number below 2^63 in magnitude: the digits `JsonWriter`
    // writes, without a writer.
    const double x = scalar();
    // NaN fails the first comparison and infinity the second, so both go to the writer below.
    if (x == std::trunc(x) && std::fabs(x) < 9223372036854775808.0) {
      char buf[24];
      // The buffer holds a sign and the at most 19 digits of a 64-bit integer, so the conversion
      // cannot run out of room and `ec` needs no check.
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(x));
      out.append(buf, end);
      return;
    }
  }
  JsonWriter writer;
  write_json(writer);
  out += writer.text();
}

std::string InstanceDataValue::debug() const {
  switch (kind()) {
    case Kind::Scalar:
      return "Scalar(" + float_debug_text(scalar()) + ")";
    case Kind::Array: {
      std::string out = "Array(";
      std::uint64_t pos = 0;
      append_dense_debug(out, array(), 0, pos);
      return out + ")";
    }
    case Kind::Jagged:
      return "JaggedArray(" + debug_text(jagged()) + ")";
  }
  return {};
}

bool InstanceDataValue::total_eq(const InstanceDataValue& o) const {
  if (kind() != o.kind()) return false;
  switch (kind()) {
    case Kind::Scalar:
      return quennic::total_eq(scalar(), o.scalar());
    case Kind::Array: {
      const DenseArray& a = array();
      const DenseArray& b = o.array();
      if (&a == &b) return true;
      // Equal shapes are required before the data is compared, which lets the loop index both
      // buffers with one counter.
      if (a.shape != b.shape) return false;
      for (std::size_t i = 0; i < a.data.size(); ++i) {
        if (!quennic::total_eq(a.data[i], b.data[i])) return false;
      }
      return true;
    }
    case Kind::Jagged:
      return jagged().dim == o.jagged().dim && quennic::total_eq(jagged().data, o.jagged().data);
  }
  return false;
}

std::uint64_t InstanceDataValue::total_hash(std::uint64_t seed) const {
  switch (kind()) {
    case Kind::Scalar:
      return quennic::total_hash(scalar(), seed);
    case Kind::Array: {
      // The changed seed and the hashed axis count and sizes start each kind and shape on its own
      // chain, so shapes [2, 3] and [3, 2] with the same numbers are hashed differently.
      std::uint64_t h = quennic::total_hash(static_cast<double>(array().shape.size()), seed ^ 1);
      for (std::uint64_t s : array().shape) h = quennic::total_hash(static_cast<double>(s), h);
      for (double d : array().data) h = quennic::total_hash(d, h);
      return h;
    }
    case Kind::Jagged:
      // `dim` is left out, which keeps the hash consistent with total_eq: values that are equal
      // there have equal data and so equal hashes.
      return quennic::total_hash(jagged().data, seed ^ 2);
  }
  return seed;
}

}  // namespace quennic
