// NumPy arrays: reading int64 and float64 arrays into NdArray, and making
// float64 arrays.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "frame/frame.hpp"
#include "util/ndarray.hpp"

namespace quennic {

// Which dtypes a read accepts (int64 elements are converted to floats).
enum class NumpyDtypes : std::uint8_t { Float64, Float64OrInt64 };

// The elements and shape of a NumPy array of an accepted dtype (any memory
// layout). Nothing when `obj` is no NumPy array or of another dtype (or NumPy
// cannot be imported); then `why`, when given, gets the reason:
// "'list' object cannot be converted to 'PyArray<f64, IxDyn>'" or
// "type mismatch:\n from=int64, to=float64".
std::optional<NdArray> read_numpy_array(PyObject* obj, NumpyDtypes dtypes,
                                        ConvError* why = nullptr);

// A new float64 NumPy array of `shape` holding `data` in row-major order.
PyObject* numpy_array(const NdArray& array);

// A new float64 NumPy array of zeros (allocated lazily by NumPy, so a large
// sparse array costs only what is written); `fill` receives its row-major
// data to write into.
template <class Fill>
PyObject* numpy_zeros(std::span<const std::uint64_t> shape, Fill&& fill);

// ---- template definitions ------------------------------------------------

nb::object numpy_zeros_array(std::span<const std::uint64_t> shape, double*& data);

template <class Fill>
PyObject* numpy_zeros(std::span<const std::uint64_t> shape, Fill&& fill) {
  double* data = nullptr;
  nb::object array = numpy_zeros_array(shape, data);
  fill(data);
  return array.release().ptr();
}

}  // namespace quennic
