/*
 * Provides the Python classes Sample and SampleIter, and the reading of dense arrays into sparse
 * variable values. A Sample comes from its constructor, from a dict or from from_dense_arrays,
 * which checks the arrays first, converts the other arguments and then hands the dict to
 * dense_var_values. That function sorts the variables by name, turns each value into a float64
 * array and feeds it to a builder. SampleIter walks a sample set by index while holding a
 * reference to it. The converters, comparison and epsilon helpers at the end have external
 * linkage, so they are not tied to Sample.
 */
#include "sample_set/sample_py.hpp"

#include <algorithm>

#include "frame/numpy.hpp"
#include "sample_set/classes_py.hpp"
#include "sample_set/dict_form_py.hpp"
#include "sample_set/values_py.hpp"
#include "util/uuid.hpp"

namespace quennic {
namespace {

constexpr const char* kDoc =
    "Sample(num_occurrences=1, run_id=None, run_info=None, var_values=None, eval=None)\n--\n\n"
    "A Sample representing an individual solution found by running the mathematical "
    "optimization model.\n\n"
    "The variables in `var_values` are `SparseVarValues`, which keep only the non-zero "
    "elements of each variable in dictionary style: the two-dimensional values\n"
    "x = [[0, 1, 2], [1, 0, 0]] are stored as {(0,1): 1, (0,2): 2, (1,0): 1} and read back as\n"
    "`sample.var_values[\"x\"].values`. `to_dense()` gives the dense arrays.\n\n"
    "`run_id` identifies the run in which the sample was found; it is not the same as an "
    "identifier of the sample.\n\n"
    "Attributes\n"
    "----------\n"
    "- `run_id` (`str`): The id of the run in which the sample was found.\n"
    "- `num_occurrences` (`int`): How often the run returned this sample.\n"
    "- `run_info` (`dict[str, Any]`): Information about the run.\n"
    "- `var_values` (`dict[str, SparseVarValues]`): The values of each decision variable.\n"
    "- `eval` (`EvaluationResult`): The evaluation of the model at this sample.\n";

constexpr const char* kFromDenseArraysDoc =
    "from_dense_arrays(dict, num_occurrences=1, var_types=None, run_id=None, "
    "meta_info=None)\n--\n\n"
    "Builds a Sample from dense arrays, keeping only their non-zero elements.\n\n"
    "Args\n"
    "-----\n"
    "- `dict` (`dict[str, list | numpy.ndarray]`): The dense values of each variable.\n"
    "- `num_occurrences` (`int`, optional): How often the sample occurred. Defaults to 1.\n"
    "- `var_types` (`dict[str, VarType]`, optional): The kind of each variable; a variable\n"
    "  without one is `VarType.CONTINUOUS`.\n"
    "- `run_id` (`str`, optional): The id of the run. Defaults to a fresh UUID.\n"
    "- `meta_info` (`dict`, optional): Information about the run.\n\n"
    "Returns\n"
    "--------\n"
    "`Sample`: The new sample, with an empty evaluation.\n";

constexpr const char* kIsFeasibleDoc =
    "is_feasible($self, epsilon=1e-8)\n--\n\n"
    "Whether the total violation of the constraints is at most `epsilon`.\n\n"
    "Args\n"
    "-----\n"
    "- `epsilon` (`float`, optional): The tolerance. Defaults to $1e-8$.\n\n"
    "Returns\n"
    "--------\n"
    "`bool`: True when the sum of the constraints' total violations is at most `epsilon`;\n"
    "penalties are not counted.\n";

constexpr const char* kToDenseDoc =
    "to_dense($self)\n--\n\n"
    "Returns the values of each variable as a dense NumPy array.\n\n"
    "Returns\n"
    "--------\n"
    "`dict[str, numpy.ndarray]`: The dense array of each variable.\n";

constexpr const char* kFromDictDoc =
    "from_dict(dict)\n--\n\n"
    "Converts a python dictionary into a Sample.\n\n"
    "It is meant for dictionaries made by `to_dict()`: every mapping with tuples as keys must\n"
    "be given as an association list, a list of (key, value) pairs, so sparse value maps\n"
    "must be association lists.\n\n"
    "Args\n"
    "-----\n"
    "- `dict` (`dict`): The dictionary form of a sample.\n\n"
    "Returns\n"
    "--------\n"
    "`Sample`: The sample read from the dictionary.\n";

constexpr const char* kToDictDoc =
    "to_dict($self)\n--\n\n"
    "Converts this Sample into a regular python dictionary.\n\n"
    "The structure differs slightly from the Sample itself to suit JSON: every mapping with\n"
    "tuples as keys becomes an association list, a list of (key, value) pairs.\n\n"
    "Returns\n"
    "--------\n"
    "`dict`: The dictionary form of the sample.\n";

// Converts every argument before the sample is filled, so a bad argument leaves nothing half made.
// The evaluation keeps its default, as dense arrays say nothing about it.
PyObject* from_dense_arrays(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"dict",   "num_occurrences", "var_types",
                                   "run_id", "meta_info",       nullptr};
    // Only `dict` is required; the pointers of arguments left out stay null, which the code below
    // tells apart from given ones.
    PyObject *dict = nullptr, *count = nullptr, *var_types = nullptr, *run_id = nullptr,
             *meta_info = nullptr;
    parse_args(args, kwargs, "O|OOOO:from_dense_arrays", kwlist, &dict, &count, &var_types, &run_id,
               &meta_info);
    // Checked ahead of the other arguments, so an unsuitable value in `dict` is reported first and
    // under the argument's name. The arrays themselves are converted only further down.
    check_dense_arrays_argument("dict", dict);
    // Tests for a null pointer only, unlike the arguments below: an explicit None is not taken as
    // the default of 1 but goes to the converter.
    std::uint64_t occurrences =
        count ? convert_arg("num_occurrences", [&] { return OccurrencesConv::from_python(count); })
              : 1;
    std::optional<VarTypes> types;
    if (!absent(var_types)) {
      types = convert_arg("var_types", [&] {
        return str_map_from_python<VarTypes>(var_types, var_type_from_python);
      });
    }
    // Runs even when no id was given, because the converter is what makes the fresh UUID.
    std::string run = convert_arg("run_id", [&] { return IdConv::from_python(run_id); });
    InfoMap info;
    if (!absent(meta_info)) {
      info = convert_arg("meta_info", [&] { return info_map_from_python(meta_info); });
    }
    PySample s;
    s.run_id = std::move(run);
    s.run_info = std::move(info);
    // A null types pointer makes every variable CONTINUOUS. The arrays can still fail here, for
    // instance when numpy.array rejects the contents of a list.
    s.var_values = dense_var_values(dict, types ? &*types : nullptr, nullptr);
    s.num_occurrences = occurrences;
    return record_to_python(std::move(s));
  });
}

// The text after the colon in the format is the function name that argument errors mention.
PyObject* is_feasible(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    return PyBool_FromLong(
        payload<PySample>(self).is_feasible(epsilon_argument(args, kwargs, "|O:is_feasible")));
  });
}

PyObject* to_dense(PyObject* self, PyObject*) {
  return guarded([&] { return str_dict(payload<PySample>(self).var_values, var_value_to_dense); });
}

using Form = DictForm<PySample, &sample_to_dict, &sample_from_dict, kPyDict>;

// Each variable as a SparseVarValues object; read from such objects.
struct VarValuesConv {
  static PyObject* to_python(const VarValueMap& map) {
    return str_dict(
        map, [](const VarValueView& v) { return record_to_python(PyVarValue::from_view(v)); });
  }
  // Collects the objects in a std::map first, so the records reach from_records ordered by key and
  // with one entry for each key.
  static VarValueMap from_python(PyObject* obj) {
    return VarValueMap::from_records(str_map_from_python<std::map<std::string, PyVarValue>>(
        obj, record_from_python<PyVarValue>));
  }
};

// Compares by value for == and !=, and leaves the ordering operators to Python by returning
// NotImplemented.
PyObject* richcompare(PyObject* self, PyObject* other, int op) {
  return guarded([&]() -> PyObject* {
    // Goes back through Python's == instead of comparing the payloads, so a subclass that
    // overrides __eq__ gets a matching !=.
    if (op == Py_NE) return not_equal(self, other);
    if (op != Py_EQ) Py_RETURN_NOTIMPLEMENTED;
    // An object of another class is simply unequal; returning False here also keeps payload() from
    // being applied to something that is not a Sample.
    if (!is_instance(self, ClassId::Sample) || !is_instance(other, ClassId::Sample)) {
      Py_RETURN_FALSE;
    }
    return PyBool_FromLong(payload<PySample>(self) == payload<PySample>(other));
  });
}

struct SampleSpec {
  using Record = PySample;
  static constexpr const char* doc = kDoc;
  // Listed in the order of the constructor signature in kDoc, which starts with num_occurrences,
  // and not in the order of the struct. `run_id` is marked always_read so that a missing id also
  // reaches IdConv and becomes a UUID.
  static constexpr RecordField<PySample> fields[] = {
      field_of<&PySample::num_occurrences, OccurrencesConv>("num_occurrences").optional(),
      field_of<&PySample::run_id, IdConv>("run_id").optional().always_read(),
      field_of<&PySample::run_info, InfoMapConv>("run_info").optional().unless_none(),
      field_of<&PySample::var_values, VarValuesConv>("var_values").optional().unless_none(),
      field_of<&PySample::eval, RecordOf<PyEvaluation>>("eval").optional().unless_none(),
  };
  // str() and repr() differ only in the evaluation, which repr() prints in its detailed form.
  static std::string str(const PySample& s) { return text_of(s, false); }
  static std::string repr(const PySample& s) { return text_of(s, true); }
  // from_dense_arrays is a static method, so CPython passes it a null `self`; this is why its
  // first parameter is unnamed.
  static inline PyMethodDef methods[] = {
      {"from_dense_arrays", keywords_function(&from_dense_arrays),
       METH_VARARGS | METH_KEYWORDS | METH_STATIC, kFromDenseArraysDoc},
      {"is_feasible", keywords_function(&is_feasible), METH_VARARGS | METH_KEYWORDS,
       kIsFeasibleDoc},
      {"to_dense", to_dense, METH_NOARGS, kToDenseDoc},
      Form::from_dict_def(kFromDictDoc),
      Form::to_dict_def(kToDictDoc),
      {nullptr, nullptr, 0, nullptr},
  };
  static void slots(Slots& slots) {
    slots.unhashable().add(Py_tp_richcompare, reinterpret_cast<void*>(&richcompare));
  }
};

// ---- SampleIter ------------------------------------------------------------

// The set is held, not copied: no set changes after it is made, so reading it
// as the iteration goes gives what a copy taken at the start would.
struct SampleIter {
  // An owning reference: it keeps the set, and with it the vector that iter_next reads, alive even
  // when the caller has dropped the set.
  nb::object set;
  // Index of the sample to return next; it stops at the number of samples.
  std::size_t next = 0;
};

PyObject* iter_next(PyObject* self) {
  return guarded([&]() -> PyObject* {
    SampleIter& it = payload<SampleIter>(self);
    const std::vector<PySample>& samples = payload<PySampleSet>(it.set.ptr()).data;
    // The index does not move once the end is reached, so each further call raises StopIteration
    // again, as Python expects of iterators. An empty set ends on the first call.
    if (it.next >= samples.size()) {
      PyErr_SetString(PyExc_StopIteration, "No more samples");
      return nullptr;
    }
    // The index advances before the conversion runs, so a call that fails there has already used
    // up its sample.
    return record_to_python(samples[it.next++]);
  });
}

// Returning itself from __iter__ is what lets the iterator stand directly in a for loop. The class
// has no constructor; sample_iter makes the instances.
void init_sample_iter() {
  Slots slots;
  slots.no_constructor()
      .add(Py_tp_iter, reinterpret_cast<void*>(&PyObject_SelfIter))
      .add(Py_tp_iternext, reinterpret_cast<void*>(&iter_next));
  make_class<SampleIter>(ClassId::SampleIter, "", slots);
}

// ---- dense arrays ------------------------------------------------------------

// The failed union of a variable's value that is neither a float64 NumPy
// array nor a list.
[[noreturn]] void array_union_failure(PyObject* obj, ConvError array_error,
                                      const std::string& variable) {
  // Reports both alternatives with their reasons: why the object failed as an array, handed in by
  // the caller, and that it is not a list.
  ConvError e = union_error(
      "ArrayUnion", {{"NdArray", std::move(array_error)}, {"List", class_error(obj, "PyList")}});
  e.message += "\n(the value of the variable '" + variable +
               "' must be a NumPy array of dtype float64 or a list)";
  e.raise();
}

// The array of a variable's value: a float64 NumPy array copied, or the
// float64 array that `numpy.array` makes of a list.
ArrayData<double> dense_array(PyObject* obj, const std::string& variable) {
  // Keeps the reason the array attempt failed, for use in the error if the object turns out not to
  // be a list either.
  ConvError array_error;
  if (auto a = read_float64_ndarray(obj, &array_error)) return std::move(*a);
  // An array of another dtype ends here, since it is no list; only lists get the conversion by
  // numpy.array.
  if (!PyList_Check(obj)) array_union_failure(obj, std::move(array_error), variable);
  nb::object fn = nb::steal(PyObject_GetAttrString(import_package(PyPackage::Numpy), "array"));
  if (!fn) throw_python_error();
  nb::object made = nb::steal(PyObject_CallOneArg(fn.ptr(), obj));
  if (!made) throw_python_error();
  // The dtype is whatever NumPy infers, so it has to be checked again. [1.0, 2] becomes a float64
  // array and passes, while [1, 2] becomes an integer array and ends in the TypeError below.
  if (auto a = read_float64_ndarray(made.ptr())) return std::move(*a);
  // Names the dtype when an array was made and otherwise the type of the object, because only an
  // array has a dtype to show.
  std::string what = is_ndarray(made.ptr())
                         ? "the 'ndarray' object of dtype " + dtype_text(made.ptr())
                         : std::string("the '") + Py_TYPE(made.ptr())->tp_name + "' object";
  throw_python(PyExc_TypeError, "variable '" + variable + "': " + what +
                                    " that numpy.array made of the list cannot be converted to "
                                    "an array of dtype float64");
}

// The items of a dict of str keys, in key order; of keys with the same text
// (str subclasses may make them distinct) the last one stays, as in a map
// filled in the dict's order.
std::vector<std::pair<std::string, PyObject*>> sorted_items(PyObject* items) {
  // The value pointers are borrowed from the tuples in `items`, so that list must stay alive for
  // as long as the result is used.
  std::vector<std::pair<std::string, PyObject*>> out;
  out.reserve(static_cast<std::size_t>(PyList_GET_SIZE(items)));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items); ++i) {
    PyObject* item = PyList_GET_ITEM(items, i);
    out.emplace_back(str_from_python(PyTuple_GET_ITEM(item, 0)), PyTuple_GET_ITEM(item, 1));
  }
  // The sort has to be stable: entries with equal keys keep the dict's order, which the loop below
  // relies on to find the last one.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<std::string, PyObject*>> unique;
  unique.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Skips an entry when its successor has the same key. From a:1, b:2, a:3 the sort gives a:1,
    // a:3, b:2, and the loop keeps a:3 and b:2. Looking ahead also means that no entry already
    // moved from is compared.
    if (i + 1 < out.size() && out[i].first == out[i + 1].first) continue;
    unique.push_back(std::move(out[i]));
  }
  return unique;
}

}  // namespace

// Checks the kind of each value without converting anything. The contents of a list are not looked
// at, so a list that passes can still be refused by dense_array.
void check_dense_arrays(PyObject* obj) {
  if (!PyDict_Check(obj)) class_error(obj, "PyDict").raise();
  nb::object items = nb::steal(PyDict_Items(obj));
  if (!items) throw_python_error();
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.ptr()); ++i) {
    PyObject* item = PyList_GET_ITEM(items.ptr(), i);
    std::string key = str_from_python(PyTuple_GET_ITEM(item, 0));
    PyObject* value = PyTuple_GET_ITEM(item, 1);
    ConvError array_error;
    if (!is_float64_ndarray(value, &array_error) && !PyList_Check(value)) {
      array_union_failure(value, std::move(array_error), key);
    }
  }
}

void check_dense_arrays_argument(const char* name, PyObject* obj) {
  convert_arg(name, [&] {
    check_dense_arrays(obj);
    // The value is ignored; it only gives convert_arg a result to hand back.
    return 0;
  });
}

// Reads the variables one by one in key order. Each gets its type from `var_types`, or CONTINUOUS
// when the table is null or lacks the name; names in the table that are not in `dict` have no
// effect.
VarValueMap dense_var_values(PyObject* dict, const VarTypes* var_types,
                             std::shared_ptr<const VarLayout> like) {
  // Repeated here so that the function also stands on its own, without a prior check_dense_arrays;
  // PyDict_Items needs a dict.
  if (!PyDict_Check(dict)) class_error(dict, "PyDict").raise();
  // The list is a snapshot that owns its keys and values. Converting a value can run Python code,
  // and a change to the dict at that point neither disturbs the loop nor frees the borrowed
  // pointers from sorted_items.
  nb::object items = nb::steal(PyDict_Items(dict));
  if (!items) throw_python_error();
  VarValueMap::Builder out(std::move(like));
  for (const auto& [name, value] : sorted_items(items.ptr())) {
    ArrayData<double> array = dense_array(value, name);
    PyVarType type = PyVarType::CONTINUOUS;
    if (var_types) {
      if (auto t = var_types->find(name); t != var_types->end()) type = t->second;
    }
    out.add_array(name, array.shape, array.data, type);
  }
  // finish() is called on an rvalue, so the builder is used up and must not be touched afterwards.
  return std::move(out).finish();
}

std::string IdConv::from_python(PyObject* obj) {
  // Every call without an id makes a new one. As the id takes part in ==, two samples built from
  // the same values without a run_id compare unequal.
  if (absent(obj)) return new_uuid_v4();
  return str_from_python(obj);
}

std::uint64_t OccurrencesConv::from_python(PyObject* obj) {
  // Two limits apply in turn: the value must first convert to an unsigned 64-bit integer and then
  // stay below 2^63.
  return checked_occurrences(to_u64(obj));
}

PyObject* not_equal(PyObject* self, PyObject* other) {
  // The comparison may return an object other than True or False, so the result is judged by its
  // truth value and not by identity.
  nb::object eq = nb::steal(PyObject_RichCompare(self, other, Py_EQ));
  if (!eq) throw_python_error();
  int truth = PyObject_IsTrue(eq.ptr());
  // PyObject_IsTrue gives -1 when the truth test itself raises; without this check that would
  // count as true and the error would be left pending.
  if (truth < 0) throw_python_error();
  return PyBool_FromLong(!truth);
}

double epsilon_argument(PyObject* args, PyObject* kwargs, const char* format) {
  static const char* kwlist[] = {"epsilon", nullptr};
  PyObject* epsilon = nullptr;
  parse_args(args, kwargs, format, kwlist, &epsilon);
  // Only a missing argument gives the default; an explicit None goes to to_f64 like any other
  // value.
  if (!epsilon) return 1e-8;
  return convert_arg("epsilon", [&] { return to_f64(epsilon); });
}

PyObject* sample_iter(PyObject* set) {
  // `set` is the caller's reference, so borrow takes an additional one for the iterator to own.
  // The index starts at the first sample.
  return new_instance(ClassId::SampleIter, SampleIter{nb::borrow(set), 0});
}

void init_sample() {
  init_sample_iter();
  RecordClass<SampleSpec>::init();
}

}  // namespace quennic
