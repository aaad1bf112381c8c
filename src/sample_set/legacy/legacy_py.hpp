// What the bindings of the legacy sample-set classes share: the comparison
// slot, the attribute setters, the dict and JSON arguments of the static
// readers, and maps keyed by names.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "frame/record_class.hpp"
#include "util/json.hpp"
#include "util/json_reader.hpp"

namespace quennic::legacy {

// `==` and `!=` by the record's equality against an object of the same
// class and NotImplemented against anything else; the orderings between two
// objects of the class raise TypeError "Comparison '<' not supported for X".
template <class T>
PyObject* richcompare(PyObject* self, PyObject* other, int op) {
  return guarded([&]() -> PyObject* {
    constexpr ClassId id = record_class<T>;
    if (!is_instance(other, id)) Py_RETURN_NOTIMPLEMENTED;
    static constexpr const char* kOps[] = {"<", "<=", "==", "!=", ">", ">="};
    if (op != Py_EQ && op != Py_NE) {
      throw_python(PyExc_TypeError, std::string("Comparison '") + kOps[op] +
                                        "' not supported for " + class_name(id));
    }
    bool equal = payload<T>(self) == payload<T>(other);
    return PyBool_FromLong((op == Py_EQ) == equal);
  });
}

// The slots of every legacy record class beside the frame's: the comparison,
// and no hash.
template <class T>
void record_slots(Slots& slots) {
  slots.unhashable().add(Py_tp_richcompare, reinterpret_cast<void*>(&richcompare<T>));
}

// The one argument of `from_json(json)` or `concatenate(sample_sets)`, by
// position or keyword.
PyObject* single_argument(PyObject* args, PyObject* kwargs, const char* name, const char* function);
// `from_json`'s argument as text, else TypeError "argument 'json': ...".
std::string json_argument(PyObject* args, PyObject* kwargs, const char* function);

// A new empty dict.
nb::object new_dict();

// The record written by `write_json` as a new str.
template <class T>
PyObject* json_str(const T& value) {
  JsonWriter out;
  write_json(out, value);
  return to_str(out.text());
}

// Reads the whole text with `read`; only white space may follow.
template <class T>
T read_json(std::string_view text, T (*read)(JsonReader&)) {
  JsonReader in(text);
  T value = read(in);
  in.finish();
  return value;
}

// The methods `to_dict`, `from_dict`, `to_json` and `from_json` of the
// legacy record T, from its dict form and its JSON reader (the JSON writer is
// `write_json`).
template <class T, PyObject* (*ToDict)(const T&), T (*FromDict)(PyObject*),
          T (*ReadJson)(JsonReader&)>
struct RecordForms : DictForm<T, ToDict, FromDict> {
  static PyObject* to_json(PyObject* self, PyObject*) {
    return guarded([&] { return json_str(payload<T>(self)); });
  }
  static PyObject* from_json(PyObject*, PyObject* args, PyObject* kwargs) {
    return guarded([&] {
      std::string text = json_argument(args, kwargs, "from_json");
      return record_to_python(read_json(text, ReadJson));
    });
  }
  static PyMethodDef to_json_def(const char* doc) { return {"to_json", to_json, METH_NOARGS, doc}; }
  static PyMethodDef from_json_def(const char* doc) {
    return {"from_json", keywords_function(&from_json), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
            doc};
  }
};

// A dict (or subclass) whose keys are str, each value read by `read`, as a
// map ordered by name.
template <class T, class Read>
std::map<std::string, T> to_name_map(PyObject* obj, Read&& read) {
  if (!PyDict_Check(obj)) class_error(obj, "dict").raise();
  std::map<std::string, T> out;
  // The items are read from a copy: reading may run Python code.
  nb::object items = nb::steal(PyDict_Items(obj));
  if (!items) throw_python_error();
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.ptr()); ++i) {
    PyObject* pair = PyList_GET_ITEM(items.ptr(), i);
    out[to_string(PyTuple_GET_ITEM(pair, 0))] = read(PyTuple_GET_ITEM(pair, 1));
  }
  return out;
}

// pandas.DataFrame.from_dict(data).
PyObject* data_frame_from_dict(PyObject* data);

// Columns of `data` for `data_frame_from_dict`, made so that pandas takes
// them as they are: the frame equals the one pandas makes of the plain lists
// (floats give a float64 column, counts an int64 one, other objects an object
// column holding the very items), without pandas' scan of every item to infer
// the column's type. An empty column stays a list, whose type pandas picks.
PyObject* float_column(std::span<const double> values);
PyObject* count_column(std::span<const std::uint64_t> counts);
// Takes the new reference `list`.
PyObject* object_column(PyObject* list);

// `dict[key]` (borrowed), or null when the key is missing.
PyObject* dict_get(PyObject* dict, std::string_view key);
// Sets `dict[key] = value`, taking the new reference `value`.
void set_item(PyObject* dict, std::string_view key, PyObject* value);

}  // namespace quennic::legacy
