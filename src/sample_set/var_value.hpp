// The values of one decision variable in a sample, sparsely: the entries that
// are not zero, keyed by index tuple, with the variable's shape and kind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sample_set/tuple_map.hpp"

namespace quennic {

enum class PyVarType : std::uint8_t { CONTINUOUS = 0, INTEGER = 1, BINARY = 2 };

// "CONTINUOUS", "INTEGER", "BINARY"
const char* var_type_name(PyVarType t);

// The values of one variable as a sample holds them (the record of a
// `SparseVarValues` or a variable inside a sample's map), viewed in place.
struct VarValueView {
  std::string_view name;
  TupleMapView values;
  std::span<const std::uint64_t> shape;  // empty for a scalar
  PyVarType var_type = PyVarType::CONTINUOUS;
};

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
  // A record holding a copy of the viewed values.
  static PyVarValue from_view(const VarValueView& v);

  VarValueView view() const { return {name, values.view(), shape, var_type}; }
  operator VarValueView() const { return view(); }

  // The row-major offset of each entry in a dense array of `shape`, in map
  // order. IndexError "Failed to index dense array by sparse index
  // TupleKey([3]). ..." for the first key that does not fit the shape;
  // MemoryError when the shape holds more elements than 64 bits count.
  std::vector<std::uint64_t> dense_offsets() const;

  bool operator==(const PyVarValue&) const = default;
};

// Calls `f(index, value)` for the elements of a dense array of `shape`
// (`data` in row-major order) that are not equal to 0.0, in row-major order,
// `index` being the element's indices.
template <class F>
void for_each_nonzero(std::span<const std::uint64_t> shape, std::span<const double> data, F&& f) {
  const std::size_t ndim = shape.size();
  // The index of the current element, advanced in row-major order.
  std::vector<std::uint64_t> index(ndim, 0);
  for (double v : data) {
    if (v != 0.0) f(TupleKey(index), v);
    for (std::size_t axis = ndim; axis-- > 0;) {
      if (++index[axis] < shape[axis]) break;
      index[axis] = 0;
    }
  }
}

// As `PyVarValue::dense_offsets`, for any variable's values.
std::vector<std::uint64_t> dense_offsets(const VarValueView& v);

// SparseVarValues(name="x", values={(1,): 1}, shape=(2,), var_type=VarType.BINARY)
void append_text(std::string& out, const VarValueView& v);

}  // namespace quennic
