// NumPy arrays and number sequences in and out of the bindings: numeric
// buffers are read through the buffer protocol and arrays are made through
// nanobind's ndarray, with no Python object per element.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "frame/frame.hpp"

namespace quennic {

// The axis lengths and the row-major elements of an array.
template <class T>
struct ArrayData {
  std::vector<std::uint64_t> shape;
  std::vector<T> data;
};

// Whether `obj` is a numpy.ndarray (NumPy is imported on first use; without
// NumPy nothing is one).
bool is_ndarray(PyObject* obj);

// The elements and shape of an object that exports a buffer of numbers
// (booleans, integers or floats in the platform's byte order), converted to
// T; nothing for any other object. Integers read as uint64 must not be
// negative (OverflowError) and floats are not read as integers.
std::optional<ArrayData<double>> read_buffer_f64(PyObject* obj);
std::optional<ArrayData<std::uint64_t>> read_buffer_u64(PyObject* obj);
// A numpy.ndarray whose dtype is float64; nothing for anything else, and
// then `why`, when given, gets the reason: "'list' object cannot be
// converted to 'PyArray<f64, IxDyn>'" or "type mismatch:\n from=int64,
// to=float64".
std::optional<ArrayData<double>> read_float64_ndarray(PyObject* obj, ConvError* why = nullptr);
// The same test without reading the elements.
bool is_float64_ndarray(PyObject* obj, ConvError* why = nullptr);
// The text of an array's dtype ("int64"), "?" when it has none.
std::string dtype_text(PyObject* array);

// A sequence (not a str) of numbers as floats, each converted as float()
// does; with `none_as_nan`, None reads as NaN. One-dimensional numeric
// buffers are read whole.
std::vector<double> to_f64_list(PyObject* obj, bool none_as_nan = false);
// A sequence (not a str) of non-negative ints that fit 64 bits.
std::vector<std::uint64_t> to_u64_list(PyObject* obj);

// A new NumPy array of `shape` whose row-major elements `fill(T* buffer)`
// writes.
template <class T, class Fill>
PyObject* new_ndarray_filled(std::span<const std::uint64_t> shape, Fill&& fill);
// A new float64 NumPy array of zeros, made by numpy.zeros (whose pages are
// allocated lazily, so a large sparse array costs only what is written), whose
// row-major elements `fill(double* buffer)` may then write.
template <class Fill>
PyObject* new_zeros_ndarray(std::span<const std::uint64_t> shape, Fill&& fill);
// The sub-arrays a[0], a[1], ... of an array along its first axis, as a new
// list of views of its buffer (each keeps the array alive).
PyObject* split_first_axis(PyObject* array);

// A new one-dimensional NumPy array of dtype object whose elements are the
// items of the list `items`; an item that is itself a sequence or an array
// stays one element.
PyObject* new_object_ndarray(PyObject* items);

// New NumPy arrays holding a copy of `data` with `shape` (row-major).
PyObject* new_ndarray(std::span<const double> data, std::span<const std::uint64_t> shape);
PyObject* new_ndarray(std::span<const std::uint64_t> data, std::span<const std::uint64_t> shape);
// One-dimensional.
PyObject* new_ndarray(std::span<const double> data);

// New Python lists of the values.
PyObject* new_list(std::span<const double> values);
PyObject* new_list(std::span<const std::uint64_t> values);

// ---- template definitions ------------------------------------------------

// Checks a shape for NumPy and gives its axes and element count.
std::vector<std::size_t> ndarray_dims(std::span<const std::uint64_t> shape, std::size_t& count);
// Wraps a buffer made by `new T[]` (taken over) into an array.
PyObject* wrap_ndarray(double* buffer, std::span<const std::size_t> dims);
PyObject* wrap_ndarray(std::uint64_t* buffer, std::span<const std::size_t> dims);

// numpy.<make>(shape, dtype), `make` being "empty" or "zeros", and its
// writable row-major buffer.
nb::object numpy_ndarray(const char* make, const char* dtype, std::span<const std::uint64_t> shape,
                         void*& buffer);

template <class T>
constexpr const char* kDtypeName = std::is_same_v<T, double> ? "float64" : "uint64";

template <class T, class Fill>
PyObject* new_ndarray_filled(std::span<const std::uint64_t> shape, Fill&& fill) {
  static_assert(std::is_same_v<T, double> || std::is_same_v<T, std::uint64_t>);
  std::size_t count = 0;
  std::vector<std::size_t> dims = ndarray_dims(shape, count);
  // Large buffers come from NumPy's allocator, which asks the kernel for huge
  // pages: filling fresh memory then costs a fraction of the page faults.
  // Beside a megabyte of writes the call to numpy.empty is negligible.
  constexpr std::size_t kLarge = (std::size_t{1} << 20) / sizeof(T);
  if (count >= kLarge) {
    void* buffer = nullptr;
    nb::object array = numpy_ndarray("empty", kDtypeName<T>, shape, buffer);
    fill(static_cast<T*>(buffer));
    return array.release().ptr();
  }
  std::unique_ptr<T[]> buffer(new T[count == 0 ? 1 : count]);
  fill(buffer.get());
  return wrap_ndarray(buffer.release(), dims);
}

template <class Fill>
PyObject* new_zeros_ndarray(std::span<const std::uint64_t> shape, Fill&& fill) {
  void* buffer = nullptr;
  nb::object array = numpy_ndarray("zeros", "float64", shape, buffer);
  fill(static_cast<double*>(buffer));
  return array.release().ptr();
}

}  // namespace quennic
