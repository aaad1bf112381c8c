#include "sample_set/classes_py.hpp"
#include "sample_set/dict_form_py.hpp"
#include "sample_set/sample_py.hpp"
#include "sample_set/values_py.hpp"
#include "util/uuid.hpp"

namespace quennic {
namespace {

constexpr const char* kDoc =
    "SampleSet(data=..., *, set_id=None, set_info=None, run_info=None, measuring_time=..., "
    "run_times=...)\n--\n\n";

constexpr const char* kFromArrayDoc =
    "from_array(samples)\n--\n\n"
    "Builds a SampleSet from a list of dictionaries, where each entry is interpreted as a "
    "sample.\n\n"
    "All samples share one fresh run id; each keeps the non-zero values of its arrays, as\n"
    "`VarType.CONTINUOUS` variables, with an empty evaluation.\n\n"
    "Args\n"
    "-----\n"
    "- `samples` (`list[dict[str, list | numpy.ndarray]]`): The dense values of the variables\n"
    "  of each sample.\n\n"
    "Returns\n"
    "--------\n"
    "`SampleSet`: A new set holding the samples in order.\n";

constexpr const char* kConcatDoc =
    "concat(family)\n--\n\n"
    "Creates a single SampleSet by concatenating a list of multiple SampleSets.\n\n"
    "The samples are joined in order. Entries of `run_info` of later sets replace those of\n"
    "earlier ones, and `run_times` of the same run are added up. The result gets a fresh\n"
    "`set_id`, an empty `set_info` and a zero `measuring_time`.\n\n"
    "Args\n"
    "-----\n"
    "- `family` (`list[SampleSet]`): The sets to join.\n\n"
    "Returns\n"
    "--------\n"
    "`SampleSet`: The joined set.\n";

constexpr const char* kFromDictDoc =
    "from_dict(dict)\n--\n\n"
    "Converts a python dictionary into a SampleSet.\n\n"
    "It is meant for dictionaries made by `to_dict()`: every mapping with tuples as keys must\n"
    "be given as an association list, a list of (key, value) pairs, so sparse value maps\n"
    "must be association lists.\n\n"
    "Args\n"
    "-----\n"
    "- `dict` (`dict`): The dictionary form of a sample set.\n\n"
    "Returns\n"
    "--------\n"
    "`SampleSet`: The set read from the dictionary.\n";

constexpr const char* kToDictDoc =
    "to_dict($self)\n--\n\n"
    "Converts this SampleSet into a regular python dictionary.\n\n"
    "To suit JSON, any mapping with tuples as keys becomes an association list, a list of\n"
    "(key, value) pairs.\n\n"
    "Returns\n"
    "--------\n"
    "`dict`: The dictionary form of the set.\n";

constexpr const char* kFeasiblesDoc =
    "feasibles($self, epsilon=1e-8)\n--\n\n"
    "Returns a SampleSet containing only the feasible samples.\n\n"
    "A sample is feasible when the sum of its constraints' total violations is at most\n"
    "`epsilon`. Every other field of the set is kept, `set_id` included.\n\n"
    "Args\n"
    "-----\n"
    "- `epsilon` (`float`, optional): The tolerance of the violations. Defaults to $1e-8$.\n\n"
    "Returns\n"
    "--------\n"
    "`SampleSet`: The feasible samples.\n";

constexpr const char* kSeparateDoc =
    "separate($self)\n--\n\n"
    "Splits this `SampleSet` based on the `run_id` of the samples.\n\n"
    "Each run's set holds its samples in order, a fresh `set_id`, this set's `set_info`, and\n"
    "only its own run's entries of `run_info` and `run_times`.\n\n"
    "Returns\n"
    "--------\n"
    "`sets` (`dict[str, SampleSet]`): The set of each run id.\n";

constexpr const char* kLowestDoc =
    "lowest($self, epsilon=1e-8)\n--\n\n"
    "Returns a list of the feasible samples which have the lowest objective value.\n\n"
    "Args\n"
    "-----\n"
    "- `epsilon` (`float`, optional): The tolerance of the violations, and of the objective:\n"
    "  objective values within it of the minimum are included. Defaults to $1e-8$.\n\n"
    "Returns\n"
    "--------\n"
    "`list[Sample]`: The lowest feasible samples in order; an empty list when no sample is\n"
    "feasible.\n";

const PySampleSet& set_of(PyObject* self) {
  return payload<PySampleSet>(self);
}

// The items of a sequence argument (not a str), each converted by `convert`.
template <class T, class Convert>
std::vector<T> sequence_argument(const char* name, PyObject* obj, Convert&& convert) {
  return convert_arg(name, [&] {
    nb::object items = to_sequence(obj);
    std::vector<T> out;
    out.reserve(static_cast<std::size_t>(PyTuple_GET_SIZE(items.ptr())));
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.ptr()); ++i) {
      out.push_back(convert(PyTuple_GET_ITEM(items.ptr(), i)));
    }
    return out;
  });
}

PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"data",           "set_id",    "set_info", "run_info",
                                   "measuring_time", "run_times", nullptr};
    PyObject *data = nullptr, *set_id = nullptr, *set_info = nullptr, *run_info = nullptr,
             *measuring_time = nullptr, *run_times = nullptr;
    parse_args(args, kwargs, "|O$OOOOO:SampleSet", kwlist, &data, &set_id, &set_info, &run_info,
               &measuring_time, &run_times);
    PySampleSet s;
    if (data) {
      s.data = sequence_argument<PySample>("data", data,
                                           [](PyObject* item) { return sample_from_python(item); });
      share_layouts(s.data);
    }
    s.set_id = id_argument("set_id", set_id);
    s.set_info = info_argument("set_info", set_info);
    s.run_info = info_argument("run_info", run_info);
    if (measuring_time) {
      s.measuring_time =
          convert_arg("measuring_time", [&] { return measuring_time_from_python(measuring_time); });
    }
    if (run_times) {
      s.run_times = convert_arg("run_times", [&] {
        return str_map_from_python<std::map<std::string, PyMeasuringTime>>(
            run_times, measuring_time_from_python);
      });
    }
    return sample_set_to_python(std::move(s));
  });
}

Py_ssize_t length(PyObject* self) {
  return static_cast<Py_ssize_t>(set_of(self).data.size());
}

PyObject* get_item(PyObject* self, PyObject* idx) {
  return guarded([&] {
    std::uint64_t i = convert_arg("idx", [&] { return to_u64(idx); });
    const auto& data = set_of(self).data;
    if (i >= data.size()) raise(ErrorKind::IndexError, "SampleSet index out of range");
    return sample_to_python(data[i]);
  });
}

PyObject* iter(PyObject* self) {
  return guarded([&] { return sample_iter(self); });
}

PyObject* str(PyObject* self) {
  return guarded([&] { return text_of(set_of(self), false); });
}
PyObject* repr(PyObject* self) {
  return guarded([&] { return text_of(set_of(self), true); });
}

PyObject* richcompare(PyObject* self, PyObject* other, int op) {
  return guarded([&]() -> PyObject* {
    if (op == Py_NE) return not_equal(self, other);
    const PySampleSet* left = as_sample_set(self);
    if (op != Py_EQ || !left) Py_RETURN_NOTIMPLEMENTED;
    const PySampleSet* right = as_sample_set(other);
    return PyBool_FromLong(right && *left == *right);
  });
}

PyObject* from_array(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"samples", nullptr};
    PyObject* samples = nullptr;
    parse_args(args, kwargs, "O:from_array", kwlist, &samples);
    // The dicts are checked first and read one sample at a time, so that no
    // copy of all the arrays is made beside the set.
    nb::object dicts = convert_arg("samples", [&] {
      nb::object items = to_sequence(samples);
      for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.ptr()); ++i) {
        check_dense_arrays(PyTuple_GET_ITEM(items.ptr(), i));
      }
      return items;
    });
    PySampleSet out = PySampleSet::empty();
    std::string run_id = new_uuid_v4();
    out.data.reserve(static_cast<std::size_t>(PyTuple_GET_SIZE(dicts.ptr())));
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(dicts.ptr()); ++i) {
      PySample s;
      s.run_id = run_id;
      s.var_values = dense_var_values(PyTuple_GET_ITEM(dicts.ptr(), i), nullptr,
                                      i == 0 ? nullptr : out.data.back().var_values.layout());
      out.data.push_back(std::move(s));
    }
    return sample_set_to_python(std::move(out));
  });
}

PyObject* concat_sets(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"family", nullptr};
    PyObject* family = nullptr;
    parse_args(args, kwargs, "O:concat", kwlist, &family);
    auto sets = sequence_argument<PySampleSet>("family", family, [](PyObject* item) {
      const PySampleSet* s = as_sample_set(item);
      if (!s) class_error(item, "SampleSet").raise();
      return *s;
    });
    return sample_set_to_python(concat(std::move(sets)));
  });
}

PyObject* from_dict(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded(
      [&] { return sample_set_to_python(sample_set_from_dict(dict_argument(args, kwargs))); });
}

PyObject* to_dict(PyObject* self, PyObject*) {
  return guarded([&] { return sample_set_to_dict(set_of(self)); });
}

PyObject* feasibles_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    double epsilon = epsilon_argument(args, kwargs, "|O:feasibles");
    return sample_set_to_python(feasibles(set_of(self), epsilon));
  });
}

PyObject* separate_method(PyObject* self, PyObject*) {
  return guarded([&] {
    nb::object out = nb::steal(PyDict_New());
    if (!out) throw_python_error();
    for (auto& [run, set] : separate(set_of(self))) {
      nb::object s = nb::steal(sample_set_to_python(std::move(set)));
      if (PyDict_SetItemString(out.ptr(), run.c_str(), s.ptr()) != 0) throw_python_error();
    }
    return out.release().ptr();
  });
}

PyObject* lowest_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    double epsilon = epsilon_argument(args, kwargs, "|O:lowest");
    std::vector<PySample> found = lowest(set_of(self), epsilon);
    nb::object out = nb::steal(PyList_New(static_cast<Py_ssize_t>(found.size())));
    if (!out) throw_python_error();
    for (std::size_t i = 0; i < found.size(); ++i) {
      PyObject* s = sample_to_python(std::move(found[i]));
      PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), s);
    }
    return out.release().ptr();
  });
}

PyObject* data(PyObject* self) {
  const auto& samples = set_of(self).data;
  nb::object out = nb::steal(PyList_New(static_cast<Py_ssize_t>(samples.size())));
  if (!out) throw_python_error();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), sample_to_python(samples[i]));
  }
  return out.release().ptr();
}
PyObject* set_id(PyObject* self) {
  return to_str(set_of(self).set_id);
}
PyObject* set_info(PyObject* self) {
  return info_map_to_python(set_of(self).set_info);
}
PyObject* run_info(PyObject* self) {
  return info_map_to_python(set_of(self).run_info);
}
PyObject* measuring_time(PyObject* self) {
  return measuring_time_to_python(set_of(self).measuring_time);
}
PyObject* run_times(PyObject* self) {
  nb::object out = nb::steal(PyDict_New());
  if (!out) throw_python_error();
  for (const auto& [run, time] : set_of(self).run_times) {
    nb::object t = nb::steal(measuring_time_to_python(time));
    if (PyDict_SetItemString(out.ptr(), run.c_str(), t.ptr()) != 0) throw_python_error();
  }
  return out.release().ptr();
}

PyGetSetDef kGetSet[] = {
    attribute<&data>("data"),
    attribute<&set_id>("set_id"),
    attribute<&set_info>("set_info"),
    attribute<&run_info>("run_info"),
    attribute<&measuring_time>("measuring_time"),
    attribute<&run_times>("run_times"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef kMethods[] = {
    {"from_array", keywords_function(&from_array), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     kFromArrayDoc},
    {"concat", keywords_function(&concat_sets), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     kConcatDoc},
    {"from_dict", keywords_function(&from_dict), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     kFromDictDoc},
    {"to_dict", to_dict, METH_NOARGS, kToDictDoc},
    {"feasibles", keywords_function(&feasibles_method), METH_VARARGS | METH_KEYWORDS,
     kFeasiblesDoc},
    {"separate", separate_method, METH_NOARGS, kSeparateDoc},
    {"lowest", keywords_function(&lowest_method), METH_VARARGS | METH_KEYWORDS, kLowestDoc},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyObject* sample_set_to_python(PySampleSet s) {
  return new_instance(ClassId::SampleSet, std::move(s));
}

const PySampleSet* as_sample_set(PyObject* obj) {
  if (!is_instance(obj, ClassId::SampleSet)) return nullptr;
  return &payload<PySampleSet>(obj);
}

void init_sample_set() {
  Slots slots;
  slots.constructor(&construct)
      .methods(kMethods)
      .unhashable()
      .add(Py_tp_getset, kGetSet)
      .add(Py_mp_length, reinterpret_cast<void*>(&length))
      .add(Py_mp_subscript, reinterpret_cast<void*>(&get_item))
      .add(Py_tp_iter, reinterpret_cast<void*>(&iter))
      .add(Py_tp_str, reinterpret_cast<void*>(&str))
      .add(Py_tp_repr, reinterpret_cast<void*>(&repr))
      .add(Py_tp_richcompare, reinterpret_cast<void*>(&richcompare));
  make_class<PySampleSet>(ClassId::SampleSet, kDoc, slots);
}

}  // namespace quennic
