// The values of one decision variable in a sample, sparsely: the entries that
// are not zero, keyed by index tuple, with the variable's shape and kind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sample_set/tuple_map.hpp"

namespace quennic {

enum class PyVarType : std::uint8_t { CONTINUOUS = 0, INTEGER = 1, BINARY = 2 };

// "CONTINUOUS", "INTEGER", "BINARY"
const char* var_type_name(PyVarType t);

struct PyVarValue {
  std::string name;
  TupleMap values;
  std::vector<std::uint64_t> shape;  // empty for a scalar
  PyVarType var_type = PyVarType::CONTINUOUS;

  // The elements of a dense array of `shape` (`data` in row-major order)
  // that are not equal to 0.0 (NaN and the infinities kept), keyed by their
  // indices, and the shape.
  static PyVarValue from_array(std::string name, std::span<const std::uint64_t> shape,
                               std::span<const double> data, PyVarType var_type);

  // The row-major offset of each entry in a dense array of `shape`, in map
  // order. IndexError "Failed to index dense array by sparse index
  // TupleKey([3]). ..." for the first key that does not fit the shape;
  // MemoryError when the shape holds more elements than 64 bits count.
  std::vector<std::uint64_t> dense_offsets() const;

  bool operator==(const PyVarValue&) const = default;
};

// SparseVarValues(name="x", values={(1,): 1}, shape=(2,), var_type=VarType.BINARY)
void append_text(std::string& out, const PyVarValue& v);

}  // namespace quennic
