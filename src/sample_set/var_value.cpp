/*
 * Turns dense arrays into sparse variable values, maps sparse keys back to dense positions, and
 * writes a variable's text. from_array keeps the non-zero elements in a TupleMap; dense_offsets
 * works on a view and checks the keys against the shape, the member of that name forwarding to it.
 */
#include "sample_set/var_value.hpp"

#include "error/error.hpp"
#include "util/text.hpp"

namespace quennic {

const char* var_type_name(PyVarType t) {
  switch (t) {
    case PyVarType::CONTINUOUS:
      return "CONTINUOUS";
    case PyVarType::INTEGER:
      return "INTEGER";
    case PyVarType::BINARY:
      return "BINARY";
  }
  return "CONTINUOUS";
}

PyVarValue PyVarValue::from_array(std::string name, std::span<const std::uint64_t> shape,
                                  std::span<const double> data, PyVarType var_type) {
  std::size_t nonzero = 0;
  // NaN differs from 0.0 and is counted, -0.0 is not. The count sizes the buffers exactly: shape
  // (2, 2) with data 0, 5, 0, 7 reserves 2 entries and 4 indices.
  for (double v : data) nonzero += v != 0.0;
  TupleMap::Builder values;
  values.reserve(nonzero, nonzero * shape.size());
  for_each_nonzero(shape, data, [&](TupleKey index, double v) { values.add(index, v); });
  return {std::move(name), std::move(values).finish(), {shape.begin(), shape.end()}, var_type};
}

PyVarValue PyVarValue::from_view(const VarValueView& v) {
  return {std::string(v.name), TupleMap(v.values), {v.shape.begin(), v.shape.end()}, v.var_type};
}

std::vector<std::uint64_t> PyVarValue::dense_offsets() const {
  return quennic::dense_offsets(view());
}

std::vector<std::uint64_t> dense_offsets(const VarValueView& v) {
  const auto& shape = v.shape;
  const auto& values = v.values;
  std::uint64_t count = 1;
  for (std::uint64_t d : shape) {
    // Dividing first keeps the product from wrapping, and a size of 0 skips the division. With the
    // count within 64 bits, the offset of a fitting key cannot wrap either.
    if (d != 0 && count > UINT64_MAX / d) {
      raise(ErrorKind::MemoryError,
            "a dense array of shape " + bracket_list_text(shape) + " is too large");
    }
    count *= d;
  }
  std::vector<std::uint64_t> offsets;
  offsets.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    TupleKey key = values.key(i);
    bool fits = key.size() == shape.size();
    std::uint64_t offset = 0;
    for (std::size_t axis = 0; fits && axis < key.size(); ++axis) {
      fits = key[axis] < shape[axis];
      // Row-major: key (1, 2) in shape (2, 3) gives 0 * 2 + 1 = 1, then 1 * 3 + 2 = 5.
      offset = offset * shape[axis] + key[axis];
    }
    if (!fits) {
      raise(ErrorKind::IndexError, "Failed to index dense array by sparse index TupleKey(" +
                                       bracket_list_text(key) +
                                       "). This is likely due to a shape mismatch. Array shape "
                                       "was: " +
                                       bracket_list_text(shape));
    }
    offsets.push_back(offset);
  }
  return offsets;
}

void append_text(std::string& out, const VarValueView& v) {
  out += "SparseVarValues(name=\"";
  out += v.name;
  out += "\", values={";
  append_entries(out, v.values);
  out += "}, shape=(";
  append_key_text(out, v.shape);
  out += "), var_type=VarType.";
  out += var_type_name(v.var_type);
  out += ')';
}

}  // namespace quennic
