/*
 * Converts Python values into size and value ranges, writes ranges back as dicts, and builds the
 * Python functions that construct intervals. Each of the two readers tries the accepted forms in a
 * fixed order: an empty optional from a helper means "not this form, try the next", while a
 * ReadError from the dict reader ends the search and becomes a raised error. What a reader accepts
 * passes check_range before it is returned. The module functions run the other way: one table of
 * interval shapes drives templated entry points, which convert their arguments, build two bounds
 * and hand them to the same dict writers.
 */
#include "interpreter/generation/range_py.hpp"

#include <array>
#include <optional>
#include <string>
#include <type_traits>

#include "util/text.hpp"

namespace quennic {

namespace {

// The number reader of a range family's bound type.
template <class T>
std::optional<T> try_number(PyObject* obj) {
  // The branch is settled at compile time, so a size bound is read only with read_u64 and a value
  // bound only with read_f64. An empty result means the object is no such number; the caller
  // decides whether that is a mismatch of form or an error.
  if constexpr (std::is_same_v<T, std::uint64_t>) {
    return read_u64(obj);
  } else {
    return read_f64(obj);
  }
}

std::string str_of(PyObject* obj) {
  // PyObject_Str hands back a new reference, hence the steal. It is null when the object's own
  // `__str__` raised, and python_error then carries that pending exception on.
  nb::object s = nb::steal(PyObject_Str(obj));
  if (!s) throw nb::python_error();
  return to_string(s.ptr());
}

// The start, stop and step attributes of a Python range (or any object
// that has them), each an unsigned 64-bit integer.
struct RangeParts {
  std::uint64_t start, stop, step;
};
// Works by attribute name, not by type, and needs all three attributes to be present and to fit.
// The result is only decoded here; the caller has to run check_step on it.
std::optional<RangeParts> decode_py_range(PyObject* obj) {
  static const char* const kNames[] = {"start", "stop", "step"};
  std::array<std::uint64_t, 3> v{};
  for (std::size_t i = 0; i < 3; ++i) {
    nb::object attr = nb::steal(PyObject_GetAttrString(obj, kNames[i]));
    if (!attr) {
      // The failed lookup leaves a Python exception pending, which has to be gone before the next
      // form is tried with further Python calls. The mask names just the type and attribute kinds.
      clear_refusal(Refusal::Type | Refusal::Attribute);
      return std::nullopt;
    }
    auto u = read_u64(attr.ptr());
    // A value outside the unsigned 64-bit range, such as the start of `range(-1, 3)`, makes the
    // object no range at all. It then falls through to the later forms and check_step never sees
    // it.
    if (!u) return std::nullopt;
    v[i] = *u;
  }
  return RangeParts{v[0], v[1], v[2]};
}

// Runs after the object has been recognised as a range, so `range(0, 10, 2)` ends in this
// ValueError instead of being offered to the remaining forms.
void check_step(const RangeParts& r) {
  if (r.step != 1) {
    raise(ErrorKind::ValueError, "Range must have step 1 and starts from a non-negative number.");
  }
}

// Lists are not pairs, but tuple subclasses are. The check has to come before PyTuple_GET_ITEM,
// which tests neither type nor index.
bool is_pair(PyObject* obj) {
  return PyTuple_Check(obj) && PyTuple_GET_SIZE(obj) == 2;
}

// A bound of the tuple form: a one-entry dict {"Included": v},
// {"Excluded": v} or {"Unbounded": anything}. Anything else is no bound
// ("failed to convert into bound."), which makes the whole pair no range.
template <class T>
std::optional<PyBound<T>> bound_from_python(PyObject* obj) {
  // The size test also guarantees that the single PyDict_Next call below fills `key` and `value`,
  // which start uninitialised.
  if (!PyDict_Check(obj) || PyDict_Size(obj) != 1) return std::nullopt;
  Py_ssize_t pos = 0;
  PyObject *key, *value;
  PyDict_Next(obj, &pos, &key, &value);
  if (!PyUnicode_Check(key)) return std::nullopt;
  if (PyUnicode_CompareWithASCIIString(key, "Unbounded") == 0) return PyBound<T>::unbounded();
  const bool included = PyUnicode_CompareWithASCIIString(key, "Included") == 0;
  // Past this line a key that is not "Included" must be "Excluded"; the final return relies on
  // that when it picks the kind.
  if (!included && PyUnicode_CompareWithASCIIString(key, "Excluded") != 0) return std::nullopt;
  // A borrowed value of a dict the caller holds; keep it alive while read.
  nb::object held = nb::borrow(value);
  auto v = try_number<T>(held.ptr());
  if (!v) return std::nullopt;
  return included ? PyBound<T>::included(*v) : PyBound<T>::excluded(*v);
}

// Both halves must be bound dicts. A mixed pair such as `({"Included": 1}, None)` matches neither
// this form nor the number pair, and so ends as a TypeError in the callers.
template <class T>
std::optional<std::pair<PyBound<T>, PyBound<T>>> bound_pair_from_python(PyObject* obj) {
  if (!is_pair(obj)) return std::nullopt;
  auto start = bound_from_python<T>(PyTuple_GET_ITEM(obj, 0));
  if (!start) return std::nullopt;
  auto end = bound_from_python<T>(PyTuple_GET_ITEM(obj, 1));
  if (!end) return std::nullopt;
  return std::pair{*start, *end};
}

// A pair (a, b) of numbers or None: [a, b), None meaning unbounded.
template <class T>
std::optional<std::pair<PyBound<T>, PyBound<T>>> number_pair_from_python(PyObject* obj) {
  if (!is_pair(obj)) return std::nullopt;
  std::array<PyBound<T>, 2> ends;
  for (std::size_t i = 0; i < 2; ++i) {
    PyObject* item = PyTuple_GET_ITEM(obj, i);
    // None leaves the default-constructed bound in its slot, so that default has to stand for
    // unbounded. `(2, None)` becomes 2 included with no upper end.
    if (item == Py_None) continue;
    auto v = try_number<T>(item);
    if (!v) return std::nullopt;
    // The position picks the kind: `(2, 5)` gives 2 included and 5 excluded, the same bounds as
    // `range(2, 5)`.
    ends[i] = i == 0 ? PyBound<T>::included(*v) : PyBound<T>::excluded(*v);
  }
  return std::pair{ends[0], ends[1]};
}

// ---- the dict form -------------------------------------------------------

// A failure of the record reader, with its message.
struct ReadError {
  std::string message;
};

// How a Python value shows in a reader message: "integer `-1`",
// "floating point `1.5`", "string \"x\"", "map".
std::string unexpected(PyObject* obj) {
  // Python's bool is a subclass of int, so it must be tested before PyLong_Check or `True` would
  // be shown as an integer.
  if (PyBool_Check(obj)) return obj == Py_True ? "boolean `true`" : "boolean `false`";
  if (PyLong_Check(obj)) return "integer `" + str_of(obj) + "`";
  if (PyFloat_Check(obj))
    return "floating point `" + float_debug_text(PyFloat_AS_DOUBLE(obj)) + "`";
  if (PyUnicode_Check(obj)) return "string " + quoted(to_string(obj));
  if (obj == Py_None) return "Option value";
  if (PyDict_Check(obj)) return "map";
  if (PyList_Check(obj) || PyTuple_Check(obj)) return "sequence";
  std::string name = Py_TYPE(obj)->tp_name;
  return "object of type `" + name + "`";
}

template <class T>
constexpr const char* kNumberName = std::is_same_v<T, std::uint64_t> ? "u64" : "f64";

// Separates a wrong type from a wrong value in the message. For a size, `1.5` gives "invalid type:
// floating point `1.5`, expected u64", while `-1` has the right type and gives "invalid value:
// integer `-1`, expected u64".
template <class T>
T read_number(PyObject* obj) {
  // Booleans are turned away although they are ints to Python, and objects with `__index__` are
  // let in although they are not. Floats count as numbers here and are taken out again for the
  // unsigned type below.
  const bool number =
      !PyBool_Check(obj) && (PyLong_Check(obj) || PyFloat_Check(obj) || PyIndex_Check(obj));
  bool accepted = number;
  if constexpr (std::is_same_v<T, std::uint64_t>) accepted = number && !PyFloat_Check(obj);
  if (!accepted) {
    throw ReadError{"invalid type: " + unexpected(obj) + ", expected " + kNumberName<T>};
  }
  if (auto v = try_number<T>(obj)) return *v;
  throw ReadError{"invalid value: " + unexpected(obj) + ", expected " + kNumberName<T>};
}

// A string name is put in backquotes; any other key is described by its type and value, so the key
// 3 reads "unknown variant integer `3`".
[[noreturn]] void unknown_variant(PyObject* name) {
  throw ReadError{"unknown variant " +
                  (PyUnicode_Check(name) ? "`" + to_string(name) + "`" : unexpected(name)) +
                  ", expected one of `Included`, `Excluded`, `Unbounded`"};
}

// "Unbounded", or a one-entry dict naming the variant.
template <class T>
PyBound<T> read_bound(PyObject* obj) {
  if (PyUnicode_Check(obj)) {
    if (PyUnicode_CompareWithASCIIString(obj, "Unbounded") == 0) return PyBound<T>::unbounded();
    // These two names are known but need a value, so the bare string gets its own message and not
    // the "unknown variant" one.
    if (PyUnicode_CompareWithASCIIString(obj, "Included") == 0 ||
        PyUnicode_CompareWithASCIIString(obj, "Excluded") == 0) {
      throw ReadError{"invalid type: unit variant, expected newtype variant"};
    }
    unknown_variant(obj);
  }
  if (!PyDict_Check(obj)) {
    throw ReadError{"invalid type: " + unexpected(obj) +
                    ", expected \"Unbounded\" or a dict with one of the keys `Included`, "
                    "`Excluded`, `Unbounded`"};
  }
  // An empty dict is reported as "invalid length 0". As in bound_from_python, the test is also
  // what makes the single PyDict_Next call sure to set both pointers.
  if (Py_ssize_t n = PyDict_Size(obj); n != 1) {
    throw ReadError{"invalid length " + std::to_string(n) +
                    ", expected a dict with exactly one key naming the variant"};
  }
  Py_ssize_t pos = 0;
  PyObject *key, *value;
  PyDict_Next(obj, &pos, &key, &value);
  // PyDict_Next returns borrowed references, and reading the number may run an `__index__` or
  // `__float__` method that changes the dict. Holding both keeps them alive until the error text
  // has been built.
  nb::object held_key = nb::borrow(key);
  nb::object held_value = nb::borrow(value);
  if (!PyUnicode_Check(key)) unknown_variant(key);
  if (PyUnicode_CompareWithASCIIString(key, "Unbounded") == 0) return PyBound<T>::unbounded();
  if (PyUnicode_CompareWithASCIIString(key, "Included") == 0) {
    return PyBound<T>::included(read_number<T>(value));
  }
  if (PyUnicode_CompareWithASCIIString(key, "Excluded") == 0) {
    return PyBound<T>::excluded(read_number<T>(value));
  }
  unknown_variant(key);
}

// {"start": bound, "end": bound}; other keys are ignored.
template <class T>
std::pair<PyBound<T>, PyBound<T>> read_record(PyObject* dict) {
  // Optionals tell an absent field from an unbounded one: leaving out "end" is an error, while
  // `"end": "Unbounded"` is a bound.
  std::optional<PyBound<T>> start, end;
  // A snapshot of the items, so that reading cannot be disturbed by the
  // dict changing under it.
  nb::object items = nb::steal(PyDict_Items(dict));
  if (!items) throw nb::python_error();
  for (Py_ssize_t i = 0, n = PyList_GET_SIZE(items.ptr()); i < n; ++i) {
    PyObject* item = PyList_GET_ITEM(items.ptr(), i);
    PyObject* key = PyTuple_GET_ITEM(item, 0);
    // The comparison function below needs a str object, so other keys are skipped before it is
    // called.
    if (!PyUnicode_Check(key)) continue;
    if (PyUnicode_CompareWithASCIIString(key, "start") == 0) {
      start = read_bound<T>(PyTuple_GET_ITEM(item, 1));
    } else if (PyUnicode_CompareWithASCIIString(key, "end") == 0) {
      end = read_bound<T>(PyTuple_GET_ITEM(item, 1));
    }
  }
  // The checks wait until all items are seen, since the two keys may come in either order. When
  // both are absent, `start` is the one reported.
  if (!start) throw ReadError{"missing field `start`"};
  if (!end) throw ReadError{"missing field `end`"};
  return {*start, *end};
}

// ---- writing -------------------------------------------------------------

PyObject* number_to_python(std::uint64_t v) {
  // Both overloads return a new reference, or null with the exception set; bound_to_python takes
  // ownership and makes the null check.
  return PyLong_FromUnsignedLongLong(v);
}
PyObject* number_to_python(double v) {
  return PyFloat_FromDouble(v);
}

template <class T>
nb::object bound_to_python(const PyBound<T>& b) {
  // The kind is tested first because the value of an unbounded end has no meaning. If the string
  // cannot be made, the handle returned is null, which range_to_python tests for.
  if (b.kind == BoundKind::Unbounded) return nb::steal(PyUnicode_FromString("Unbounded"));
  nb::object d = nb::steal(PyDict_New());
  if (!d) throw nb::python_error();
  nb::object v = nb::steal(number_to_python(b.value));
  if (!v) throw nb::python_error();
  const char* key = b.kind == BoundKind::Included ? "Included" : "Excluded";
  // PyDict_SetItemString takes its own reference, so `v` still drops its own on return.
  if (PyDict_SetItemString(d.ptr(), key, v.ptr()) != 0) throw nb::python_error();
  return d;
}

// Writes what read_record reads: 3 included without an upper end becomes `{"start": {"Included":
// 3}, "end": "Unbounded"}`. The caller receives a new reference.
template <class R>
PyObject* range_to_python(const R& r) {
  return guarded([&] {
    nb::object d = nb::steal(PyDict_New());
    if (!d) throw nb::python_error();
    nb::object start = bound_to_python(r.start);
    nb::object end = bound_to_python(r.end);
    if (!start || !end || PyDict_SetItemString(d.ptr(), "start", start.ptr()) != 0 ||
        PyDict_SetItemString(d.ptr(), "end", end.ptr()) != 0) {
      throw nb::python_error();
    }
    return d.release().ptr();
  });
}

}  // namespace

// ---- reading -------------------------------------------------------------

std::string python_type_repr(PyObject* obj) {
  nb::object r = nb::steal(PyObject_Repr(reinterpret_cast<PyObject*>(Py_TYPE(obj))));
  if (!r) throw nb::python_error();
  return to_string(r.ptr());
}

// The order matters: the first form that matches wins, and the dict form stands last because its
// failures are raised and not passed on. A single number n becomes the closed range [n, n].
PySizeRange size_range_from_python(PyObject* obj) {
  using B = PyBound<std::uint64_t>;
  PySizeRange r;
  if (auto n = read_u64(obj)) {
    r = {B::included(*n), B::included(*n)};
  } else if (auto parts = decode_py_range(obj)) {
    check_step(*parts);
    // The stop stays exclusive as in Python, so `range(2, 5)` admits 2, 3 and 4.
    r = {B::included(parts->start), B::excluded(parts->stop)};
  } else if (auto pair = number_pair_from_python<std::uint64_t>(obj)) {
    r = {pair->first, pair->second};
  } else if (obj == Py_None) {
    r = {B::unbounded(), B::unbounded()};
  } else if (auto bounds = bound_pair_from_python<std::uint64_t>(obj)) {
    r = {bounds->first, bounds->second};
  } else if (PyDict_Check(obj)) {
    try {
      auto [start, end] = read_record<std::uint64_t>(obj);
      r = {start, end};
    } catch (const ReadError& e) {
      raise(ErrorKind::RuntimeError, e.message);
    }
  } else {
    raise(ErrorKind::TypeError,
          "failed to convert into size range; value of type " + python_type_repr(obj) + " given.");
  }
  check_range(r);
  return r;
}

// Follows the same order as size_range_from_python with one more step for floats. Integers are
// tried as unsigned first, so -1 is picked up by read_f64; above 2^53 the cast to double may
// round.
PyValueRange value_range_from_python(PyObject* obj) {
  using B = PyBound<double>;
  PyValueRange r;
  if (auto n = read_u64(obj)) {
    const double v = static_cast<double>(*n);
    r = {B::included(v), B::included(v)};
  } else if (auto x = read_f64(obj)) {
    r = {B::included(*x), B::included(*x)};
  } else if (auto parts = decode_py_range(obj)) {
    check_step(*parts);
    r = {B::included(static_cast<double>(parts->start)),
         B::excluded(static_cast<double>(parts->stop))};
  } else if (auto pair = number_pair_from_python<double>(obj)) {
    r = {pair->first, pair->second};
  } else if (obj == Py_None) {
    // None takes the range that default_value_range returns, whereas `(None, None)` has already
    // matched the pair form above and keeps both ends unbounded.
    r = default_value_range();
  } else if (auto bounds = bound_pair_from_python<double>(obj)) {
    r = {bounds->first, bounds->second};
  } else if (PyDict_Check(obj)) {
    try {
      auto [start, end] = read_record<double>(obj);
      r = {start, end};
    } catch (const ReadError& e) {
      raise(ErrorKind::TypeError, "failed to convert into value range: " + e.message);
    }
  } else {
    raise(ErrorKind::TypeError,
          "failed to convert into value range; value of type " + python_type_repr(obj) + " given.");
  }
  check_range(r);
  return r;
}

PyObject* size_range_to_python(const PySizeRange& r) {
  return range_to_python(r);
}
PyObject* value_range_to_python(const PyValueRange& r) {
  return range_to_python(r);
}

// ---- the functions of the submodules -------------------------------------

namespace {

// Size reads its arguments as unsigned integers and Value as doubles; Any decides on each call
// from the arguments it gets.
enum class Family { Any, Value, Size };

// One row describes one interval function. The two parameter names must be both null or both set,
// because a null name is what makes range_function expect two arguments.
struct ShapeInfo {
  const char* name;
  BoundKind start;
  BoundKind end;
  // The parameter of a one-sided interval in `range` and in the other two
  // submodules; both null for a two-sided one.
  const char* any_param;
  const char* typed_param;
  const char* doc;
};

// Rows are addressed by position, both as the template argument K and in kModuleOrder, so moving
// or inserting a row means updating that list.
constexpr ShapeInfo kShapes[] = {
    {"closed", BoundKind::Included, BoundKind::Included, nullptr, nullptr,
     "`closed(lb, ub)` returns a closed interval $[\\mathtt{lb}, \\mathtt{ub}]$; that is, "
     "$x \\in \\mathtt{closed(lb, ub)} \\iff \\mathtt{lb} \\leq x \\leq \\mathtt{ub}$."},
    {"open", BoundKind::Excluded, BoundKind::Excluded, nullptr, nullptr,
     "`open(lb, ub)` returns an open interval $(\\mathtt{lb}, \\mathtt{ub})$; that is, "
     "$x \\in \\mathtt{open(lb, ub)} \\iff \\mathtt{lb} < x < \\mathtt{ub}$."},
    {"closed_open", BoundKind::Included, BoundKind::Excluded, nullptr, nullptr,
     "`closed_open(lb, ub)` returns an upper half-open interval $[\\mathtt{lb}, \\mathtt{ub})$; "
     "that is, $x \\in \\mathtt{closed\\_open(lb, ub)} \\iff \\mathtt{lb} \\leq x < "
     "\\mathtt{ub}$.\n\n"
     "For size range, it is same as the python's standard `range(lb, ub)` function."},
    {"open_closed", BoundKind::Excluded, BoundKind::Included, nullptr, nullptr,
     "`open_closed(lb, ub)` returns a lower half-open interval $(\\mathtt{lb}, \\mathtt{ub}]$; "
     "that is, $x \\in \\mathtt{open\\_closed(lb, ub)} \\iff \\mathtt{lb} < x \\leq "
     "\\mathtt{ub}$."},
    {"at_least", BoundKind::Included, BoundKind::Unbounded, "bd", "arg",
     "`at_least(lb)` returns a closed interval $[\\mathtt{lb}, \\infty)$; that is, "
     "$x \\in \\mathtt{at\\_least(lb)} \\iff x \\geq \\mathtt{lb}$."},
    {"greater_than", BoundKind::Excluded, BoundKind::Unbounded, "bd", "arg",
     "`greater_than(lb)` returns an open interval $(\\mathtt{lb}, \\infty)$; that is, "
     "$x \\in \\mathtt{greater\\_than(lb)} \\iff x > \\mathtt{lb}$."},
    {"at_most", BoundKind::Unbounded, BoundKind::Included, "bd", "bd",
     "`at_most(ub)` returns a closed interval $(-\\infty, \\mathtt{ub}]$; that is, "
     "$x \\in \\mathtt{at\\_most(ub)} \\iff x \\leq \\mathtt{ub}$."},
    {"less_than", BoundKind::Unbounded, BoundKind::Excluded, "bd", "bd",
     "`less_than(ub)` returns an open interval $(-\\infty, \\mathtt{ub})$; that is, "
     "$x \\in \\mathtt{less\\_than(ub)} \\iff x < \\mathtt{ub}$.\n\n"
     "For size range, it is same as the python's standard `range(ub)` function."},
};
constexpr std::size_t kShapeCount = std::size(kShapes);

// The names are keywords visible to Python: the same function is called as `at_least(bd=3)` in
// `range` and as `at_least(arg=3)` in `range.size`.
const char* param_of(Family f, const ShapeInfo& s) {
  return f == Family::Any ? s.any_param : s.typed_param;
}

// An argument of `range`: Int when it has an unsigned 64-bit index, else
// Float when Python converts it to a float.
struct IntOrFloat {
  // Tells which of the two numbers below holds the argument; the other stays zero.
  bool is_int;
  std::uint64_t i;
  double f;

  double as_float() const { return is_int ? static_cast<double>(i) : f; }
  // The size an argument stands for: an Int, or a whole non-negative Float
  // below 2^64.
  std::optional<std::uint64_t> as_size() const {
    if (is_int) return i;
    // The limits come before the casts because converting a double outside the unsigned 64-bit
    // range is undefined in C++; NaN fails the first comparison. 3.0 yields 3, while 2.5 truncates
    // to 2, differs from the original and yields nothing.
    if (f >= 0.0 && f < 18446744073709551616.0 &&
        f == static_cast<double>(static_cast<std::uint64_t>(f))) {
      return static_cast<std::uint64_t>(f);
    }
    return std::nullopt;
  }
};

// The integer reading goes first so that large integers keep all their digits. Both refusals are
// collected, so the final error can describe each attempt.
IntOrFloat int_or_float_from_python(PyObject* obj) {
  ConvError not_int, not_float;
  if (auto i = read_u64(obj, &not_int)) return {true, *i, 0.0};
  if (auto d = read_f64(obj, &not_float)) return {false, 0, *d};
  union_error("PyIntOrFloat", {{"Int", field_error("PyIntOrFloat::Int.0", not_int)},
                               {"Float", field_error("PyIntOrFloat::Float.0", not_float)}})
      .raise();
}

template <class T>
PyObject* make_range(const ShapeInfo& s, const std::array<T, 2>& args, std::size_t nargs) {
  // A one-sided interval's one argument is the bounded end.
  const T lb = args[0];
  // With one argument `args[1]` is only a zero filler, so the upper end takes `args[0]`.
  // `less_than(5)` gives an unbounded start and 5 excluded as the end.
  const T ub = nargs == 2 ? args[1] : args[0];
  PyBound<T> start{s.start, s.start == BoundKind::Unbounded ? T{} : lb};
  PyBound<T> end{s.end, s.end == BoundKind::Unbounded ? T{} : ub};
  if constexpr (std::is_same_v<T, std::uint64_t>) {
    return size_range_to_python(PySizeRange{start, end});
  } else {
    return value_range_to_python(PyValueRange{start, end});
  }
}

// Each pair of family and row gets its own function, because a plain C function pointer carries no
// data that could name the row.
template <Family F, std::size_t K>
PyObject* range_function(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    const ShapeInfo& s = kShapes[K];
    const char* one = param_of(F, s);
    const std::size_t nargs = one ? 1 : 2;
    const char* kw2[] = {"lb", "ub", nullptr};
    const char* kw1[] = {one, nullptr};
    std::array<PyObject*, 2> obj{nullptr, nullptr};
    // The text after the colon is the function name that Python puts into its argument errors, as
    // in "OO:closed" or "O:at_least".
    std::string format = std::string(nargs == 2 ? "OO:" : "O:") + s.name;
    if (nargs == 2) {
      parse_args(args, kwargs, format.c_str(), kw2, &obj[0], &obj[1]);
    } else {
      parse_args(args, kwargs, format.c_str(), kw1, &obj[0]);
    }
    const char* names[2] = {nargs == 2 ? "lb" : one, "ub"};

    if constexpr (F == Family::Size) {
      std::array<std::uint64_t, 2> v{};
      for (std::size_t i = 0; i < nargs; ++i) {
        v[i] = convert_arg(names[i], [&] { return to_u64(obj[i]); });
      }
      return make_range(s, v, nargs);
    } else if constexpr (F == Family::Value) {
      std::array<double, 2> v{};
      for (std::size_t i = 0; i < nargs; ++i) {
        v[i] = convert_arg(names[i], [&] { return to_f64(obj[i]); });
      }
      return make_range(s, v, nargs);
    } else {
      std::array<IntOrFloat, 2> v{};
      for (std::size_t i = 0; i < nargs; ++i) {
        v[i] = convert_arg(names[i], [&] { return int_or_float_from_python(obj[i]); });
      }
      std::array<std::uint64_t, 2> sizes{};
      // One argument that is no size turns the whole interval into floats: `closed(1, 2.5)` gives
      // 1.0 and 2.5, while `closed(1.0, 3)` gives the sizes 1 and 3.
      bool all_sizes = true;
      for (std::size_t i = 0; i < nargs && all_sizes; ++i) {
        auto n = v[i].as_size();
        if (n) {
          sizes[i] = *n;
        } else {
          all_sizes = false;
        }
      }
      if (all_sizes) return make_range(s, sizes, nargs);
      // For a one-sided interval the second entry is still value-initialised, so it reads as 0.0
      // and make_range ignores it.
      std::array<double, 2> floats{v[0].as_float(), v[1].as_float()};
      return make_range(s, floats, nargs);
    }
  });
}

// Expands K over all rows, so entry k of the table always belongs to kShapes[k].
template <Family F, std::size_t... K>
constexpr std::array<PyCFunction, kShapeCount> function_table(std::index_sequence<K...>) {
  return {keywords_function(&range_function<F, K>)...};
}

// Method definitions and their docs live as long as the process.
template <Family F>
PyMethodDef* method_defs() {
  // Each family has its own statics. The definitions point into `docs`, and Python keeps pointers
  // to the definitions, so neither may move or be freed.
  static std::array<std::string, kShapeCount> docs;
  static std::array<PyMethodDef, kShapeCount> defs;
  static const auto fns = function_table<F>(std::make_index_sequence<kShapeCount>{});
  for (std::size_t k = 0; k < kShapeCount; ++k) {
    const ShapeInfo& s = kShapes[k];
    const char* one = param_of(F, s);
    // The first line followed by "--" is the form from which CPython takes a signature, here for
    // example `at_least(bd)`; the rest becomes the visible docstring.
    docs[k] = std::string(s.name) + (one ? std::string("(") + one + ")" : "(lb, ub)") + "\n--\n\n" +
              s.doc;
    defs[k] = {s.name, fns[k], METH_VARARGS | METH_KEYWORDS, docs[k].c_str()};
  }
  return defs.data();
}

// The order in which each module adds its functions (indices into kShapes):
// at_least, at_most, open, open_closed, closed_open, closed, greater_than,
// less_than.
constexpr std::size_t kModuleOrder[] = {4, 6, 1, 3, 2, 0, 5, 7};
// Catches a row added without a place in the order, but not an index listed twice.
static_assert(std::size(kModuleOrder) == kShapeCount);

template <Family F>
void add_family(PyObject* module) {
  PyMethodDef* defs = method_defs<F>();
  std::array<FunctionEntry, kShapeCount> entries{};
  for (std::size_t i = 0; i < kShapeCount; ++i) {
    // Taken by reference so that the entry points at the static definition and not at a local
    // copy.
    PyMethodDef& def = defs[kModuleOrder[i]];
    entries[i] = {def.ml_name, &def};
  }
  add_functions(module, entries);
}

}  // namespace

nb::object build_range_module() {
  nb::object range = new_module("range");
  add_family<Family::Any>(range.ptr());
  nb::object value = new_module("value");
  add_family<Family::Value>(value.ptr());
  nb::object size = new_module("size");
  add_family<Family::Size>(size.ptr());
  add_to_module(range.ptr(), "value", value.ptr());
  add_to_module(range.ptr(), "size", size.ptr());
  return range;
}

}  // namespace quennic
