// Conversions of the sample sets' shared values from and to Python objects:
// info values and info maps, tuple maps, index tuples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/frame.hpp"
#include "sample_set/info_value.hpp"
#include "sample_set/tuple_map.hpp"

namespace quennic {

// None, a str, an int (bools and `__index__` objects within 64 signed bits),
// a float (anything `float()` takes), a sequence other than a str, or a dict
// with str keys, tried in this order. TypeError "Unsupported type: set"
// naming the outermost value otherwise.
InfoValue info_value_from_python(PyObject* obj);
// A dict of str to info values: TypeError "'list' object cannot be
// converted to 'PyDict'", "'int' object cannot be converted to 'PyString'",
// or the value's error.
InfoMap info_map_from_python(PyObject* obj);

// New Python objects of the values (a Null as None), for attributes and
// dict forms alike.
PyObject* info_value_to_python(const InfoValue& value);
PyObject* info_map_to_python(const InfoMap& map);

// A dict of index tuples (sequences of ints from 0 to 2^63 - 1) to numbers;
// TypeError "failed to extract field TupleMap.0" with the reason as its
// cause otherwise. Of keys naming the same indices the last one stays.
TupleMap tuple_map_from_python(PyObject* obj);
// A new dict of tuples of ints to floats.
PyObject* tuple_map_to_python(const TupleMapView& map);

// A tuple of ints.
PyObject* index_tuple(TupleKey key);
// A sequence (not a str) of non-negative ints: TypeError for another
// object, OverflowError for a negative or too large int.
std::vector<std::uint64_t> indices_from_python(PyObject* obj);

// A str: TypeError "'int' object cannot be converted to 'PyString'".
std::string str_from_python(PyObject* obj);

// Converters of record fields (frame/record_class.hpp).
struct PyStringConv {
  static PyObject* to_python(const std::string& s) { return to_str(s); }
  static std::string from_python(PyObject* obj) { return str_from_python(obj); }
};
struct TupleMapConv {
  static PyObject* to_python(const TupleMap& m) { return tuple_map_to_python(m); }
  static TupleMap from_python(PyObject* obj) { return tuple_map_from_python(obj); }
};
struct InfoMapConv {
  static PyObject* to_python(const InfoMap& m) { return info_map_to_python(m); }
  static InfoMap from_python(PyObject* obj) { return info_map_from_python(obj); }
};

// A dict of str keys, each value converted by `convert` (str keys:
// "'int' object cannot be converted to 'PyString'").
template <class Map, class Convert>
Map str_map_from_python(PyObject* obj, Convert&& convert);

// ---- template definitions ------------------------------------------------

template <class Map, class Convert>
Map str_map_from_python(PyObject* obj, Convert&& convert) {
  if (!PyDict_Check(obj)) class_error(obj, "PyDict").raise();
  Map out;
  // The items are held in a list: converting a value may run Python code.
  nb::object items = nb::steal(PyDict_Items(obj));
  if (!items) throw_python_error();
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.ptr()); ++i) {
    PyObject* item = PyList_GET_ITEM(items.ptr(), i);
    std::string key = str_from_python(PyTuple_GET_ITEM(item, 0));
    out.insert_or_assign(std::move(key), convert(PyTuple_GET_ITEM(item, 1)));
  }
  return out;
}

}  // namespace quennic
