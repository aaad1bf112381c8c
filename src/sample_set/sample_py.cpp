#include "sample_set/sample_py.hpp"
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

PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"num_occurrences", "run_id", "run_info",
                                   "var_values",      "eval",   nullptr};
    PyObject *count = nullptr, *run_id = nullptr, *run_info = nullptr, *var_values = nullptr,
             *eval = nullptr;
    parse_args(args, kwargs, "|OOOOO:Sample", kwlist, &count, &run_id, &run_info, &var_values,
               &eval);
    PySample s;
    if (count) s.num_occurrences = occurrences_argument(count);
    s.run_id = id_argument("run_id", run_id);
    s.run_info = info_argument("run_info", run_info);
    if (!absent(var_values)) {
      s.var_values = convert_arg("var_values", [&] {
        return str_map_from_python<VarValueMap>(
            var_values, [](PyObject* v) { return var_value_from_python(v); });
      });
    }
    if (!absent(eval)) s.eval = convert_arg("eval", [&] { return evaluation_from_python(eval); });
    return sample_to_python(std::move(s));
  });
}

PyObject* from_dense_arrays(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"dict",   "num_occurrences", "var_types",
                                   "run_id", "meta_info",       nullptr};
    PyObject *dict = nullptr, *count = nullptr, *var_types = nullptr, *run_id = nullptr,
             *meta_info = nullptr;
    parse_args(args, kwargs, "O|OOOO:from_dense_arrays", kwlist, &dict, &count, &var_types, &run_id,
               &meta_info);
    DenseArrays arrays = dense_arrays_argument("dict", dict);
    std::uint64_t occurrences = count ? occurrences_argument(count) : 1;
    std::optional<VarTypes> types;
    if (!absent(var_types)) {
      types = convert_arg("var_types", [&] {
        return str_map_from_python<VarTypes>(var_types, var_type_from_python);
      });
    }
    std::string run = absent(run_id)
                          ? new_uuid_v4()
                          : convert_arg("run_id", [&] { return str_from_python(run_id); });
    InfoMap info;
    if (!absent(meta_info)) {
      info = convert_arg("meta_info", [&] { return info_map_from_python(meta_info); });
    }
    PySample s =
        sample_from_dense(arrays, std::move(run), types ? &*types : nullptr, std::move(info));
    s.num_occurrences = occurrences;
    return sample_to_python(std::move(s));
  });
}

PyObject* is_feasible(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    return PyBool_FromLong(
        sample_from_python(self).is_feasible(epsilon_argument(args, kwargs, "|O:is_feasible")));
  });
}

PyObject* to_dense(PyObject* self, PyObject*) {
  return guarded([&] {
    nb::object out = nb::steal(PyDict_New());
    if (!out) throw_python_error();
    for (const auto& [name, value] : sample_from_python(self).var_values) {
      nb::object array = nb::steal(var_value_to_dense(value));
      if (PyDict_SetItemString(out.ptr(), name.c_str(), array.ptr()) != 0) throw_python_error();
    }
    return out.release().ptr();
  });
}

PyObject* from_dict(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] { return sample_to_python(sample_from_dict(dict_argument(args, kwargs))); });
}

PyObject* to_dict(PyObject* self, PyObject*) {
  return guarded([&] { return sample_to_dict(sample_from_python(self)); });
}

PyObject* run_id(PyObject* self) {
  return to_str(sample_from_python(self).run_id);
}
PyObject* num_occurrences(PyObject* self) {
  return PyLong_FromUnsignedLongLong(sample_from_python(self).num_occurrences);
}
PyObject* run_info(PyObject* self) {
  return info_map_to_python(sample_from_python(self).run_info);
}
PyObject* var_values(PyObject* self) {
  nb::object out = nb::steal(PyDict_New());
  if (!out) throw_python_error();
  for (const auto& [name, value] : sample_from_python(self).var_values) {
    nb::object v = nb::steal(var_value_to_python(value));
    if (PyDict_SetItemString(out.ptr(), name.c_str(), v.ptr()) != 0) throw_python_error();
  }
  return out.release().ptr();
}
PyObject* eval(PyObject* self) {
  return evaluation_to_python(sample_from_python(self).eval);
}

PyGetSetDef kGetSet[] = {
    attribute<&run_id>("run_id"),     attribute<&num_occurrences>("num_occurrences"),
    attribute<&run_info>("run_info"), attribute<&var_values>("var_values"),
    attribute<&eval>("eval"),         {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* str(PyObject* self) {
  return guarded([&] { return text_of(sample_from_python(self), false); });
}
PyObject* repr(PyObject* self) {
  return guarded([&] { return text_of(sample_from_python(self), true); });
}

PyObject* richcompare(PyObject* self, PyObject* other, int op) {
  return guarded([&]() -> PyObject* {
    if (op == Py_NE) return not_equal(self, other);
    if (op != Py_EQ) Py_RETURN_NOTIMPLEMENTED;
    if (!is_instance(self, ClassId::Sample) || !is_instance(other, ClassId::Sample)) {
      Py_RETURN_FALSE;
    }
    return PyBool_FromLong(sample_from_python(self) == sample_from_python(other));
  });
}

PyMethodDef kMethods[] = {
    {"from_dense_arrays", keywords_function(&from_dense_arrays),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC, kFromDenseArraysDoc},
    {"is_feasible", keywords_function(&is_feasible), METH_VARARGS | METH_KEYWORDS, kIsFeasibleDoc},
    {"to_dense", to_dense, METH_NOARGS, kToDenseDoc},
    {"from_dict", keywords_function(&from_dict), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     kFromDictDoc},
    {"to_dict", to_dict, METH_NOARGS, kToDictDoc},
    {nullptr, nullptr, 0, nullptr},
};

// ---- SampleIter ------------------------------------------------------------

struct SampleIter {
  std::vector<PySample> samples;
  std::size_t next = 0;
};

PyObject* iter_next(PyObject* self) {
  return guarded([&]() -> PyObject* {
    SampleIter& it = payload<SampleIter>(self);
    if (it.next >= it.samples.size()) {
      PyErr_SetString(PyExc_StopIteration, "No more samples");
      return nullptr;
    }
    return sample_to_python(std::move(it.samples[it.next++]));
  });
}

void init_sample_iter() {
  Slots slots;
  slots.no_constructor()
      .add(Py_tp_iter, reinterpret_cast<void*>(&PyObject_SelfIter))
      .add(Py_tp_iternext, reinterpret_cast<void*>(&iter_next));
  make_class<SampleIter>(ClassId::SampleIter, "", slots);
}

// ---- dense arrays ------------------------------------------------------------

ConvError not_float64(PyObject* obj) {
  return class_error(obj, "PyArray<f64, IxDyn>");
}

}  // namespace

ArrayUnion array_union_from_python(PyObject* obj) {
  ConvError array_error;
  if (auto a = read_float64_ndarray(obj, &array_error)) {
    return ArrayUnion{std::move(*a), {}};
  }
  if (PyList_Check(obj)) return ArrayUnion{std::nullopt, nb::borrow(obj)};
  union_error("ArrayUnion",
              {{"NdArray", std::move(array_error)}, {"List", class_error(obj, "PyList")}})
      .raise();
}

ArrayData<double> ArrayUnion::into_ndarray() && {
  if (array) return std::move(*array);
  PyObject* numpy_array_fn = PyObject_GetAttrString(import_package(PyPackage::Numpy), "array");
  nb::object fn = nb::steal(numpy_array_fn);
  if (!fn) throw_python_error();
  nb::object made = nb::steal(PyObject_CallOneArg(fn.ptr(), list.ptr()));
  if (!made) throw_python_error();
  auto a = read_float64_ndarray(made.ptr());
  if (!a) not_float64(made.ptr()).raise();
  return std::move(*a);
}

DenseArrays dense_arrays_from_python(PyObject* obj) {
  return str_map_from_python<DenseArrays>(obj, array_union_from_python);
}

DenseArrays dense_arrays_argument(const char* name, PyObject* obj) {
  return convert_arg(name, [&] { return dense_arrays_from_python(obj); });
}

PySample sample_from_dense(DenseArrays& arrays, std::string run_id, const VarTypes* var_types,
                           InfoMap run_info) {
  PySample s;
  s.run_id = std::move(run_id);
  s.run_info = std::move(run_info);
  for (auto& [name, union_value] : arrays) {
    ArrayData<double> array = std::move(union_value).into_ndarray();
    PyVarType type = PyVarType::CONTINUOUS;
    if (var_types) {
      if (auto t = var_types->find(name); t != var_types->end()) type = t->second;
    }
    s.var_values.emplace(name, PyVarValue::from_array(name, array.shape, array.data, type));
  }
  return s;
}

std::string id_argument(const char* name, PyObject* obj) {
  if (absent(obj)) return new_uuid_v4();
  return convert_arg(name, [&] { return str_from_python(obj); });
}

InfoMap info_argument(const char* name, PyObject* obj) {
  if (absent(obj)) return {};
  return convert_arg(name, [&] { return info_map_from_python(obj); });
}

PyObject* not_equal(PyObject* self, PyObject* other) {
  nb::object eq = nb::steal(PyObject_RichCompare(self, other, Py_EQ));
  if (!eq) throw_python_error();
  int truth = PyObject_IsTrue(eq.ptr());
  if (truth < 0) throw_python_error();
  return PyBool_FromLong(!truth);
}

std::uint64_t occurrences_argument(PyObject* obj) {
  return checked_occurrences(convert_arg("num_occurrences", [&] { return to_u64(obj); }));
}

double epsilon_argument(PyObject* args, PyObject* kwargs, const char* format) {
  static const char* kwlist[] = {"epsilon", nullptr};
  PyObject* epsilon = nullptr;
  parse_args(args, kwargs, format, kwlist, &epsilon);
  if (!epsilon) return 1e-8;
  return convert_arg("epsilon", [&] { return to_f64(epsilon); });
}

PyObject* dict_argument(PyObject* args, PyObject* kwargs) {
  static const char* kwlist[] = {"dict", nullptr};
  PyObject* dict = nullptr;
  parse_args(args, kwargs, "O:from_dict", kwlist, &dict);
  convert_arg("dict", [&] {
    if (!PyDict_Check(dict)) class_error(dict, "PyDict").raise();
    return 0;
  });
  return dict;
}

PyObject* sample_to_python(PySample s) {
  return new_instance(ClassId::Sample, std::move(s));
}

const PySample& sample_from_python(PyObject* obj) {
  if (!is_instance(obj, ClassId::Sample)) class_error(obj, "Sample").raise();
  return payload<PySample>(obj);
}

PyObject* sample_iter(std::vector<PySample> samples) {
  return new_instance(ClassId::SampleIter, SampleIter{std::move(samples), 0});
}

void init_sample() {
  init_sample_iter();
  Slots slots;
  slots.constructor(&construct)
      .methods(kMethods)
      .unhashable()
      .add(Py_tp_getset, kGetSet)
      .add(Py_tp_str, reinterpret_cast<void*>(&str))
      .add(Py_tp_repr, reinterpret_cast<void*>(&repr))
      .add(Py_tp_richcompare, reinterpret_cast<void*>(&richcompare));
  make_class<PySample>(ClassId::Sample, kDoc, slots);
}

}  // namespace quennic
