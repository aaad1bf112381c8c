/*
 * Exposes sample sets to Python as the class SampleSet. SampleSetSpec gathers the fields with
 * their converters, the methods and the slots, and init_sample_set hands it to RecordClass. A
 * method reads the C++ set behind self through set_of, calls the matching function on sample sets,
 * and wraps the result in new Python objects. Errors are thrown as C++ exceptions inside the
 * lambdas given to guarded, so a new method that can throw needs the same wrapping.
 */
#include "sample_set/classes_py.hpp"
#include "sample_set/dict_form_py.hpp"
#include "sample_set/sample_py.hpp"
#include "sample_set/values_py.hpp"
#include "util/uuid.hpp"

namespace quennic {
namespace {

// Python cuts the signature out of the docstring: the text must open with the class name and its
// parameters, and the line of two dashes with the blank line after it must stay as it is. Nothing
// checks this text against the field list in SampleSetSpec, so the two have to be changed
// together.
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

// The $self marks the parameter that Python's signature tools leave out for a bound method. The
// static from_array and concat have no such parameter in their texts.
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

// Hands out a reference and not a copy, so the result must not be used after self is gone.
const PySampleSet& set_of(PyObject* self) {
  return payload<PySampleSet>(self);
}

// The items of a sequence (not a str), each converted by `convert`.
template <class T, class Convert>
std::vector<T> sequence_from_python(PyObject* obj, Convert&& convert) {
  // The tuple is held for the whole loop because PyTuple_GET_ITEM only borrows its items.
  // Converting an item may run Python code, and the items stay alive through that even if the
  // caller's list changes.
  nb::object items = to_sequence(obj);
  std::vector<T> out;
  out.reserve(static_cast<std::size_t>(PyTuple_GET_SIZE(items.ptr())));
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.ptr()); ++i) {
    out.push_back(convert(PyTuple_GET_ITEM(items.ptr(), i)));
  }
  return out;
}

// The samples as a list of Sample objects; read from a sequence of them,
// samples of equal variables sharing one layout.
struct SamplesConv {
  static PyObject* to_python(const std::vector<PySample>& samples) {
    nb::object out = nb::steal(PyList_New(static_cast<Py_ssize_t>(samples.size())));
    if (!out) throw_python_error();
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // PyList_SET_ITEM takes over the new reference, so nothing is released here. If a later
      // conversion throws, the list is freed with its remaining slots still null, which Python
      // allows.
      PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), record_to_python(samples[i]));
    }
    return out.release().ptr();
  }
  static std::vector<PySample> from_python(PyObject* obj) {
    auto samples = sequence_from_python<PySample>(obj, record_from_python<PySample>);
    // Runs once all samples are converted, since each one is compared with the one before it.
    share_layouts(samples);
    return samples;
  }
};

// A dict of run ids to MeasuringTime objects.
struct RunTimesConv {
  using Map = std::map<std::string, PyMeasuringTime>;
  static PyObject* to_python(const Map& map) {
    return str_dict(map, RecordOf<PyMeasuringTime>::to_python);
  }
  static Map from_python(PyObject* obj) {
    return str_map_from_python<Map>(obj, record_from_python<PyMeasuringTime>);
  }
};

// Counts each stored sample once, whatever its number of occurrences.
Py_ssize_t length(PyObject* self) {
  return static_cast<Py_ssize_t>(set_of(self).data.size());
}

// Python passes a negative index to a mapping slot as it is, without adding the length, and the
// index is read as unsigned here. So set[-1] does not give the last sample.
PyObject* get_item(PyObject* self, PyObject* idx) {
  return guarded([&] {
    std::uint64_t i = convert_arg("idx", [&] { return to_u64(idx); });
    const auto& data = set_of(self).data;
    // With 3 samples, index 2 is the last one accepted and 3 raises IndexError; an empty set
    // refuses every index.
    if (i >= data.size()) raise(ErrorKind::IndexError, "SampleSet index out of range");
    return record_to_python(data[i]);
  });
}

PyObject* iter(PyObject* self) {
  return guarded([&] { return sample_iter(self); });
}

// The != operator goes to not_equal, which asks Python for == and so comes back here with Py_EQ.
// Ordering operators answer NotImplemented, which Python turns into a TypeError unless the other
// operand can handle them. An operand that is not a sample set gives False and not NotImplemented,
// so Python does not go on to ask it.
PyObject* richcompare(PyObject* self, PyObject* other, int op) {
  return guarded([&]() -> PyObject* {
    if (op == Py_NE) return not_equal(self, other);
    const PySampleSet* left = record_if<PySampleSet>(self);
    if (op != Py_EQ || !left) Py_RETURN_NOTIMPLEMENTED;
    const PySampleSet* right = record_if<PySampleSet>(other);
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
      // The checked tuple itself is passed on, because reading `samples` a second time could yield
      // dicts that were never checked.
      return items;
    });
    PySampleSet out = PySampleSet::empty();
    // Made once outside the loop, so that separate() later puts all these samples into one set.
    std::string run_id = new_uuid_v4();
    out.data.reserve(static_cast<std::size_t>(PyTuple_GET_SIZE(dicts.ptr())));
    // An array that cannot be made dense raises only here, after every dict has passed the check;
    // the partly filled set is then dropped and nothing is returned.
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(dicts.ptr()); ++i) {
      PySample s;
      s.run_id = run_id;
      // Offering the layout of the previous sample lets equal neighbours share it as they are
      // built, so share_layouts is not called afterwards. The first sample has no predecessor, and
      // back() must not be called on an empty vector.
      s.var_values = dense_var_values(PyTuple_GET_ITEM(dicts.ptr(), i), nullptr,
                                      i == 0 ? nullptr : out.data.back().var_values.layout());
      out.data.push_back(std::move(s));
    }
    return record_to_python(std::move(out));
  });
}

PyObject* concat_sets(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"family", nullptr};
    PyObject* family = nullptr;
    parse_args(args, kwargs, "O:concat", kwlist, &family);
    // Each set is read into a value of its own, so concat can move the samples out without
    // emptying the Python objects in the list. A list naming the same set twice therefore gives
    // its samples twice and its run times added to themselves.
    auto sets = convert_arg("family", [&] {
      return sequence_from_python<PySampleSet>(family, record_from_python<PySampleSet>);
    });
    return record_to_python(concat(std::move(sets)));
  });
}

using Form = DictForm<PySampleSet, &sample_set_to_dict, &sample_set_from_dict, kPyDict>;

// The filtered set keeps its id, so when every sample is feasible the result compares equal to
// self, unless a NaN makes the set unequal even to itself.
PyObject* feasibles_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    double epsilon = epsilon_argument(args, kwargs, "|O:feasibles");
    return record_to_python(feasibles(set_of(self), epsilon));
  });
}

PyObject* separate_method(PyObject* self, PyObject*) {
  return guarded([&] {
    nb::object out = nb::steal(PyDict_New());
    if (!out) throw_python_error();
    // The map is sorted by run id, so the dict is too: samples of run "b" followed by run "a" give
    // the keys in the order "a", "b". The loop keeps the temporary map alive, which allows each
    // set to be moved out of it.
    for (auto& [run, set] : separate(set_of(self))) {
      nb::object key = nb::steal(to_str(run));
      nb::object s = nb::steal(record_to_python(std::move(set)));
      // Unlike PyList_SET_ITEM, PyDict_SetItem takes references of its own, so key and s must
      // still release theirs.
      if (PyDict_SetItem(out.ptr(), key.ptr(), s.ptr()) != 0) throw_python_error();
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
    // The samples in `found` are copies made by lowest(), so moving them out leaves the set itself
    // unchanged.
    for (std::size_t i = 0; i < found.size(); ++i) {
      PyObject* s = record_to_python(std::move(found[i]));
      PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), s);
    }
    return out.release().ptr();
  });
}

struct SampleSetSpec {
  using Record = PySampleSet;
  static constexpr const char* doc = kDoc;
  // The order is that of the constructor's parameters, and `data` is the only one that may be
  // given by position. The id is marked always_read because IdConv makes a fresh UUID for an
  // absent value; without that conversion a new set would be left with no id of its own.
  static constexpr RecordField<PySampleSet> fields[] = {
      field_of<&PySampleSet::data, SamplesConv>("data").optional(),
      field_of<&PySampleSet::set_id, IdConv>("set_id").keyword_only().always_read(),
      field_of<&PySampleSet::set_info, InfoMapConv>("set_info").keyword_only().unless_none(),
      field_of<&PySampleSet::run_info, InfoMapConv>("run_info").keyword_only().unless_none(),
      field_of<&PySampleSet::measuring_time, RecordOf<PyMeasuringTime>>("measuring_time")
          .keyword_only(),
      field_of<&PySampleSet::run_times, RunTimesConv>("run_times").keyword_only(),
  };
  // The two forms differ only in the flag for detail, which append_text passes on to the samples.
  static std::string str(const PySampleSet& s) { return text_of(s, false); }
  static std::string repr(const PySampleSet& s) { return text_of(s, true); }
  // Python reads the table up to the entry of nulls, so new methods go before it. The static
  // entries receive no set, which is why their functions leave the first parameter unnamed.
  static inline PyMethodDef methods[] = {
      {"from_array", keywords_function(&from_array), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
       kFromArrayDoc},
      {"concat", keywords_function(&concat_sets), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
       kConcatDoc},
      Form::from_dict_def(kFromDictDoc),
      Form::to_dict_def(kToDictDoc),
      {"feasibles", keywords_function(&feasibles_method), METH_VARARGS | METH_KEYWORDS,
       kFeasiblesDoc},
      {"separate", separate_method, METH_NOARGS, kSeparateDoc},
      {"lowest", keywords_function(&lowest_method), METH_VARARGS | METH_KEYWORDS, kLowestDoc},
      {nullptr, nullptr, 0, nullptr},
  };
  // Equality goes by content, and equal objects must have equal hashes, so the default hash by
  // identity would be wrong here.
  static void slots(Slots& slots) {
    slots.unhashable()
        .add(Py_mp_length, reinterpret_cast<void*>(&length))
        .add(Py_mp_subscript, reinterpret_cast<void*>(&get_item))
        .add(Py_tp_iter, reinterpret_cast<void*>(&iter))
        .add(Py_tp_richcompare, reinterpret_cast<void*>(&richcompare));
  }
};

}  // namespace

// The spec is in the unnamed namespace, so other files can set up the class only through this
// function.
void init_sample_set() {
  RecordClass<SampleSetSpec>::init();
}

}  // namespace quennic
