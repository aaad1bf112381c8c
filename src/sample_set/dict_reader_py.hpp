// Reading records from their dict forms: the Python value is classified by
// type, and every refusal is a RuntimeError worded "missing field `x`",
// "invalid type: integer `5`, expected a string", "invalid length 2,
// expected struct PySample with 5 elements", ... An int beyond 64 signed
// bits raises OverflowError, a value of a type outside the dict form
// TypeError "Unsupported type: <class 'set'>".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "frame/frame.hpp"
#include "sample_set/info_value.hpp"
#include "sample_set/tuple_map.hpp"

namespace quennic::dict_form {

// What a Python value is read as, tested in this order.
enum class Kind : std::uint8_t { Map, Seq, Str, Bool, Int, Float, None };

Kind classify(PyObject* obj);
// Classifies `obj` and everything inside it (the value of an ignored key).
void walk(PyObject* obj);

// RuntimeError "invalid type: <what obj is>, expected <expected>".
[[noreturn]] void invalid_type(PyObject* obj, std::string_view expected);
// RuntimeError "invalid length <n>, expected <expected>".
[[noreturn]] void invalid_length(std::size_t n, std::string_view expected);

std::string read_string(PyObject* obj);
// An int (to the nearest double) or a float.
double read_float(PyObject* obj);
// None gives nothing.
std::optional<double> read_opt_float(PyObject* obj);
// A non-negative int; `expected` names the type in messages.
std::uint64_t read_unsigned(PyObject* obj, std::string_view expected = "u64");
// A list or tuple of non-negative ints.
std::vector<std::uint64_t> read_indices(PyObject* obj);
// A list or tuple of (indices, number) pairs; a repeated key keeps the value
// of its last pair.
TupleMap read_tuple_map(PyObject* obj);
// None, str, int, float, lists and str-keyed dicts of those; RuntimeError
// "data did not match any variant of untagged enum InfoValue" otherwise.
InfoValue read_info_value(PyObject* obj);
InfoMap read_info_map(PyObject* obj);

// A dict with str keys: `read(key, value)` for each entry, from the last to
// the first.
template <class F>
void read_map(PyObject* obj, F&& read);
// A list or tuple: `read(item)` for each item in order.
template <class F>
void read_seq(PyObject* obj, F&& read);

// The fields of a record in field order; its type name stands in messages
// ("struct PySample") and may wrap a dict form ({"PySample": {...}}).
struct Record {
  const char* type_name;
  std::initializer_list<const char*> fields;
  bool all_optional = false;  // a missing key leaves a field absent
};
// Reads a record from a dict (by key, from the last entry to the first;
// other keys ignored) or from a list or tuple (by position); `read(i, value)`
// reads field i. A missing required field: "missing field `name`".
template <class F>
void read_record(PyObject* obj, const Record& record, F&& read);

// ---- template definitions ------------------------------------------------

// The items of a dict, kept alive while they are read.
nb::object dict_items(PyObject* dict);
// The dict a record is read from: `obj`, or the dict under its type name.
nb::object record_dict(PyObject* obj, const char* type_name);
[[noreturn]] void missing_field(const char* name);

template <class F>
void read_map(PyObject* obj, F&& read) {
  if (classify(obj) != Kind::Map) invalid_type(obj, "a map");
  nb::object items = dict_items(obj);
  for (Py_ssize_t i = PyList_GET_SIZE(items.ptr()); i-- > 0;) {
    PyObject* item = PyList_GET_ITEM(items.ptr(), i);
    read(read_string(PyTuple_GET_ITEM(item, 0)), PyTuple_GET_ITEM(item, 1));
  }
}

template <class F>
void read_seq(PyObject* obj, F&& read) {
  if (classify(obj) != Kind::Seq) invalid_type(obj, "a sequence");
  nb::object items = nb::borrow(obj);
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(obj); ++i) {
    read(PySequence_Fast_GET_ITEM(obj, i));
  }
}

template <class F>
void read_record(PyObject* obj, const Record& record, F&& read) {
  const std::size_t n = record.fields.size();
  Kind kind = classify(obj);
  if (kind == Kind::Seq) {
    nb::object items = nb::borrow(obj);
    auto given = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(obj));
    for (std::size_t i = 0; i < n; ++i) {
      if (i >= given) {
        invalid_length(given, std::string("struct ") + record.type_name + " with " +
                                  std::to_string(n) + " elements");
      }
      read(i, PySequence_Fast_GET_ITEM(obj, static_cast<Py_ssize_t>(i)));
    }
    return;
  }
  if (kind != Kind::Map) invalid_type(obj, std::string("struct ") + record.type_name);
  nb::object items = dict_items(record_dict(obj, record.type_name).ptr());
  std::uint64_t seen = 0;
  for (Py_ssize_t e = PyList_GET_SIZE(items.ptr()); e-- > 0;) {
    PyObject* item = PyList_GET_ITEM(items.ptr(), e);
    PyObject* key = PyTuple_GET_ITEM(item, 0);
    PyObject* value = PyTuple_GET_ITEM(item, 1);
    if (classify(key) != Kind::Str) invalid_type(key, "field identifier");
    std::string name = read_string(key);
    std::size_t i = 0;
    for (const char* field : record.fields) {
      if (name == field) break;
      ++i;
    }
    if (i == n) {
      walk(value);
      continue;
    }
    read(i, value);
    seen |= std::uint64_t{1} << i;
  }
  if (record.all_optional) return;
  std::size_t i = 0;
  for (const char* field : record.fields) {
    if (!(seen >> i++ & 1)) missing_field(field);
  }
}

}  // namespace quennic::dict_form
