/*
 * Reads numbers out of Python objects into C++ vectors and builds NumPy arrays and lists from C++
 * data. Reading goes through the buffer protocol: the struct format gives the kind of item, the
 * item size its width, and the strides the path through memory, so sliced and transposed arrays
 * are read without a prior copy. What cannot be read that way yields an empty optional, and the
 * list readers then convert item by item. Creation either hands a C++ buffer to an array through a
 * capsule or lets NumPy allocate and writes into its memory. Failing Python calls become C++
 * exceptions, and the numpy.ndarray type is looked up once and shared by later calls.
 */
#include "frame/numpy.hpp"

#include <nanobind/ndarray.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace quennic {
namespace {

enum class ItemKind { Bool, Signed, Unsigned, Float };

// The kind of a buffer's items, from its struct format: one item letter with
// an optional native or little-endian byte-order prefix.
std::optional<ItemKind> item_kind(const Py_buffer& view) {
  // The buffer protocol defines a missing format as unsigned bytes, hence "B".
  const char* f = view.format ? view.format : "B";
  // Other prefixes are left in place and so refused by the next test: "<d" becomes "d", while ">d"
  // still has a second character. Record formats and repeat counts such as "3d" fail the same way.
  if (*f == '@' || *f == '=' || *f == '<') ++f;
  if (f[0] == '\0' || f[1] != '\0') return std::nullopt;
  switch (f[0]) {
    case '?':
      return view.itemsize == 1 ? std::optional(ItemKind::Bool) : std::nullopt;
    case 'b':
    case 'h':
    case 'i':
    case 'l':
    case 'q':
      // The letter settles just the signedness. Its width depends on the prefix ('l' may be 4 or 8
      // bytes), so later code goes by itemsize.
      return ItemKind::Signed;
    case 'B':
    case 'H':
    case 'I':
    case 'L':
    case 'Q':
      return ItemKind::Unsigned;
    case 'f':
    case 'd':
      if (view.itemsize == 4 || view.itemsize == 8) return ItemKind::Float;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Copies the bytes instead of dereferencing a cast pointer, because an item in a strided or packed
// buffer need not be aligned for T.
template <class T>
T load(const char* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// The item at `at` as a signed, unsigned or float value.
template <class Out>
Out convert_item(const char* at, ItemKind kind, Py_ssize_t size) {
  switch (kind) {
    case ItemKind::Bool:
      return static_cast<Out>(*at != 0);
    case ItemKind::Signed: {
      // Each width is loaded as its own signed type so that the sign is extended: the two bytes of
      // an int16 -2 become the int64 -2, not 65534. Any size other than 1, 2 or 4 is taken as 8,
      // which read_buffer has to ensure beforehand.
      std::int64_t v = size == 1   ? load<std::int8_t>(at)
                       : size == 2 ? load<std::int16_t>(at)
                       : size == 4 ? load<std::int32_t>(at)
                                   : load<std::int64_t>(at);
      if constexpr (std::is_unsigned_v<Out>) {
        // Without this test -1 would be cast to 18446744073709551615. The exception leaves through
        // read_buffer, whose BufferView still releases the view.
        if (v < 0) throw_python(PyExc_OverflowError, "can't convert negative int to unsigned");
      }
      return static_cast<Out>(v);
    }
    case ItemKind::Unsigned: {
      std::uint64_t v = size == 1   ? load<std::uint8_t>(at)
                        : size == 2 ? load<std::uint16_t>(at)
                        : size == 4 ? load<std::uint32_t>(at)
                                    : load<std::uint64_t>(at);
      // For a double result, integers above 2^53 are rounded to a representable value.
      return static_cast<Out>(v);
    }
    case ItemKind::Float:
      return static_cast<Out>(size == 4 ? load<float>(at) : load<double>(at));
  }
  return Out{};
}

// A buffer view released when it goes out of scope.
struct BufferView {
  Py_buffer view{};
  // Set after PyObject_GetBuffer succeeds, so that a refused request is not released.
  bool held = false;
  ~BufferView() {
    if (held) PyBuffer_Release(&view);
  }
};

// The items a reading accepts.
enum class Accept { Numbers, Integers, Float64 };

// Copies the whole buffer into row-major order. An empty result means that the object or its item
// type is not accepted and leaves the caller free to try another way; a bad value inside an
// accepted buffer throws instead.
template <class Out>
std::optional<ArrayData<Out>> read_buffer(PyObject* obj, Accept accept) {
  if (!PyObject_CheckBuffer(obj)) return std::nullopt;
  BufferView b;
  // Asks for shape, strides and format and accepts read-only memory. Contiguity is not required,
  // since the walk below follows the strides.
  if (PyObject_GetBuffer(obj, &b.view, PyBUF_RECORDS_RO) != 0) {
    clear_refusal(Refusal::Type | Refusal::Buffer);
    return std::nullopt;
  }
  b.held = true;
  const Py_buffer& v = b.view;
  auto kind = item_kind(v);
  // Booleans pass as integers, reading as 0 and 1; floats are turned away here rather than
  // truncated.
  if (!kind || (*kind == ItemKind::Float && accept == Accept::Integers)) return std::nullopt;
  if (accept == Accept::Float64 && (*kind != ItemKind::Float || v.itemsize != 8)) {
    return std::nullopt;
  }
  // convert_item treats unlisted integer sizes as 8 bytes, so they have to be stopped here. Float
  // and Bool sizes were already checked by item_kind.
  if (*kind != ItemKind::Float && *kind != ItemKind::Bool && v.itemsize != 1 && v.itemsize != 2 &&
      v.itemsize != 4 && v.itemsize != 8) {
    return std::nullopt;
  }
  ArrayData<Out> out;
  // Starting at one gives a zero-dimensional buffer its single element; an axis of length zero
  // makes the product zero.
  std::size_t count = 1;
  for (int d = 0; d < v.ndim; ++d) {
    out.shape.push_back(static_cast<std::uint64_t>(v.shape[d]));
    count *= static_cast<std::size_t>(v.shape[d]);
  }
  out.data.reserve(count);
  if (count == 0) return out;
  // Walks the positions in row-major order.
  std::vector<Py_ssize_t> pos(static_cast<std::size_t>(v.ndim), 0);
  const char* at = static_cast<const char*>(v.buf);
  for (std::size_t i = 0; i < count; ++i) {
    out.data.push_back(convert_item<Out>(at, *kind, v.itemsize));
    // Advances like an odometer, last axis first. With shape (2, 3) and strides (24, 8) the
    // offsets run 0, 8, 16; the next step reaches 24 with p at 3, goes back by 3 * 8 to 0, and the
    // carry into axis 0 adds 24. Negative strides work too, as buf points at the first element and
    // not at the lowest address.
    for (int d = v.ndim; d-- > 0;) {
      auto& p = pos[static_cast<std::size_t>(d)];
      at += v.strides[d];
      if (++p < v.shape[d]) break;
      at -= p * v.strides[d];
      p = 0;
    }
  }
  return out;
}

template <class T>
PyObject* wrap(T* buffer, std::span<const std::size_t> dims) {
  // From here the capsule owns the buffer, so an exception in the steps below frees it. The
  // deleter has to match the `new T[]` that made it.
  nb::capsule owner(buffer, [](void* p) noexcept { delete[] static_cast<T*>(p); });
  // nanobind's export turns an exception raised inside it into a TypeError:
  // NumPy is imported and a pending signal raised (KeyboardInterrupt for
  // Ctrl-C) here, so that no Python code runs in it.
  import_package(PyPackage::Numpy);
  check_signals();
  nb::ndarray<nb::numpy, T> arr(buffer, dims.size(), dims.data(), owner);
  // The reference policy makes the array use this buffer without copying; the array holds the
  // capsule, which frees the memory once the array is gone.
  return nb::cast(arr, nb::rv_policy::reference).release().ptr();
}

// All of `data` is copied into a buffer sized by `shape`, with no comparison of the two, so the
// caller must pass matching ones: shape (2, 3) needs six elements.
template <class T>
PyObject* make_ndarray(std::span<const T> data, std::span<const std::uint64_t> shape) {
  return new_ndarray_filled<T>(shape, [&](T* out) { std::copy(data.begin(), data.end(), out); });
}

template <class T, class Make>
PyObject* make_list(std::span<const T> values, Make&& make) {
  nb::object list = nb::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) throw_python_error();
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject* item = make(values[i]);
    if (!item) throw_python_error();
    // Takes over the new reference. If a later item fails, the list is dropped with its remaining
    // slots still null, which its deallocation allows.
    PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release().ptr();
}

}  // namespace

bool is_ndarray(PyObject* obj) {
  // numpy.ndarray, kept for the life of the process once found.
  static PyObject* type = nullptr;
  // A failed import leaves `type` null, so the next call tries again.
  if (type == nullptr) {
    PyObject* np = nullptr;
    try {
      np = import_package(PyPackage::Numpy);
    } catch (nb::python_error& e) {
      // Without NumPy no value is an array; any other error of the import
      // (an interrupt, an import hook's own) reaches the caller.
      if (!is_refusal(e, Refusal::Import)) throw;
      return false;
    }
    type = PyObject_GetAttrString(np, "ndarray");
    if (type == nullptr) throw_python_error();
  }
  // Instances of ndarray subclasses count as arrays too.
  int r = PyObject_IsInstance(obj, type);
  if (r < 0) throw_python_error();
  return r == 1;
}

std::optional<ArrayData<double>> read_buffer_f64(PyObject* obj) {
  return read_buffer<double>(obj, Accept::Numbers);
}

std::optional<ArrayData<std::uint64_t>> read_buffer_u64(PyObject* obj) {
  return read_buffer<std::uint64_t>(obj, Accept::Integers);
}

std::string dtype_text(PyObject* array) {
  nb::object d = nb::steal(PyObject_GetAttrString(array, "dtype"));
  if (!d) {
    clear_refusal(Refusal::Type | Refusal::Attribute);
    return "?";
  }
  nb::object text = nb::steal(PyObject_Str(d.ptr()));
  if (!text) throw nb::python_error();
  return to_string(text.ptr());
}

namespace {

ConvError not_float64_ndarray(PyObject* obj) {
  return ConvError{PyExc_TypeError, "type mismatch:\n from=" + dtype_text(obj) + ", to=float64",
                   nullptr};
}

}  // namespace

// The two reasons differ by stage: an object that is no ndarray is named by its class, an ndarray
// with other items by its dtype. A big-endian float64 array is also refused, with ">f8" as its
// dtype.
std::optional<ArrayData<double>> read_float64_ndarray(PyObject* obj, ConvError* why) {
  if (!is_ndarray(obj)) {
    if (why) *why = class_error(obj, "PyArray<f64, IxDyn>");
    return std::nullopt;
  }
  auto read = read_buffer<double>(obj, Accept::Float64);
  if (!read && why) *why = not_float64_ndarray(obj);
  return read;
}

bool is_float64_ndarray(PyObject* obj, ConvError* why) {
  if (!is_ndarray(obj)) {
    if (why) *why = class_error(obj, "PyArray<f64, IxDyn>");
    return false;
  }
  BufferView b;
  bool ok = PyObject_GetBuffer(obj, &b.view, PyBUF_RECORDS_RO) == 0;
  if (ok) {
    b.held = true;
    auto kind = item_kind(b.view);
    // Has to stay the same test as Accept::Float64 in read_buffer, or the two functions would
    // disagree about an array. An unknown format gives an empty `kind`, which compares unequal.
    ok = kind == ItemKind::Float && b.view.itemsize == 8;
  } else {
    // The error is cleared before the reason is built, because dtype_text calls into Python, which
    // should not run with an exception pending.
    clear_refusal(Refusal::Type | Refusal::Buffer);
  }
  if (!ok && why) *why = not_float64_ndarray(obj);
  return ok;
}

std::vector<double> to_f64_list(PyObject* obj, bool none_as_nan) {
  // Buffers of other ranks or item types fall through to the item-by-item reading, where each
  // element goes through to_f64.
  if (auto buffer = read_buffer_f64(obj); buffer && buffer->shape.size() == 1) {
    return std::move(buffer->data);
  }
  nb::object seq = to_sequence(obj);
  Py_ssize_t n = PyTuple_GET_SIZE(seq.ptr());
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    // The item is a borrowed reference; `seq` keeps it alive while its conversion may run Python
    // code.
    PyObject* item = PyTuple_GET_ITEM(seq.ptr(), i);
    if (none_as_nan && item == Py_None) {
      out.push_back(std::numeric_limits<double>::quiet_NaN());
    } else {
      out.push_back(to_f64(item));
    }
  }
  return out;
}

std::vector<std::uint64_t> to_u64_list(PyObject* obj) {
  // A float array is not accepted here and goes item by item through to_u64. A negative integer in
  // a buffer raises at once, without reaching that second reading.
  if (auto buffer = read_buffer_u64(obj); buffer && buffer->shape.size() == 1) {
    return std::move(buffer->data);
  }
  nb::object seq = to_sequence(obj);
  Py_ssize_t n = PyTuple_GET_SIZE(seq.ptr());
  std::vector<std::uint64_t> out;
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) out.push_back(to_u64(PyTuple_GET_ITEM(seq.ptr(), i)));
  return out;
}

std::vector<std::size_t> ndarray_dims(std::span<const std::uint64_t> shape, std::size_t& count) {
  // NumPy holds at most 64 dimensions, each below 2^63.
  if (shape.size() > 64) {
    raise(ErrorKind::ValueError, "an array of " + std::to_string(shape.size()) +
                                     " dimensions cannot be made a NumPy array (at most 64)");
  }
  std::vector<std::size_t> dims;
  dims.reserve(shape.size());
  // An empty shape keeps the count at one, as a zero-dimensional array holds one element; (2, 3)
  // gives 6 and (2, 0) gives 0.
  count = 1;
  for (auto d : shape) {
    if (d > static_cast<std::uint64_t>(PY_SSIZE_T_MAX)) {
      raise(ErrorKind::ValueError,
            "an array dimension of " + std::to_string(d) + " cannot be made a NumPy array");
    }
    dims.push_back(static_cast<std::size_t>(d));
    count *= static_cast<std::size_t>(d);
  }
  return dims;
}

PyObject* wrap_ndarray(double* buffer, std::span<const std::size_t> dims) {
  return wrap(buffer, dims);
}

PyObject* wrap_ndarray(std::uint64_t* buffer, std::span<const std::size_t> dims) {
  return wrap(buffer, dims);
}

nb::object numpy_ndarray(const char* make, const char* dtype, std::span<const std::uint64_t> shape,
                         void*& buffer) {
  std::size_t count = 0;
  std::vector<std::size_t> dims = ndarray_dims(shape, count);
  nb::object function = nb::steal(PyObject_GetAttrString(import_package(PyPackage::Numpy), make));
  if (!function) throw_python_error();
  nb::object axes = nb::steal(PyTuple_New(static_cast<Py_ssize_t>(dims.size())));
  if (!axes) throw_python_error();
  for (std::size_t i = 0; i < dims.size(); ++i) {
    PyObject* d = PyLong_FromSize_t(dims[i]);
    if (!d) throw_python_error();
    PyTuple_SET_ITEM(axes.ptr(), static_cast<Py_ssize_t>(i), d);
  }
  nb::object array = nb::steal(PyObject_CallFunction(function.ptr(), "Os", axes.ptr(), dtype));
  if (!array) throw_python_error();
  BufferView b;
  // Requesting writable, C-contiguous memory makes an unsuitable array raise here, so the caller
  // can fill the pointer linearly in row-major order.
  if (PyObject_GetBuffer(array.ptr(), &b.view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) != 0) {
    throw_python_error();
  }
  b.held = true;
  // The array owns the memory and outlives the caller's writes.
  buffer = b.view.buf;
  return array;
}

PyObject* split_first_axis(PyObject* array) {
  nb::object arr = nb::borrow(array);
  // Raises for a zero-dimensional array, which has no length and no first axis to split.
  Py_ssize_t n = PyObject_Length(array);
  if (n < 0) throw_python_error();
  nb::object list = nb::steal(PyList_New(n));
  if (!list) throw_python_error();
  nb::object ndim = nb::steal(PyObject_GetAttrString(array, "ndim"));
  if (!ndim) throw_python_error();
  long axes = PyLong_AsLong(ndim.ptr());
  if (axes == -1 && PyErr_Occurred()) throw_python_error();
  // Indexing a one-dimensional array with a plain integer gives a scalar copy, not a view. Shape
  // (4, 3) therefore takes the short path to four views of shape (3,), while shape (4,) needs the
  // ellipsis to get four zero-dimensional views.
  bool views = axes >= 2;
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (views) {
      // a[i] is a view while an axis is left.
      PyObject* item = PySequence_GetItem(array, i);
      if (!item) throw_python_error();
      PyList_SET_ITEM(list.ptr(), i, item);
      continue;
    }
    // a[i, ...]: a view, also when no axis is left.
    nb::object index = nb::steal(Py_BuildValue("(nO)", i, Py_Ellipsis));
    if (!index) throw_python_error();
    PyObject* item = PyObject_GetItem(array, index.ptr());
    if (!item) throw_python_error();
    PyList_SET_ITEM(list.ptr(), i, item);
  }
  return list.release().ptr();
}

// Uses numpy.fromiter because numpy.array would look inside the items: [[1, 2], [3, 4]] would
// become a 2 by 2 array, whereas here it gives shape (2,) with the two lists as elements.
PyObject* new_object_ndarray(PyObject* items) {
  Py_ssize_t n = PyObject_Length(items);
  if (n < 0) throw_python_error();
  nb::object fromiter =
      nb::steal(PyObject_GetAttrString(import_package(PyPackage::Numpy), "fromiter"));
  if (!fromiter) throw_python_error();
  nb::object args = nb::steal(Py_BuildValue("(Os)", items, "object"));
  if (!args) throw_python_error();
  // The count lets NumPy allocate the array once, and an iteration that ends early is an error.
  nb::object kwargs = nb::steal(Py_BuildValue("{s:n}", "count", n));
  if (!kwargs) throw_python_error();
  PyObject* array = PyObject_Call(fromiter.ptr(), args.ptr(), kwargs.ptr());
  if (array == nullptr) throw_python_error();
  return array;
}

PyObject* new_ndarray(std::span<const double> data, std::span<const std::uint64_t> shape) {
  return make_ndarray(data, shape);
}

PyObject* new_ndarray(std::span<const std::uint64_t> data, std::span<const std::uint64_t> shape) {
  return make_ndarray(data, shape);
}

PyObject* new_ndarray(std::span<const double> data) {
  std::uint64_t n = data.size();
  // The span points at the local `n`, which lives until the call has returned.
  return make_ndarray(data, std::span<const std::uint64_t>(&n, 1));
}

PyObject* new_list(std::span<const double> values) {
  return make_list(values, [](double v) { return PyFloat_FromDouble(v); });
}

PyObject* new_list(std::span<const std::uint64_t> values) {
  // The unsigned constructor keeps values from 2^63 upwards positive.
  return make_list(values, [](std::uint64_t v) { return PyLong_FromUnsignedLongLong(v); });
}

}  // namespace quennic
