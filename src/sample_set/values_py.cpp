/*
 * Converts info values, info maps, tuple maps and index tuples between C++ and Python. Reading
 * goes through helpers that return nullopt for an object of the wrong form, those for keys with
 * the reason in a ConvError; the functions outside the anonymous namespaces turn that into a
 * Python exception. Writing recurses between info_value_to_python and info_map_to_python and
 * returns new references or throws.
 */
#include "sample_set/values_py.hpp"

#include <string>

#include "util/stack_guard.hpp"

namespace quennic {
namespace {

// Nothing when `obj` takes none of the forms (each refusing it with a
// TypeError, or a number with an OverflowError); any other error passes.
std::optional<InfoValue> try_info_value(PyObject* obj, std::size_t depth);

// Calls try_info_value on the items with `depth` one higher, so the two recurse through each
// other. `depth` is the number of containers around `obj`: starting from 0, kMaxInfoDepth nested
// ones are let through and the next raises RecursionError, so a list containing itself cannot
// recurse without end.
std::optional<InfoValue> try_info_items(PyObject* obj, std::size_t depth) {
  if (depth >= kMaxInfoDepth) {
    raise(ErrorKind::RecursionError,
          "an info value nests more than " + std::to_string(kMaxInfoDepth) + " lists and dicts");
  }
  if (PySequence_Check(obj) && !PyDict_Check(obj)) {
    // The tuple holds references to the items, which keeps them alive even if converting one runs
    // Python code that changes the original sequence.
    nb::object items = nb::steal(PySequence_Tuple(obj));
    if (!items) {
      clear_refusal(Refusal::Type);
    } else {
      InfoValue::List list;
      list.reserve(static_cast<std::size_t>(PyTuple_GET_SIZE(items.ptr())));
      for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.ptr()); ++i) {
        auto v = try_info_value(PyTuple_GET_ITEM(items.ptr(), i), depth + 1);
        if (!v) return std::nullopt;
        list.push_back(std::move(*v));
      }
      return InfoValue{std::move(list)};
    }
  }
  if (PyDict_Check(obj)) {
    try {
      return InfoValue{str_map_from_python<InfoValue::Dict>(obj, [&](PyObject* value) {
        auto v = try_info_value(value, depth + 1);
        // The callback cannot return nullopt through str_map_from_python, so a TypeError without
        // text carries the refusal out to the catch below, where the TypeError for a key that is
        // no str ends up as well.
        if (!v) throw_python(PyExc_TypeError, "");
        return std::move(*v);
      })};
    } catch (nb::python_error& e) {
      if (!is_refusal(e, Refusal::Type)) throw;
    }
  }
  return std::nullopt;
}

std::optional<InfoValue> try_info_value(PyObject* obj, std::size_t depth) {
  check_stack();
  if (obj == Py_None) return InfoValue{InfoValue::Null{}};
  // Comes ahead of the sequence check: a str is a sequence whose items are strs again, so it would
  // recurse down to the depth limit.
  if (PyUnicode_Check(obj)) return InfoValue{to_string(obj)};
  // Comes ahead of read_f64, which would take 3 as 3.0. bool is a subclass of int, so True becomes
  // 1. An int too large for read_i64, such as 2**63, goes on to the float attempt.
  if (PyLong_Check(obj) || PyIndex_Check(obj)) {
    if (auto i = read_i64(obj)) return InfoValue{*i};
  }
  if (auto d = read_f64(obj)) return InfoValue{*d};
  return try_info_items(obj, depth);
}

}  // namespace

std::string str_from_python(PyObject* obj) {
  if (!PyUnicode_Check(obj)) class_error(obj, "PyString").raise();
  return to_string(obj);
}

InfoValue info_value_from_python(PyObject* obj) {
  if (auto v = try_info_value(obj, 0)) return std::move(*v);
  nb::object name =
      nb::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__name__"));
  std::string text = "unknown type";
  if (name && PyUnicode_Check(name.ptr())) {
    text = to_string(name.ptr());
  } else if (!name) {
    clear_refusal(Refusal::Type | Refusal::Attribute);
  }
  throw_python(PyExc_TypeError, "Unsupported type: " + text);
}

InfoMap info_map_from_python(PyObject* obj) {
  return str_map_from_python<InfoMap>(obj, info_value_from_python);
}

PyObject* info_value_to_python(const InfoValue& value) {
  check_stack();
  struct Convert {
    PyObject* operator()(const InfoValue::Null&) const { Py_RETURN_NONE; }
    PyObject* operator()(const std::string& s) const { return to_str(s); }
    PyObject* operator()(std::int64_t i) const { return PyLong_FromLongLong(i); }
    PyObject* operator()(double d) const { return PyFloat_FromDouble(d); }
    PyObject* operator()(const InfoValue::List& list) const {
      // PyList_SET_ITEM takes over the reference to `item`. If a later item fails, `out` frees the
      // list with its unfilled slots still null, which a list allows.
      nb::object out = nb::steal(PyList_New(static_cast<Py_ssize_t>(list.size())));
      if (!out) throw_python_error();
      for (std::size_t i = 0; i < list.size(); ++i) {
        PyObject* item = info_value_to_python(list[i]);
        if (!item) throw_python_error();
        PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), item);
      }
      return out.release().ptr();
    }
    PyObject* operator()(const InfoValue::Dict& dict) const { return info_map_to_python(dict); }
  };
  PyObject* out = std::visit(Convert{}, value.v);
  // The scalar conversions report failure as a null pointer with the exception set; here it
  // becomes a C++ throw, so callers get a non-null reference.
  if (!out) throw_python_error();
  return out;
}

PyObject* info_map_to_python(const InfoMap& map) {
  nb::object out = nb::steal(PyDict_New());
  if (!out) throw_python_error();
  for (const auto& [key, value] : map) {
    nb::object k = nb::steal(to_str(key));
    nb::object v = nb::steal(info_value_to_python(value));
    if (PyDict_SetItem(out.ptr(), k.ptr(), v.ptr()) != 0) throw_python_error();
  }
  return out.release().ptr();
}

PyObject* index_tuple(TupleKey key) {
  PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(key.size()));
  if (!t) throw_python_error();
  for (std::size_t i = 0; i < key.size(); ++i) {
    PyObject* n = PyLong_FromUnsignedLongLong(key[i]);
    // `t` is a plain pointer without an owner, so it is released by hand before throwing.
    if (!n) {
      Py_DECREF(t);
      throw_python_error();
    }
    PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(i), n);
  }
  // A tuple of ints is in no reference cycle: the garbage collector, which
  // would untrack it on its next pass, need not walk it at all.
  PyObject_GC_UnTrack(t);
  return t;
}

namespace {

// The indices of a TupleKey, or the reason they cannot be read.
std::optional<std::vector<std::uint64_t>> try_indices(PyObject* obj, ConvError& why) {
  if (PyUnicode_Check(obj)) {
    why = ConvError{PyExc_TypeError, "a str cannot be read as a list", nullptr};
    return std::nullopt;
  }
  if (!PySequence_Check(obj)) {
    why = class_error(obj, "Sequence");
    return std::nullopt;
  }
  nb::object items = nb::steal(PySequence_Tuple(obj));
  if (!items) {
    pass_unless_refusal(Refusal::Type);
    why = fetch_conv_error();
    return std::nullopt;
  }
  std::vector<std::uint64_t> out;
  out.reserve(static_cast<std::size_t>(PyTuple_GET_SIZE(items.ptr())));
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.ptr()); ++i) {
    auto index = read_u64(PyTuple_GET_ITEM(items.ptr(), i), &why);
    if (!index) return std::nullopt;
    out.push_back(*index);
  }
  return out;
}

// The key's indices, each below 2^63.
std::optional<std::vector<std::uint64_t>> try_key(PyObject* obj, ConvError& why) {
  auto key = try_indices(obj, why);
  if (!key) return std::nullopt;
  try {
    // 2**63 fits an unsigned 64-bit index, so the limit needs a check of its own. The Error is
    // recast as a ConvError so that tuple_map_from_python can wrap it as a cause.
    check_indices(*key, "index");
  } catch (const Error& e) {
    why = ConvError{PyExc_OverflowError, e.message(), nullptr};
    return std::nullopt;
  }
  return key;
}

}  // namespace

std::vector<std::uint64_t> indices_from_python(PyObject* obj) {
  ConvError why;
  auto indices = try_indices(obj, why);
  if (!indices) why.raise();
  return std::move(*indices);
}

TupleMap tuple_map_from_python(PyObject* obj) {
  // `fail` throws, so the code after a call may rely on the key or value being there. A bad key is
  // wrapped twice, TupleMap.0 around TupleKey.0 around the reason, a bad value once.
  auto fail = [](ConvError why) { field_error("TupleMap.0", std::move(why)).raise(); };
  if (!PyDict_Check(obj)) fail(class_error(obj, "PyDict"));
  nb::object items = nb::steal(PyDict_Items(obj));
  if (!items) throw_python_error();
  TupleMap::Builder map;
  ConvError why;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.ptr()); ++i) {
    PyObject* item = PyList_GET_ITEM(items.ptr(), i);
    auto key = try_key(PyTuple_GET_ITEM(item, 0), why);
    if (!key) fail(field_error("TupleKey.0", std::move(why)));
    auto value = read_f64(PyTuple_GET_ITEM(item, 1), &why);
    if (!value) fail(std::move(why));
    // Different dict keys can name the same indices, such as (1, 2) and range(1, 3); Builder keeps
    // the one added last, in dict order.
    map.add(*key, *value);
  }
  return std::move(map).finish();
}

PyObject* tuple_map_to_python(const TupleMapView& map) {
  nb::object out = nb::steal(PyDict_New());
  if (!out) throw_python_error();
  for (std::size_t i = 0; i < map.size(); ++i) {
    nb::object k = nb::steal(index_tuple(map.key(i)));
    nb::object v = nb::steal(PyFloat_FromDouble(map.value(i)));
    if (!v || PyDict_SetItem(out.ptr(), k.ptr(), v.ptr()) != 0) throw_python_error();
  }
  return out.release().ptr();
}

}  // namespace quennic
