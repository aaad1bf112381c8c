/*
 * Classifies Python objects and turns them into C++ values for the record readers. classify()
 * decides the Kind, and a reader that cannot use it ends in invalid_type(); refusals are thrown,
 * except that try_info_value() reports a mismatch as an empty optional, which read_info_value()
 * turns into one message. Naming an unsupported type can run Python code, so walk() and
 * read_tuple_map() hold the sequence they loop over, and dicts are read from a separate list of
 * their items.
 */
#include "sample_set/dict_reader_py.hpp"

#include <cmath>

#include "util/stack_guard.hpp"
#include "util/text.hpp"

namespace quennic::dict_form {
namespace {

[[noreturn]] void refuse(std::string message) {
  raise(ErrorKind::RuntimeError, std::move(message));
}

// What the messages call a value: "integer `5`", "string \"x\"", "map", ...
std::string found(PyObject* obj, Kind kind) {
  // `kind` must come from classify(obj): the Int and Float cases read the object without testing
  // its type again.
  switch (kind) {
    case Kind::Map:
      return "map";
    case Kind::Seq:
      return "sequence";
    case Kind::Str:
      return "string " + quoted(to_string(obj));
    case Kind::Bool:
      return obj == Py_True ? "boolean `true`" : "boolean `false`";
    case Kind::Int:
      return "integer `" + std::to_string(to_i64(obj)) + "`";
    case Kind::Float: {
      double v = PyFloat_AS_DOUBLE(obj);
      std::string text = float_text(v);
      // A finite float always shows a decimal point.
      if (std::isfinite(v) && text.find('.') == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    case Kind::None:
      return "Option value";
  }
  return "value";
}

// A non-negative int, or the refusal naming `expected`.
std::uint64_t non_negative(PyObject* obj, std::string_view expected) {
  // A bool is refused here, as classify() keeps it apart from Int. Ints beyond 64 signed bits have
  // already raised, so results lie between 0 and 2^63 - 1, and -1 gives "invalid value: integer
  // `-1`, expected u64" when `expected` is "u64".
  if (classify(obj) != Kind::Int) invalid_type(obj, expected);
  std::int64_t v = to_i64(obj);
  if (v < 0) {
    refuse("invalid value: integer `" + std::to_string(v) + "`, expected " + std::string(expected));
  }
  return static_cast<std::uint64_t>(v);
}

// Adds to what `out` already holds; a caller that reuses the vector clears it first.
void append_indices(PyObject* obj, std::vector<std::uint64_t>& out) {
  read_seq(obj, [&](PyObject* item) { out.push_back(non_negative(item, "usize")); });
}

// Nothing when the value is not an info value; the value is still walked to
// its end, so that an unreadable type anywhere in it is refused.
std::optional<InfoValue> try_info_value(PyObject* obj, std::size_t depth) {
  check_stack();
  switch (classify(obj)) {
    case Kind::None:
      return InfoValue{InfoValue::Null{}};
    case Kind::Str:
      return InfoValue{to_string(obj)};
    case Kind::Int:
      return InfoValue{to_i64(obj)};
    case Kind::Float:
      return InfoValue{PyFloat_AS_DOUBLE(obj)};
    case Kind::Bool:
      return std::nullopt;
    case Kind::Seq:
    case Kind::Map:
      break;
  }
  // Only lists and dicts reach this test. The outermost has depth 0, so kMaxInfoDepth nested
  // containers pass and one more raises, while a plain value inside the innermost allowed
  // container has returned above.
  if (depth >= kMaxInfoDepth) {
    raise(ErrorKind::RecursionError,
          "an info value nests more than " + std::to_string(kMaxInfoDepth) + " lists and dicts");
  }
  bool ok = true;
  if (PyDict_Check(obj)) {
    InfoValue::Dict dict;
    nb::object items = dict_items(obj);
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.ptr()); ++i) {
      PyObject* item = PyList_GET_ITEM(items.ptr(), i);
      PyObject* key = PyTuple_GET_ITEM(item, 0);
      // classify() stands on the left of `&&` so that it runs even after `ok` turned false; the
      // other way round, keys after the first mismatch would go unchecked.
      ok = classify(key) == Kind::Str && ok;
      auto value = try_info_value(PyTuple_GET_ITEM(item, 1), depth + 1);
      // After a mismatch nothing more is stored, but the loop goes on for the sake of the errors
      // that later items may raise.
      if (ok && value) {
        dict.insert_or_assign(to_string(key), std::move(*value));
      } else {
        ok = false;
      }
    }
    if (ok) return InfoValue{std::move(dict)};
    return std::nullopt;
  }
  InfoValue::List list;
  list.reserve(static_cast<std::size_t>(PySequence_Fast_GET_SIZE(obj)));
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(obj); ++i) {
    auto value = try_info_value(PySequence_Fast_GET_ITEM(obj, i), depth + 1);
    if (ok && value) {
      list.push_back(std::move(*value));
    } else {
      ok = false;
    }
  }
  if (ok) return InfoValue{std::move(list)};
  return std::nullopt;
}

}  // namespace

// The order matters for bool, a subclass of int in Python: tested after PyLong_Check, True would
// be read as the number 1. The checks accept subclasses too, so a named tuple counts as a Seq.
Kind classify(PyObject* obj) {
  if (PyDict_Check(obj)) return Kind::Map;
  if (PyList_Check(obj) || PyTuple_Check(obj)) return Kind::Seq;
  if (PyUnicode_Check(obj)) return Kind::Str;
  if (PyBool_Check(obj)) return Kind::Bool;
  if (PyLong_Check(obj)) {
    to_i64(obj);  // OverflowError beyond 64 signed bits
    return Kind::Int;
  }
  if (PyFloat_Check(obj)) return Kind::Float;
  if (obj == Py_None) return Kind::None;
  nb::object type = nb::steal(PyObject_Str(reinterpret_cast<PyObject*>(Py_TYPE(obj))));
  if (!type) throw_python_error();
  throw_python(PyExc_TypeError, "Unsupported type: " + to_string(type.ptr()));
}

// Keeps no result and is run for the exceptions it may raise. check_stack() is called on every
// level because the nesting has no fixed limit here.
void walk(PyObject* obj) {
  check_stack();
  Kind kind = classify(obj);
  if (kind == Kind::Seq) {
    nb::object keep = nb::borrow(obj);
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(obj); ++i) {
      walk(PySequence_Fast_GET_ITEM(obj, i));
    }
  } else if (kind == Kind::Map) {
    nb::object items = dict_items(obj);
    // Entries go from the last to the first, as in read_map() and read_record(), which settles
    // which error comes up when several values are bad.
    for (Py_ssize_t i = PyList_GET_SIZE(items.ptr()); i-- > 0;) {
      PyObject* item = PyList_GET_ITEM(items.ptr(), i);
      walk(PyTuple_GET_ITEM(item, 0));
      walk(PyTuple_GET_ITEM(item, 1));
    }
  }
}

// Classifies `obj` again to describe it, so an unsupported type or an int out of range raises its
// own error instead of this message.
void invalid_type(PyObject* obj, std::string_view expected) {
  refuse("invalid type: " + found(obj, classify(obj)) + ", expected " + std::string(expected));
}

void invalid_length(std::size_t n, std::string_view expected) {
  refuse("invalid length " + std::to_string(n) + ", expected " + std::string(expected));
}

void missing_field(const char* name) {
  refuse(std::string("missing field `") + name + "`");
}

// The new list holds its own references to keys and values, so a change to the dict during the
// loop neither shifts nor frees them.
nb::object dict_items(PyObject* dict) {
  nb::object items = nb::steal(PyDict_Items(dict));
  if (!items) throw_python_error();
  return items;
}

nb::object record_dict(PyObject* obj, const char* type_name) {
  // Looked up with its errors: a key that cannot be made or compared is no
  // missing key. The dict found is held at once, before anything can run
  // Python code that drops it from `obj`.
  nb::object key = nb::steal(to_str(type_name));
  nb::object inner = nb::borrow(PyDict_GetItemWithError(obj, key.ptr()));
  if (!inner && PyErr_Occurred()) throw_python_error();
  // Unwraps {"PySample": {...}} to the inner dict. If the value under the type name is no dict,
  // `obj` itself is read as the record, and that key is then ignored like other unknown ones.
  return inner && PyDict_Check(inner.ptr()) ? inner : nb::borrow(obj);
}

std::string read_string(PyObject* obj) {
  if (classify(obj) != Kind::Str) invalid_type(obj, "a string");
  return to_string(obj);
}

// An int is converted to the nearest double, so above 2^53 neighbours can merge: 9007199254740993
// becomes 9007199254740992. Bool is refused.
double read_float(PyObject* obj) {
  Kind kind = classify(obj);
  if (kind == Kind::Float) return PyFloat_AS_DOUBLE(obj);
  if (kind == Kind::Int) return static_cast<double>(to_i64(obj));
  invalid_type(obj, "f64");
}

std::optional<double> read_opt_float(PyObject* obj) {
  if (obj == Py_None) return std::nullopt;
  return read_float(obj);
}

std::uint64_t read_unsigned(PyObject* obj, std::string_view expected) {
  return non_negative(obj, expected);
}

std::vector<std::uint64_t> read_indices(PyObject* obj) {
  std::vector<std::uint64_t> out;
  append_indices(obj, out);
  return out;
}

TupleMap read_tuple_map(PyObject* obj) {
  if (classify(obj) != Kind::Seq) {
    invalid_type(obj,
                 "failed to parse sparse var values -- key must be a tuple of unsigned integers");
  }
  TupleMap::Builder map;
  std::vector<std::uint64_t> key;
  nb::object keep = nb::borrow(obj);
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(obj); ++i) {
    PyObject* pair = PySequence_Fast_GET_ITEM(obj, i);
    if (classify(pair) != Kind::Seq) invalid_type(pair, "a tuple of size 2");
    Py_ssize_t size = PySequence_Fast_GET_SIZE(pair);
    // A pair of one item gives "invalid length 1, expected a tuple of size 2". Items after the
    // second are not looked at.
    if (size < 2) invalid_length(static_cast<std::size_t>(size), "a tuple of size 2");
    PyObject* indices = PySequence_Fast_GET_ITEM(pair, 0);
    // The vector is reused to save an allocation per pair; without the clear, the indices of
    // earlier pairs would stay in front of the new ones.
    key.clear();
    append_indices(indices, key);
    map.add(key, read_float(PySequence_Fast_GET_ITEM(pair, 1)));
  }
  return std::move(map).finish();
}

InfoValue read_info_value(PyObject* obj) {
  if (auto v = try_info_value(obj, 0)) return std::move(*v);
  refuse("data did not match any variant of untagged enum InfoValue");
}

InfoMap read_info_map(PyObject* obj) {
  InfoMap out;
  // Each value starts at depth 0, so the outer dict does not count towards the nesting limit.
  read_map(obj, [&](std::string key, PyObject* value) {
    out.insert_or_assign(std::move(key), read_info_value(value));
  });
  return out;
}

}  // namespace quennic::dict_form
