/*
 * Converts samples and sample sets to plain Python dicts and back. On the way out, the two public
 * writers pause the cyclic collector and go through write_sample(), whose nested writers return
 * new references that DictOut takes over. On the way in, read_record() matches names against a
 * Record and calls back with the field's index, so the order in a Record, the cases of its reader
 * and the keys of its writer have to agree. Failures leave as C++ exceptions. The samples of a set
 * are read in list order, because each one offers its variable layout to the next.
 */
#include "sample_set/dict_form_py.hpp"

#include "sample_set/dict_reader_py.hpp"
#include "sample_set/values_py.hpp"

namespace quennic {
namespace {

using namespace dict_form;

// ---- writing ---------------------------------------------------------------

// A new dict filled key by key; `set` takes over the new reference `value`.
class DictOut {
 public:
  // Holds the dict from the start, so that a throw halfway through a chain of set() calls frees it
  // together with the values already stored.
  DictOut() : dict_(nb::steal(PyDict_New())) {
    if (!dict_) throw_python_error();
  }
  // A null `value` means that the call producing it failed with a Python error set; that error is
  // thrown here, so writers can pass results of the C API in unchecked. The dict takes its own
  // reference and `v` drops the one handed over.
  DictOut& set(const char* key, PyObject* value) {
    nb::object v = nb::steal(value);
    if (!v || PyDict_SetItemString(dict_.ptr(), key, v.ptr()) != 0) throw_python_error();
    return *this;
  }
  // For keys that come from data. They are made with to_str() because PyDict_SetItemString reads a
  // C string and would end a key at its first NUL byte.
  DictOut& set(const std::string& key, PyObject* value) {
    nb::object v = nb::steal(value);
    nb::object k = nb::steal(to_str(key));
    if (!v || PyDict_SetItem(dict_.ptr(), k.ptr(), v.ptr()) != 0) throw_python_error();
    return *this;
  }
  // Gives the caller the only reference held here and leaves `dict_` empty, so the destructor of
  // the temporary builder has nothing to free.
  PyObject* release() { return dict_.release().ptr(); }

 private:
  nb::object dict_;
};

// `write` must return a new reference, or null with a Python error set, as set() expects. The dict
// keeps the iteration order of the map, and an empty map gives an empty dict.
template <class Map, class Write>
PyObject* map_to_dict(const Map& map, Write&& write) {
  DictOut out;
  for (const auto& [key, value] : map) out.set(key, write(value));
  return out.release();
}

// An absent time is written as None under its key, not left out. Both branches return a new
// reference, which DictOut::set() will release.
PyObject* opt_float(std::optional<double> v) {
  if (v) return PyFloat_FromDouble(*v);
  Py_RETURN_NONE;
}

// The TupleMap form: a list of (index tuple, float) tuples.
PyObject* tuple_map_to_list(const TupleMapView& map) {
  // The list starts with empty slots that the loop fills one by one. If a step throws, freeing the
  // partly filled list is fine, since list deallocation skips null slots.
  nb::object out = nb::steal(PyList_New(static_cast<Py_ssize_t>(map.size())));
  if (!out) throw_python_error();
  for (std::size_t i = 0; i < map.size(); ++i) {
    nb::object key = nb::steal(index_tuple(map.key(i)));
    // "O" takes a reference of its own to the key, so `key` may drop its one at the end of the
    // turn. An entry with key (0, 1) and value 2.5 becomes ((0, 1), 2.5).
    PyObject* pair = Py_BuildValue("(Od)", key.ptr(), map.value(i));
    if (!pair) throw_python_error();
    PyObject_GC_UnTrack(pair);  // as its key, in no cycle
    // PyList_SET_ITEM steals the reference to `pair`, which therefore must not be released here.
    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), pair);
  }
  return out.release().ptr();
}

// The keys have to match kSolvingTime, which requires all of them when the dict is read back.
PyObject* solving_time_to_dict(const PySolvingTime& t) {
  return DictOut()
      .set("compiling_time", PyFloat_FromDouble(t.compiling_time))
      .set("transpiling_time", PyFloat_FromDouble(t.transpiling_time))
      .set("preprocess_time", PyFloat_FromDouble(t.preprocess_time))
      .set("solving_time", PyFloat_FromDouble(t.solving_time))
      .set("decoding_time", PyFloat_FromDouble(t.decoding_time))
      .set("postprocess_time", PyFloat_FromDouble(t.postprocess_time))
      .release();
}

PyObject* system_time_to_dict(const PySystemTime& t) {
  return DictOut()
      .set("posting_time", opt_float(t.posting_time))
      .set("request_queuing_time", opt_float(t.request_queuing_time))
      .set("fetching_problem_time", opt_float(t.fetching_problem_time))
      .set("fetching_result_time", opt_float(t.fetching_result_time))
      .set("deserialize_time", opt_float(t.deserialize_time))
      .release();
}

// Each nested dict is complete before it is stored, and the chain runs in order: if the second one
// throws, the first is freed with the outer dict.
PyObject* measuring_time_to_dict(const PyMeasuringTime& t) {
  return DictOut()
      .set("solving_time", solving_time_to_dict(t.solving_time))
      .set("system_time", system_time_to_dict(t.system_time))
      .release();
}

PyObject* violation_to_dict(const PyViolation& v) {
  return DictOut()
      .set("name", to_str(v.name))
      .set("total_violation", PyFloat_FromDouble(v.total_violation))
      .set("expr_values", tuple_map_to_list(v.expr_values))
      .release();
}

PyObject* evaluation_to_dict(const PyEvaluation& e) {
  return DictOut()
      .set("objective", PyFloat_FromDouble(e.objective))
      .set("constraints", map_to_dict(e.constraints, violation_to_dict))
      .set("penalties", map_to_dict(e.penalties, violation_to_dict))
      .release();
}

// The type is written by its name from var_type_name(), the same function read_var_type() compares
// against, so the two directions cannot drift apart.
PyObject* var_value_to_dict(const VarValueView& v) {
  return DictOut()
      .set("name", to_str(v.name))
      .set("values", tuple_map_to_list(v.values))
      .set("shape", index_tuple(v.shape))
      .set("var_type", to_str(var_type_name(v.var_type)))
      .release();
}

// ---- reading ---------------------------------------------------------------

constexpr Record kSolvingTime{"PySolvingTime",
                              {"compiling_time", "transpiling_time", "preprocess_time",
                               "solving_time", "decoding_time", "postprocess_time"}};
// The trailing `true` sets all_optional: a dict may lack any of these keys and the field stays at
// its default. A list or tuple is still read by position and needs all five items.
constexpr Record kSystemTime{"PySystemTime",
                             {"posting_time", "request_queuing_time", "fetching_problem_time",
                              "fetching_result_time", "deserialize_time"},
                             true};
constexpr Record kMeasuringTime{"PyMeasuringTime", {"solving_time", "system_time"}};
constexpr Record kViolation{"PyViolation", {"name", "total_violation", "expr_values"}};
constexpr Record kEvaluation{"PyEvaluation", {"objective", "constraints", "penalties"}};
constexpr Record kVarValue{"PyVarValue", {"name", "values", "shape", "var_type"}};
constexpr Record kSample{"PySample",
                         {"run_id", "num_occurrences", "run_info", "var_values", "eval"}};
// The position of a name is the index that sample_set_from_dict() switches on, and also the place
// of the field in the list form. A list of five items is refused with "invalid length 5, expected
// struct PySampleSet with 6 elements", after those five were read.
constexpr Record kSampleSet{
    "PySampleSet", {"data", "set_id", "set_info", "run_info", "measuring_time", "run_times"}};

PySolvingTime read_solving_time(PyObject* obj) {
  // Member pointers in the order of kSolvingTime: index i from read_record() selects the name
  // there and the member here, so a new field goes into both at the same place.
  static constexpr double PySolvingTime::*kFields[] = {
      &PySolvingTime::compiling_time,  &PySolvingTime::transpiling_time,
      &PySolvingTime::preprocess_time, &PySolvingTime::solving_time,
      &PySolvingTime::decoding_time,   &PySolvingTime::postprocess_time};
  PySolvingTime t;
  read_record(obj, kSolvingTime,
              [&](std::size_t i, PyObject* v) { t.*kFields[i] = read_float(v); });
  return t;
}

PySystemTime read_system_time(PyObject* obj) {
  // Same pairing by index, here with kSystemTime. An explicit None and a missing key both leave
  // the time absent.
  static constexpr std::optional<double> PySystemTime::*kFields[] = {
      &PySystemTime::posting_time, &PySystemTime::request_queuing_time,
      &PySystemTime::fetching_problem_time, &PySystemTime::fetching_result_time,
      &PySystemTime::deserialize_time};
  PySystemTime t;
  read_record(obj, kSystemTime,
              [&](std::size_t i, PyObject* v) { t.*kFields[i] = read_opt_float(v); });
  return t;
}

PyMeasuringTime read_measuring_time(PyObject* obj) {
  PyMeasuringTime t;
  read_record(obj, kMeasuringTime, [&](std::size_t i, PyObject* v) {
    if (i == 0) {
      t.solving_time = read_solving_time(v);
    } else {
      t.system_time = read_system_time(v);
    }
  });
  return t;
}

PyViolation read_violation(PyObject* obj) {
  PyViolation out;
  // From a dict the fields arrive from the last entry to the first, so no case may rely on another
  // having run before it.
  read_record(obj, kViolation, [&](std::size_t i, PyObject* v) {
    switch (i) {
      case 0:
        out.name = read_string(v);
        break;
      case 1:
        out.total_violation = read_float(v);
        break;
      default:
        out.expr_values = read_tuple_map(v);
    }
  });
  return out;
}

// Keys are taken as they are and not compared with the `name` inside the record.
ViolationMap read_violations(PyObject* obj) {
  ViolationMap out;
  read_map(obj, [&](std::string key, PyObject* v) {
    out.insert_or_assign(std::move(key), read_violation(v));
  });
  return out;
}

PyEvaluation read_evaluation(PyObject* obj) {
  PyEvaluation out;
  read_record(obj, kEvaluation, [&](std::size_t i, PyObject* v) {
    switch (i) {
      case 0:
        out.objective = read_float(v);
        break;
      case 1:
        out.constraints = read_violations(v);
        break;
      default:
        out.penalties = read_violations(v);
    }
  });
  return out;
}

// Accepts the bare name or a dict with one entry whose key is the name: "INTEGER" and {"INTEGER":
// None} both give INTEGER. The value of that entry is not looked at. A dict of any other size
// stays in `name` and is refused below as no string.
PyVarType read_var_type(PyObject* obj) {
  nb::object name = nb::borrow(obj);
  if (classify(obj) == Kind::Map && PyDict_GET_SIZE(obj) == 1) {
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    PyDict_Next(obj, &pos, &key, &value);
    name = nb::borrow(key);  // owned: classify may run Python code
  }
  // The message describes `obj` as it was passed in, so a one-entry dict with a wrong key is
  // reported as a map.
  if (classify(name.ptr()) != Kind::Str) invalid_type(obj, "enum PyVarType");
  std::string text = to_string(name.ptr());
  for (PyVarType t : {PyVarType::CONTINUOUS, PyVarType::INTEGER, PyVarType::BINARY}) {
    if (text == var_type_name(t)) return t;
  }
  raise(ErrorKind::RuntimeError,
        "unknown variant `" + text + "`, expected one of `CONTINUOUS`, `INTEGER`, `BINARY`");
}

PyVarValue read_var_value(PyObject* obj) {
  PyVarValue out;
  read_record(obj, kVarValue, [&](std::size_t i, PyObject* v) {
    switch (i) {
      case 0:
        out.name = read_string(v);
        break;
      case 1:
        out.values = read_tuple_map(v);
        break;
      case 2:
        out.shape = read_indices(v);
        break;
      default:
        out.var_type = read_var_type(v);
    }
  });
  return out;
}

PyObject* write_sample(const PySample& s) {
  return DictOut()
      .set("run_id", to_str(s.run_id))
      .set("num_occurrences", PyLong_FromUnsignedLongLong(s.num_occurrences))
      .set("run_info", info_map_to_python(s.run_info))
      .set("var_values", map_to_dict(s.var_values, var_value_to_dict))
      .set("eval", evaluation_to_dict(s.eval))
      .release();
}

}  // namespace

// Writing a dict form makes no reference cycles, while the cyclic collector
// would walk the growing tree again on every full pass: it is paused.
PyObject* sample_to_dict(const PySample& s) {
  GcPause pause;
  return write_sample(s);
}

PyObject* sample_set_to_dict(const PySampleSet& set) {
  GcPause pause;
  nb::object data = nb::steal(PyList_New(static_cast<Py_ssize_t>(set.data.size())));
  if (!data) throw_python_error();
  for (std::size_t i = 0; i < set.data.size(); ++i) {
    // write_sample() either returns a reference, which the slot takes over, or throws, so no null
    // is stored as if it were a sample.
    PyList_SET_ITEM(data.ptr(), static_cast<Py_ssize_t>(i), write_sample(set.data[i]));
  }
  return DictOut()
      .set("data", data.release().ptr())
      .set("set_id", to_str(set.set_id))
      .set("set_info", info_map_to_python(set.set_info))
      .set("run_info", info_map_to_python(set.run_info))
      .set("measuring_time", measuring_time_to_dict(set.measuring_time))
      .set("run_times", map_to_dict(set.run_times, measuring_time_to_dict))
      .release();
}

namespace {

// A sample, in the layout of the variables of `like` when they are the same.
PySample read_sample(PyObject* obj, std::shared_ptr<const VarLayout> like) {
  PySample out;
  read_record(obj, kSample, [&](std::size_t i, PyObject* v) {
    switch (i) {
      case 0:
        out.run_id = read_string(v);
        break;
      case 1:
        out.num_occurrences = read_unsigned(v);
        break;
      case 2:
        out.run_info = read_info_map(v);
        break;
      case 3: {
        // The records are collected first, since from_records() takes all the variables at once to
        // build the map or reuse the layout of `like`.
        std::map<std::string, PyVarValue> records;
        read_map(v, [&](std::string key, PyObject* value) {
          records.insert_or_assign(std::move(key), read_var_value(value));
        });
        out.var_values = VarValueMap::from_records(records, like);
        break;
      }
      default:
        out.eval = read_evaluation(v);
    }
  });
  return out;
}

}  // namespace

PySample sample_from_dict(PyObject* obj) {
  return read_sample(obj, nullptr);
}

PySampleSet sample_set_from_dict(PyObject* obj) {
  PySampleSet out;
  read_record(obj, kSampleSet, [&](std::size_t i, PyObject* v) {
    switch (i) {
      case 0:
        // Starts from an empty list, so that reading the field replaces what is there and never
        // appends to it.
        out.data.clear();
        read_seq(v, [&](PyObject* item) {
          // The argument is evaluated before push_back() changes the vector, so back() is still
          // the previous sample. The first sample gets null, the second the layout of the first,
          // and so on along the list.
          out.data.push_back(
              read_sample(item, out.data.empty() ? nullptr : out.data.back().var_values.layout()));
        });
        break;
      case 1:
        out.set_id = read_string(v);
        break;
      case 2:
        out.set_info = read_info_map(v);
        break;
      case 3:
        out.run_info = read_info_map(v);
        break;
      case 4:
        out.measuring_time = read_measuring_time(v);
        break;
      default:
        out.run_times.clear();
        read_map(v, [&](std::string key, PyObject* value) {
          out.run_times.insert_or_assign(std::move(key), read_measuring_time(value));
        });
    }
  });
  return out;
}

}  // namespace quennic
