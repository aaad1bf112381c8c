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
  const std::size_t ndim = shape.size();
  std::size_t nonzero = 0;
  for (double v : data) nonzero += v != 0.0;
  TupleMap::Builder values;
  values.reserve(nonzero, nonzero * ndim);
  // The index of the current element, advanced in row-major order.
  std::vector<std::uint64_t> index(ndim, 0);
  for (double v : data) {
    if (v != 0.0) values.add(index, v);
    for (std::size_t axis = ndim; axis-- > 0;) {
      if (++index[axis] < shape[axis]) break;
      index[axis] = 0;
    }
  }
  return {std::move(name), std::move(values).finish(), {shape.begin(), shape.end()}, var_type};
}

std::vector<std::uint64_t> PyVarValue::dense_offsets() const {
  std::uint64_t count = 1;
  for (std::uint64_t d : shape) {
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

void append_text(std::string& out, const PyVarValue& v) {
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
