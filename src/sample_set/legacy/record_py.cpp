/*
 * Carries sample-set records between C++ and Python: it builds Python tuples, lists and arrays
 * from a solution, reads such objects back, and describes the Python class to the record
 * framework. Going out, the kind of the solution picks one of two entry writers, which the dict
 * form and the pandas table share. Coming in, the items of all variables are first gathered as
 * tuples, then tried as sparse and, if one does not fit, tried again from the start as dense. A
 * reader answers an item of the wrong form with an empty optional, so that the other kind can be
 * tried; other errors travel on as exceptions. The JSON form takes the same path with a flag that
 * admits nested lists and None.
 */
#include "sample_set/legacy/record_py.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/numpy.hpp"
#include "sample_set/legacy/legacy_py.hpp"

namespace quennic::legacy {
namespace {

// ---- the Python form of a solution ---------------------------------------------

PyObject* new_tuple(std::vector<nb::object> items) {
  // The tuple is owned by `t` until the end, so a throw on the way frees it with what it already
  // holds.
  nb::object t = nb::steal(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
  if (!t) throw_python_error();
  for (std::size_t i = 0; i < items.size(); ++i) {
    // PyTuple_SET_ITEM takes over the reference, which is why each item is released rather than
    // borrowed.
    PyTuple_SET_ITEM(t.ptr(), static_cast<Py_ssize_t>(i), items[i].release().ptr());
  }
  return t.release().ptr();
}

PyObject* entry_to_python(const ArrayFormat& a) {
  return new_ndarray(a.data, a.shape);
}

// Python ints and floats for the many numbers of sparse entries. Numbers are
// immutable, so equal ones may share one object: ints below a bound come from
// a table, and a float equal bit for bit to one made recently is reused. The
// entries of binary solutions then cost a handful of number objects.
class SharedNumbers {
 public:
  // New references.
  PyObject* integer(std::uint64_t v) {
    // 65535 still comes from the table, 65536 gets an object of its own; this bounds the table
    // however large a position or a dimension is.
    if (v >= kMaxShared) return checked(PyLong_FromUnsignedLongLong(v));
    // Grows only as far as needed: a first request for 5 makes six slots, of which only the last
    // is then filled. It must come before the reference to the slot is taken, since growing moves
    // the slots.
    if (v >= ints_.size()) ints_.resize(v + 1);
    nb::object& slot = ints_[v];
    if (!slot) slot = nb::steal(checked(PyLong_FromUnsignedLongLong(v)));
    return Py_NewRef(slot.ptr());
  }
  PyObject* real(double v) {
    // Comparing bits and not values keeps 0.0 and -0.0 apart and lets a NaN match itself.
    auto bits = std::bit_cast<std::uint64_t>(v);
    // The top 8 bits of the product give an index from 0 to 255, the size of the table. Two floats
    // that fall on one slot replace each other, which costs a new object but never gives a wrong
    // value.
    auto& [key, slot] = floats_[(bits * 0x9E3779B97F4A7C15ull) >> 56];
    // The test for an empty slot is needed beside the key: an unused slot has key 0, which is also
    // the bit pattern of 0.0.
    if (!slot || key != bits) {
      slot = nb::steal(checked(PyFloat_FromDouble(v)));
      key = bits;
    }
    return Py_NewRef(slot.ptr());
  }

  // `make` is one of the two member functions above; each returns a new reference, which the list
  // takes over.
  template <class T, class Make>
  PyObject* list(const std::vector<T>& values, Make make) {
    nb::object list = nb::steal(checked(PyList_New(static_cast<Py_ssize_t>(values.size()))));
    for (std::size_t i = 0; i < values.size(); ++i) {
      // If a number cannot be made, the list is freed half filled; CPython allows the slots not
      // yet set to be null.
      PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), (this->*make)(values[i]));
    }
    return list.release().ptr();
  }

 private:
  static constexpr std::uint64_t kMaxShared = std::uint64_t{1} << 16;
  static PyObject* checked(PyObject* o) {
    if (!o) throw_python_error();
    return o;
  }
  std::vector<nb::object> ints_;
  std::array<std::pair<std::uint64_t, nb::object>, 256> floats_{};
};

// ((axis lists...), [values], (shape...))
PyObject* entry_to_python(const CooFormat& c, SharedNumbers& numbers) {
  // A 2 by 3 variable with the single value 5 at row 0, column 1 becomes (([0], [1]), [5.0], (2,
  // 3)). An entry without axes has two empty tuples around its values.
  std::vector<nb::object> axes;
  for (const auto& axis : c.non_zero_indices) {
    axes.push_back(nb::steal(numbers.list(axis, &SharedNumbers::integer)));
  }
  std::vector<nb::object> shape;
  for (auto d : c.shape) shape.push_back(nb::steal(numbers.integer(d)));
  std::vector<nb::object> parts;
  parts.push_back(nb::steal(new_tuple(std::move(axes))));
  parts.push_back(nb::steal(numbers.list(c.non_zero_values, &SharedNumbers::real)));
  parts.push_back(nb::steal(new_tuple(std::move(shape))));
  return new_tuple(std::move(parts));
}

// Dense entries of one shape come as views of one new array: one buffer
// and one copy for them all.
PyObject* entries_to_python(const std::vector<ArrayFormat>& entries) {
  // For an empty list all_of never calls the test, so front() is not reached.
  bool uniform = std::all_of(entries.begin(), entries.end(), [&](const ArrayFormat& a) {
    return a.shape == entries.front().shape;
  });
  // Fewer than two entries gain nothing from a common buffer, and entries of different shapes
  // cannot share one; these get one array each.
  if (entries.size() < 2 || !uniform) {
    nb::object list = nb::steal(PyList_New(static_cast<Py_ssize_t>(entries.size())));
    if (!list) throw_python_error();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), entry_to_python(entries[i]));
    }
    return list.release().ptr();
  }
  // The samples become the first axis: three entries of shape (2, 3) fill one array of shape (3,
  // 2, 3), 18 numbers, which is then split into three views of shape (2, 3).
  std::vector<std::uint64_t> shape{entries.size()};
  shape.insert(shape.end(), entries.front().shape.begin(), entries.front().shape.end());
  nb::object all = nb::steal(new_ndarray_filled<double>(shape, [&](double* out) {
    // `out` moves on by the length of each entry's data, so the buffer is filled exactly only if
    // every entry holds as many numbers as its shape says.
    for (const ArrayFormat& a : entries) out = std::copy(a.data.begin(), a.data.end(), out);
  }));
  return split_first_axis(all.ptr());
}

PyObject* entries_to_python(const std::vector<CooFormat>& entries) {
  GcPause pause;
  // One table serves all samples of a variable, so equal numbers are shared across them. It goes
  // away with this call, while the lists keep their own references.
  SharedNumbers numbers;
  nb::object list = nb::steal(PyList_New(static_cast<Py_ssize_t>(entries.size())));
  if (!list) throw_python_error();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), entry_to_python(entries[i], numbers));
  }
  return list.release().ptr();
}

PyObject* solution_to_python(const SolutionMap& solution) {
  // The lambda is compiled for both maps, and the element type picks the overload: views or arrays
  // for dense entries, tuples for sparse ones.
  return std::visit(
      [](const auto& map) {
        return str_dict(map, [](const auto& entries) { return entries_to_python(entries); });
      },
      solution);
}

// ---- reading a solution ----------------------------------------------------------

// Runs a reading that may fail as "does not read": nothing on a TypeError or
// OverflowError (which is dropped); other errors pass.
template <class F>
auto attempt(F&& f) -> std::optional<decltype(f())> {
  try {
    return f();
  } catch (nb::python_error& e) {
    // A MemoryError or an interrupt raised while an item is read thus reaches the caller instead
    // of passing for an item of the other kind.
    if (!is_refusal(e, Refusal::Type | Refusal::Overflow)) throw;
  }
  return std::nullopt;
}

// `json_values` reaches the values alone, where None may stand for NaN; positions and shape are
// read alike in both modes. The number of axis lists is not compared with the length of the shape.
CooFormat coo_from_parts(PyObject* indices, PyObject* values, PyObject* shape, bool json_values) {
  CooFormat c;
  nb::object axes = to_sequence(indices);
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(axes.ptr()); ++i) {
    c.non_zero_indices.push_back(to_u64_list(PyTuple_GET_ITEM(axes.ptr(), i)));
  }
  c.non_zero_values = to_f64_list(values, json_values);
  c.shape = to_u64_list(shape);
  return c;
}

// A sparse item: a tuple of three, or any sequence of three lists.
std::optional<CooFormat> read_coo(PyObject* item, bool json_values) {
  // In a tuple of three the parts may be any sequences that the list readers take, so the shape
  // may be a tuple. If that fails, the stricter reading below still runs, and refuses the item
  // unless all three parts are lists.
  if (PyTuple_Check(item) && PyTuple_GET_SIZE(item) == 3) {
    auto c = attempt([&] {
      return coo_from_parts(PyTuple_GET_ITEM(item, 0), PyTuple_GET_ITEM(item, 1),
                            PyTuple_GET_ITEM(item, 2), json_values);
    });
    if (c) return c;
  }
  // A str is a sequence to Python too and has to be ruled out by name.
  if (PyUnicode_Check(item) || !PySequence_Check(item)) return std::nullopt;
  Py_ssize_t n = PySequence_Size(item);
  // A numpy array without axes passes the sequence check but raises a TypeError when asked for its
  // length; this only means that the item is not sparse.
  if (n < 0) {
    clear_refusal(Refusal::Type);
    return std::nullopt;
  }
  if (n != 3) return std::nullopt;
  nb::object parts = nb::steal(PySequence_Tuple(item));
  if (!parts) {
    clear_refusal(Refusal::Type);
    return std::nullopt;
  }
  // Demanding lists keeps a dense array whose first axis has length 3 from being taken for a
  // sparse entry: its parts are numpy scalars or arrays.
  for (Py_ssize_t i = 0; i < 3; ++i) {
    if (!PyList_Check(PyTuple_GET_ITEM(parts.ptr(), i))) return std::nullopt;
  }
  return attempt([&] {
    return coo_from_parts(PyTuple_GET_ITEM(parts.ptr(), 0), PyTuple_GET_ITEM(parts.ptr(), 1),
                          PyTuple_GET_ITEM(parts.ptr(), 2), json_values);
  });
}

// A number of the JSON form: a float, an int or None (NaN).
std::optional<double> json_number(PyObject* obj) {
  if (PyFloat_Check(obj)) return PyFloat_AS_DOUBLE(obj);
  if (obj == Py_None) return std::numeric_limits<double>::quiet_NaN();
  // bool is a subclass of int in Python, so True would otherwise read as 1.0.
  if (PyLong_Check(obj) && !PyBool_Check(obj)) {
    double v = PyLong_AsDouble(obj);
    // -1.0 is both the error mark and the proper result for the int -1; only a pending error tells
    // them apart. 10**400 ends here, -1 does not.
    if (v == -1.0 && PyErr_Occurred()) {
      // An int beyond the floats.
      clear_refusal(Refusal::Overflow);
      return std::nullopt;
    }
    return v;
  }
  return std::nullopt;
}

// A dense item as orjson reads back what it wrote of an array: nested lists
// of equal lengths, or a number for no axis.
std::optional<ArrayFormat> read_nested(PyObject* item) {
  // The cap also ends the walk below on a list that contains itself, and bounds the stack.
  constexpr std::size_t kMaxAxes = 64;
  ArrayFormat a;
  // The shape from the first items.
  for (PyObject* o = item; PyList_Check(o); o = PyList_GET_ITEM(o, 0)) {
    if (a.shape.size() == kMaxAxes) return std::nullopt;
    a.shape.push_back(static_cast<std::uint64_t>(PyList_GET_SIZE(o)));
    // An empty list has no first item for the loop to step to, so the shape ends with 0: [[], []]
    // has the shape (2, 0).
    if (PyList_GET_SIZE(o) == 0) break;
  }
  // Every list at depth d has shape[d] items; the leaves are numbers.
  struct Level {
    PyObject* list;
    Py_ssize_t next;
  };
  if (a.shape.empty()) {
    auto v = json_number(item);
    if (!v) return std::nullopt;
    a.data.push_back(*v);
    return a;
  }
  // Walks depth first with a stack of its own, so the numbers arrive in row-major order. The stack
  // is never deeper than the shape has axes.
  std::vector<Level> stack{{item, 0}};
  while (!stack.empty()) {
    Level& top = stack.back();
    std::size_t depth = stack.size() - 1;
    // The length is checked once, before the first item is taken: in [[1, 2], [3]] the second list
    // has one item where the shape says 2, and the whole item is refused.
    if (top.next == 0 && static_cast<std::uint64_t>(PyList_GET_SIZE(top.list)) != a.shape[depth]) {
      return std::nullopt;
    }
    if (top.next == PyList_GET_SIZE(top.list)) {
      stack.pop_back();
      continue;
    }
    // The position advances before a child is pushed, because the push may move the stack and
    // leave `top` dangling; `top` must not be used after it.
    PyObject* o = PyList_GET_ITEM(top.list, top.next++);
    if (depth + 1 < a.shape.size()) {
      if (!PyList_Check(o)) return std::nullopt;
      stack.push_back({o, 0});
    } else {
      auto v = json_number(o);
      if (!v) return std::nullopt;
      a.data.push_back(*v);
    }
  }
  return a;
}

std::optional<ArrayFormat> read_dense(PyObject* item, bool json_values) {
  if (auto a = read_float64_ndarray(item)) {
    return ArrayFormat{std::move(a->shape), std::move(a->data)};
  }
  // Nested lists count as dense in the JSON form alone; elsewhere an item that does not read as an
  // array is refused.
  if (json_values) return read_nested(item);
  return std::nullopt;
}

// Every item of every variable read by `read`; nothing when one does not.
template <class Entry, class Read>
std::optional<VariableMap<Entry>> read_all(
    const std::vector<std::pair<std::string, nb::object>>& variables, Read&& read) {
  VariableMap<Entry> map;
  for (const auto& [name, items] : variables) {
    // The name is entered before its items are read, so a variable with an empty list stays in the
    // map.
    auto& entries = map[name];
    Py_ssize_t n = PyTuple_GET_SIZE(items.ptr());
    entries.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
      auto e = read(PyTuple_GET_ITEM(items.ptr(), i));
      // One item that does not fit drops everything read so far, as a solution holds entries of
      // one kind only.
      if (!e) return std::nullopt;
      entries.push_back(std::move(*e));
    }
  }
  return map;
}

[[noreturn]] void solution_error() {
  throw_python(PyExc_TypeError,
               "Failed to extract a solution. The solution must be a dict of str to a list of "
               "numpy.ndarray or Tuple[List[List[int]], List[int|float], Tuple[int,..]].");
}

// Sparse when every item reads as sparse, else dense when every item reads
// as dense.
SolutionMap solution_from_python(PyObject* obj, bool json_values) {
  if (!PyDict_Check(obj)) solution_error();
  std::vector<std::pair<std::string, nb::object>> variables;
  // The pairs are a separate list that holds its own references, so Python code run while a value
  // is read may change the dict without upsetting this loop.
  nb::object items = nb::steal(PyDict_Items(obj));
  if (!items) throw_python_error();
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.ptr()); ++i) {
    PyObject* pair = PyList_GET_ITEM(items.ptr(), i);
    PyObject* key = PyTuple_GET_ITEM(pair, 0);
    PyObject* value = PyTuple_GET_ITEM(pair, 1);
    if (!PyUnicode_Check(key) || PyUnicode_Check(value) || !PySequence_Check(value)) {
      solution_error();
    }
    // Each value is turned into a tuple once, so the sparse and the dense attempt see the same
    // items.
    auto seq = attempt([&] { return to_sequence(value); });
    if (!seq) solution_error();
    variables.emplace_back(to_string(key), std::move(*seq));
  }
  // Without items there is nothing to refuse, so {} and {"x": []} come out sparse;
  // `record_from_dict` relies on this.
  if (auto sparse = read_all<CooFormat>(
          variables, [&](PyObject* item) { return read_coo(item, json_values); })) {
    return std::move(*sparse);
  }
  // A solution with a sparse entry for one variable and an array for another fails both attempts
  // and ends in the error below.
  if (auto dense = read_all<ArrayFormat>(
          variables, [&](PyObject* item) { return read_dense(item, json_values); })) {
    return std::move(*dense);
  }
  solution_error();
}

// ---- the class -------------------------------------------------------------------

struct SolutionConv {
  static PyObject* to_python(const SolutionMap& s) { return solution_to_python(s); }
  static SolutionMap from_python(PyObject* obj) { return solution_from_python(obj, false); }
};
struct CountsConv {
  static PyObject* to_python(const std::vector<std::uint64_t>& c) { return new_list(c); }
  static std::vector<std::uint64_t> from_python(PyObject* obj) { return to_u64_list(obj); }
};

Record& record(PyObject* self) {
  return payload<Record>(self);
}

// `RecordForms` is given a function of the dict alone, and a default argument is not part of a
// function's type, hence this wrapper that leaves `json_values` off.
Record from_dict_form(PyObject* dict) {
  return record_from_dict(dict);
}

PyObject* is_dense(PyObject* self, PyObject*) {
  return PyBool_FromLong(record(self).is_dense());
}
PyObject* is_sparse(PyObject* self, PyObject*) {
  return PyBool_FromLong(!record(self).is_dense());
}
PyObject* to_dense(PyObject* self, PyObject*) {
  // Making a dense array can fail, for example on a position outside the shape, so this runs
  // inside `guarded`, which the two tests of the kind above do without.
  return guarded([&] { return record_to_python(record(self).to_dense()); });
}
PyObject* to_sparse(PyObject* self, PyObject*) {
  return guarded([&] { return record_to_python(record(self).to_sparse()); });
}
PyObject* to_pandas(PyObject* self, PyObject*) {
  return guarded([&] { return record_to_pandas(record(self)); });
}

using Forms = RecordForms<Record, &record_to_dict, &from_dict_form, &read_record>;

// The signature followed by "--" and a blank line is the form from which CPython takes the text
// signature; the method texts below keep to it too.
constexpr const char* kDoc =
    "Record(solution, num_occurrences)\n--\n\n"
    "A class for representing a record.\n\n"
    "The `solution` holds, for every decision variable, a list with one entry per sample, and "
    "`num_occurrences` how often each sample occurred; the lengths of `num_occurrences` and of "
    "every variable's list must agree.\n\n"
    "An entry is dense or sparse, and a record holds entries of one kind only:\n\n"
    "- dense: a `numpy.ndarray` of float64 with every value of the variable;\n"
    "- sparse: a tuple `(indices, values, shape)` of the non-zero values only, where `indices` "
    "holds one list of positions per axis, `values` the non-zero values in the order of those "
    "positions and `shape` the shape of the variable.\n\n"
    "For example, the dense solution\n\n"
    "```python\n"
    "{\n"
    "    \"x\": [np.array([[0.0, 1.0, 0.0], [2.0, 0.0, 3.0]]), np.array([[1.0, 0.0, 0.0], "
    "[2.0, 3.0, 4.0]])],\n"
    "    \"y\": [np.array([0.0, 0.0, 1.0]), np.array([0.0, 1.0, 0.0])],\n"
    "}\n"
    "```\n\n"
    "corresponds to the sparse solution\n\n"
    "```python\n"
    "{\n"
    "    \"x\": [(([0, 1, 1], [1, 0, 2]), [1.0, 2.0, 3.0], (2, 3)), (([0, 1, 1, 1], [0, 0, 1, "
    "2]), [1.0, 2.0, 3.0, 4.0], (2, 3))],\n"
    "    \"y\": [(([2],), [1.0], (3,)), (([1],), [1.0], (3,))],\n"
    "}\n"
    "```\n\n"
    "Attributes\n"
    "-----------\n"
    "- `solution` (`Union[Dict[str, List[numpy.ndarray]], Dict[str, List[Tuple[List[int], "
    "List[float], Tuple[int, ...]]]]]`): The solution of each sample.\n"
    "- `num_occurrences` (`List[int]`): The number of occurrences of each sample.\n";

// Ties the C++ struct to its Python class: the text, the fields with their converters, the printed
// forms and the method table.
struct RecordSpec {
  using Record = legacy::Record;
  static constexpr const char* doc = kDoc;
  static constexpr RecordField<Record> fields[] = {
      field_of<&Record::solution, SolutionConv>("solution").required().settable(),
      field_of<&Record::num_occurrences, CountsConv>("num_occurrences").required().settable(),
  };
  static std::string str(const Record& r) { return text_form(r); }
  static std::string repr(const Record& r) { return text_form(r); }
  // CPython reads the table up to the entry with a null name, so new methods go before it. The
  // array is not const because the C interface takes a pointer to mutable entries.
  static inline PyMethodDef methods[] = {
      Forms::to_dict_def("to_dict($self)\n--\n\nConvert into a dict.\n\nReturns\n--------\n`dict`: "
                         "A dict with the "
                         "keys \"solution\" and \"num_occurrences\".\n"),
      Forms::from_dict_def(
          "from_dict(dict)\n--\n\nCreate a Record object from the given dict.\n\nThe values of the "
          "keys \"solution\" and \"num_occurrences\" are read as by the constructor; a missing key "
          "gives an empty sparse solution or no occurrences, and other keys are ignored.\n\nArgs\n"
          "-----\n`dict` (`dict`): A dict.\n\nReturns\n--------\n`Record`: A `Record` object.\n"),
      Forms::to_json_def(
          "to_json($self)\n--\n\nSerialize the `Record` object into a JSON string.\n\nReturns\n"
          "--------\n`str`: A JSON string.\n"),
      Forms::from_json_def(
          "from_json(json)\n--\n\nCreate a `Record` object from the JSON string.\n\nArgs\n-----\n"
          "`json` (`str`): A JSON string.\n\nReturns\n--------\n`Record`: A `Record` object.\n"),
      {"is_dense", is_dense, METH_NOARGS,
       "is_dense($self)\n--\n\nReturn true if the solution is dense.\n\nReturns\n--------\n"
       "`bool`: `True` if the solution is dense.\n"},
      {"is_sparse", is_sparse, METH_NOARGS,
       "is_sparse($self)\n--\n\nReturn true if the solution is sparse.\n\nReturns\n--------\n"
       "`bool`: `True` if the solution is sparse.\n"},
      {"to_dense", to_dense, METH_NOARGS,
       "to_dense($self)\n--\n\nReturn a `Record` object whose solution is dense.\n\nReturns\n"
       "--------\n`Record`: A `Record` object with a dense solution.\n"},
      {"to_sparse", to_sparse, METH_NOARGS,
       "to_sparse($self)\n--\n\nReturn a `Record` object whose solution is sparse.\n\nReturns\n"
       "--------\n`Record`: A `Record` object with a sparse solution.\n"},
      {"to_pandas", to_pandas, METH_NOARGS,
       "to_pandas($self)\n--\n\nConvert into a pandas DataFrame.\n\nReturns\n--------\n"
       "`pandas.DataFrame`: A pandas DataFrame.\n"},
      {nullptr, nullptr, 0, nullptr},
  };

  static void slots(Slots& slots) { record_slots<Record>(slots); }
};
}  // namespace

PyObject* record_to_dict(const Record& r) {
  GcPause pause;
  nb::object dict = new_dict();
  set_item(dict.ptr(), "solution", solution_to_python(r.solution));
  set_item(dict.ptr(), "num_occurrences", new_list(r.num_occurrences));
  return dict.release().ptr();
}

Record record_from_dict(PyObject* dict, bool json_values) {
  Record r;
  if (PyObject* solution = dict_get(dict, "solution")) {
    r.solution = solution_from_python(solution, json_values);
  }
  // Must follow the reading of the solution, which yields a sparse map whenever there are no
  // entries; that makes the std::get below valid. Only the object True counts as the mark, and a
  // plain dict with a key "dense" is not affected.
  if (json_values && !r.has_entries() && dict_get(dict, "dense") == Py_True) {
    DenseSolution dense;
    // The names carry over with empty lists: {"x": []} marked dense becomes a dense solution that
    // still names x.
    for (const auto& entry : std::get<SparseSolution>(r.solution)) dense.try_emplace(entry.first);
    r.solution = std::move(dense);
  }
  if (PyObject* counts = dict_get(dict, "num_occurrences")) {
    r.num_occurrences = to_u64_list(counts);
  }
  return r;
}

void mark_json_kind(PyObject* record_dict, const Record& r) {
  // A dense record with entries needs no mark, since its items already read as dense, and a sparse
  // one without entries reads as sparse by default.
  if (r.is_dense() && !r.has_entries()) set_item(record_dict, "dense", Py_NewRef(Py_True));
}

PyObject* record_to_pandas(const Record& r) {
  nb::object data = new_dict();
  {
    // The inner block ends the pause before the data frame is built.
    GcPause pause;
    std::visit(
        [&](const auto& map) {
          for (const auto& [name, entries] : map) {
            // Python dicts keep insertion order, so the columns follow the order of the map, with
            // the counts last: variables b and a give solution[a], solution[b], num_occurrences.
            set_item(data.ptr(), "solution[" + name + "]",
                     object_column(entries_to_python(entries)));
          }
        },
        r.solution);
    set_item(data.ptr(), "num_occurrences", count_column(r.num_occurrences));
  }
  return data_frame_from_dict(data.ptr());
}

void init_record() {
  RecordClass<RecordSpec>::init();
}

}  // namespace quennic::legacy
