#include "sample_set/legacy/evaluation_py.hpp"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "frame/numpy.hpp"
#include "sample_set/legacy/legacy_py.hpp"

namespace quennic::legacy {
namespace {

constexpr ClassId kEvaluation = ClassId::LegacyEvaluation;

// ---- Python values to fields ---------------------------------------------------

FloatColumns columns_from_python(PyObject* obj, bool json_values) {
  return to_name_map<std::vector<double>>(obj,
                                          [&](PyObject* v) { return to_f64_list(v, json_values); });
}

// A sequence of sequences of non-negative ints; a two-dimensional integer
// array is read whole.
ForallRows rows_from_python(PyObject* obj) {
  ForallRows rows;
  if (auto a = read_buffer_u64(obj); a && a->shape.size() == 2) {
    auto width = static_cast<std::size_t>(a->shape[1]);
    rows.resize(static_cast<std::size_t>(a->shape[0]));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i].assign(a->data.begin() + static_cast<std::ptrdiff_t>(i * width),
                     a->data.begin() + static_cast<std::ptrdiff_t>((i + 1) * width));
    }
    return rows;
  }
  nb::object seq = to_sequence(obj);
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(seq.ptr()); ++i) {
    rows.push_back(to_u64_list(PyTuple_GET_ITEM(seq.ptr(), i)));
  }
  return rows;
}

std::vector<FloatColumns> values_from_python(PyObject* obj, bool json_values) {
  nb::object seq = to_sequence(obj);
  std::vector<FloatColumns> out;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(seq.ptr()); ++i) {
    out.push_back(columns_from_python(PyTuple_GET_ITEM(seq.ptr(), i), json_values));
  }
  return out;
}

// The fields in order: their names and how each is read into an Evaluation.
struct FieldReader {
  const char* name;
  void (*read)(Evaluation& e, PyObject* obj, bool json_values);
};

constexpr std::array<FieldReader, 6> kFields{{
    {"energy", [](Evaluation& e, PyObject* o, bool j) { e.energy = to_f64_list(o, j); }},
    {"objective", [](Evaluation& e, PyObject* o, bool j) { e.objective = to_f64_list(o, j); }},
    {"constraint_violations", [](Evaluation& e, PyObject* o,
                                 bool j) { e.constraint_violations = columns_from_python(o, j); }},
    {"constraint_forall",
     [](Evaluation& e, PyObject* o, bool) {
       e.constraint_forall = to_name_map<ForallRows>(o, &rows_from_python);
     }},
    {"constraint_values",
     [](Evaluation& e, PyObject* o, bool j) { e.constraint_values = values_from_python(o, j); }},
    {"penalty", [](Evaluation& e, PyObject* o, bool j) { e.penalty = columns_from_python(o, j); }},
}};

// ---- fields to Python values ---------------------------------------------------

PyObject* columns_to_python(const FloatColumns& map) {
  return new_name_dict(map, [](const std::vector<double>& v) { return new_ndarray(v); });
}

// A two-dimensional uint64 array of the rows; TypeError for a row whose
// length differs from the first row's.
PyObject* rows_to_python(const ForallRows& rows) {
  std::size_t width = rows.empty() ? 0 : rows.front().size();
  std::vector<std::uint64_t> flat;
  flat.reserve(rows.size() * width);
  for (const auto& row : rows) {
    if (row.size() != width) {
      throw_python(PyExc_TypeError, "invalid length: " + std::to_string(row.size()) +
                                        ", but expected " + std::to_string(width));
    }
    flat.insert(flat.end(), row.begin(), row.end());
  }
  const std::uint64_t shape[] = {rows.size(), width};
  return new_ndarray(std::span<const std::uint64_t>(flat), shape);
}

PyObject* forall_to_python(const std::map<std::string, ForallRows>& map) {
  return new_name_dict(map, &rows_to_python);
}

template <class T, class Make>
PyObject* list_of(const std::vector<T>& items, Make&& make) {
  nb::object list = nb::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) throw_python_error();
  for (std::size_t i = 0; i < items.size(); ++i) {
    PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), make(items[i]));
  }
  return list.release().ptr();
}

PyObject* values_to_python(const std::vector<FloatColumns>& values) {
  GcPause pause;
  return list_of(values, &columns_to_python);
}

// ---- the class -------------------------------------------------------------------

Evaluation& evaluation(PyObject* self) {
  return payload<Evaluation>(self);
}

PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {
        "energy",  "objective", "constraint_violations", "constraint_forall", "constraint_values",
        "penalty", nullptr};
    std::array<PyObject*, 6> values{};
    parse_args(args, kwargs, "|OOOOOO:Evaluation", kwlist, &values[0], &values[1], &values[2],
               &values[3], &values[4], &values[5]);
    Evaluation e;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      if (absent(values[i])) continue;
      convert_arg(kFields[i].name, [&] { kFields[i].read(e, values[i], false); });
    }
    return evaluation_to_python(std::move(e));
  });
}

// The getter and setter of field I.
template <std::size_t I>
PyObject* get_field(PyObject* self, void*) {
  return guarded([&]() -> PyObject* {
    const Evaluation& e = evaluation(self);
    if constexpr (I == 0) return new_ndarray(e.energy);
    if constexpr (I == 1) return new_ndarray(e.objective);
    if constexpr (I == 2) return columns_to_python(e.constraint_violations);
    if constexpr (I == 3) return forall_to_python(e.constraint_forall);
    if constexpr (I == 4) return values_to_python(e.constraint_values);
    if constexpr (I == 5) return columns_to_python(e.penalty);
  });
}

template <std::size_t I>
int set_field(PyObject* self, PyObject* value, void*) {
  return set_attribute(value, [&](PyObject* v) {
    // Read into a copy, so that a failure leaves the field as it was.
    Evaluation e;
    convert_arg(kFields[I].name, [&] { kFields[I].read(e, v, false); });
    Evaluation& target = evaluation(self);
    if constexpr (I == 0) target.energy = std::move(e.energy);
    if constexpr (I == 1) target.objective = std::move(e.objective);
    if constexpr (I == 2) target.constraint_violations = std::move(e.constraint_violations);
    if constexpr (I == 3) target.constraint_forall = std::move(e.constraint_forall);
    if constexpr (I == 4) target.constraint_values = std::move(e.constraint_values);
    if constexpr (I == 5) target.penalty = std::move(e.penalty);
  });
}

// The values of every sample's constraint instances keyed by their forall
// index tuples.
PyObject* get_expr_values(PyObject* self, void*) {
  return guarded([&] {
    const Evaluation& e = evaluation(self);
    nb::object result = nb::steal(PyList_New(0));
    if (!result) throw_python_error();
    for (std::size_t s = 0; s < e.constraint_values.size(); ++s) {
      const FloatColumns& values = e.constraint_values[s];
      nb::object sample = new_dict();
      for (const auto& [name, rows] : e.constraint_forall) {
        auto it = values.find(name);
        if (it == values.end()) {
          throw_python(PyExc_KeyError, "the constraint values of sample " + std::to_string(s) +
                                           " hold no entry for the constraint `" + name + "`");
        }
        nb::object by_index = new_dict();
        std::size_t n = std::min(rows.size(), it->second.size());
        for (std::size_t j = 0; j < n; ++j) {
          nb::object key = nb::steal(PyTuple_New(static_cast<Py_ssize_t>(rows[j].size())));
          if (!key) throw_python_error();
          for (std::size_t k = 0; k < rows[j].size(); ++k) {
            PyObject* index = PyLong_FromUnsignedLongLong(rows[j][k]);
            if (!index) throw_python_error();
            PyTuple_SET_ITEM(key.ptr(), static_cast<Py_ssize_t>(k), index);
          }
          nb::object value = nb::steal(PyFloat_FromDouble(it->second[j]));
          if (!value || PyDict_SetItem(by_index.ptr(), key.ptr(), value.ptr()) != 0) {
            throw_python_error();
          }
        }
        set_item(sample.ptr(), name, by_index.release().ptr());
      }
      if (PyList_Append(result.ptr(), sample.ptr()) != 0) throw_python_error();
    }
    return result.release().ptr();
  });
}

PyGetSetDef kGetSet[] = {
    {"energy", get_field<0>, set_field<0>, nullptr, nullptr},
    {"objective", get_field<1>, set_field<1>, nullptr, nullptr},
    {"constraint_violations", get_field<2>, set_field<2>, nullptr, nullptr},
    {"constraint_forall", get_field<3>, set_field<3>, nullptr, nullptr},
    {"constraint_values", get_field<4>, set_field<4>, nullptr, nullptr},
    {"penalty", get_field<5>, set_field<5>, nullptr, nullptr},
    {"constraint_expr_values", get_expr_values, nullptr,
     "Return the values for the each constraint.\n\n"
     "The return value is a list of dictionaries.\n"
     "Each dictionary has the keys of the constraint names and the dictionary values.\n"
     "The dictionary values have the keys of the forall indices as tuple and the values for the "
     "forall indices.\n\n"
     "Returns:\n"
     "    A list of dictionaries.\n",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* str_slot(PyObject* self) {
  return guarded([&] { return to_str(short_text(evaluation(self))); });
}
PyObject* repr_slot(PyObject* self) {
  return guarded([&] { return to_str(full_text(evaluation(self))); });
}

PyObject* to_dict(PyObject* self, PyObject*) {
  return guarded([&] { return evaluation_to_dict(evaluation(self)); });
}
PyObject* from_dict(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    return evaluation_to_python(evaluation_from_dict(dict_argument(args, kwargs, "from_dict")));
  });
}
PyObject* to_json(PyObject* self, PyObject*) {
  return guarded([&] { return json_str(evaluation(self)); });
}
PyObject* from_json(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    std::string text = json_argument(args, kwargs, "from_json");
    return evaluation_to_python(read_json(text, &read_evaluation));
  });
}
PyObject* to_pandas(PyObject* self, PyObject*) {
  return guarded([&] { return evaluation_to_pandas(evaluation(self)); });
}

PyMethodDef kMethods[] = {
    {"to_dict", to_dict, METH_NOARGS,
     "to_dict($self)\n--\n\nConvert into a dict.\n\nReturns:\n    dict: A dict whose keys are "
     "name of the Evaluation's fields.\n"},
    {"from_dict", keywords_function(&from_dict), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "from_dict(dict)\n--\n\nCreate a Evaluation object from the given dict.\n\nIf a key is not "
     "the name of the Evaluation fields, the value value is ignored.\n\nArgs:\n    dict: A dict "
     "whose keys are name of the Evaluation fields.\n"},
    {"to_json", to_json, METH_NOARGS,
     "to_json($self)\n--\n\nSerialize the Evaluation object into a JSON string.\n\nReturns:\n"
     "    str: A JSON string.\n\nNote:\n    A numpy array is converted into a list.\n"},
    {"from_json", keywords_function(&from_json), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "from_json(json)\n--\n\nCreate a Evaluation object from the JSON string.\n\nArgs:\n"
     "    json (str): A JSON string.\n\nReturns:\n    Evaluation: An Evaluation object.\n"},
    {"to_pandas", to_pandas, METH_NOARGS,
     "to_pandas($self)\n--\n\nConvert into a pandas DataFrame.\n\nReturns:\n"
     "    pandas.DataFrame: A pandas DataFrame.\n"},
    {nullptr, nullptr, 0, nullptr},
};

constexpr const char* kDoc =
    "Evaluation(energy=None, objective=None, constraint_violations=None, "
    "constraint_forall=None, constraint_values=None, penalty=None)\n--\n\n"
    "A class for evaluation.\n\n"
    "The Evaluation class is to represent the result of evaluating a model.\n\n"
    "Attributes:\n"
    "    energy (numpy.ndarray): The value of energy of each sample.\n"
    "    objective (numpy.ndarray): The value of an objective function of each sample.\n"
    "    constraint_violations (dict[str, numpy.ndarray]): The constraint violation of each "
    "sample.\n"
    "    constraint_forall (dict[str, numpy.ndarray]): The constraint forall of each sample.\n"
    "    constraint_values (numpy.ndarray): The constraint value of each sample.\n"
    "    penalty (dict[str, numpy.ndarray]): The penalty of each sample.\n";

// ---- the table -------------------------------------------------------------------

// Python str keys made once per name for the many dicts of a table.
class NameKeys {
 public:
  // A borrowed reference, alive as long as this.
  PyObject* get(const std::string& name) {
    auto it = keys_.find(name);
    if (it == keys_.end()) it = keys_.emplace(name, nb::steal(to_str(name))).first;
    return it->second.ptr();
  }

 private:
  std::map<std::string, nb::object, std::less<>> keys_;
};

void set_key(PyObject* dict, PyObject* key, PyObject* value) {
  nb::object v = nb::steal(value);
  if (!v || PyDict_SetItem(dict, key, v.ptr()) != 0) throw_python_error();
}

// The constraint_forall cell of every sample: equal dicts of name -> list of
// lists of ints, each dict and list new, the immutable keys and ints shared.
PyObject* forall_cells(const std::map<std::string, ForallRows>& forall, std::size_t samples,
                       NameKeys& keys) {
  std::vector<std::pair<PyObject*, nb::object>> rows;  // key, list of row lists
  for (const auto& [name, r] : forall) {
    nb::object lists = nb::steal(PyList_New(static_cast<Py_ssize_t>(r.size())));
    if (!lists) throw_python_error();
    for (std::size_t j = 0; j < r.size(); ++j) {
      PyList_SET_ITEM(lists.ptr(), static_cast<Py_ssize_t>(j), new_list(r[j]));
    }
    rows.emplace_back(keys.get(name), std::move(lists));
  }
  nb::object cells = nb::steal(PyList_New(static_cast<Py_ssize_t>(samples)));
  if (!cells) throw_python_error();
  for (std::size_t i = 0; i < samples; ++i) {
    nb::object dict = new_dict();
    for (const auto& [key, lists] : rows) {
      Py_ssize_t n = PyList_GET_SIZE(lists.ptr());
      nb::object copy = nb::steal(PyList_New(n));
      if (!copy) throw_python_error();
      for (Py_ssize_t j = 0; j < n; ++j) {
        PyObject* row = PyList_GetSlice(PyList_GET_ITEM(lists.ptr(), j), 0, PY_SSIZE_T_MAX);
        if (!row) throw_python_error();
        PyList_SET_ITEM(copy.ptr(), j, row);
      }
      set_key(dict.ptr(), key, copy.release().ptr());
    }
    PyList_SET_ITEM(cells.ptr(), static_cast<Py_ssize_t>(i), dict.release().ptr());
  }
  return cells.release().ptr();
}

// The constraint_values cell of every sample: a dict of name -> list of floats.
PyObject* value_cells(const std::vector<FloatColumns>& values, NameKeys& keys) {
  return list_of(values, [&](const FloatColumns& map) {
    nb::object dict = new_dict();
    for (const auto& [name, v] : map) set_key(dict.ptr(), keys.get(name), new_list(v));
    return dict.release().ptr();
  });
}

}  // namespace

PyObject* evaluation_to_python(Evaluation value) {
  return new_instance(kEvaluation, std::move(value));
}

PyObject* evaluation_to_dict(const Evaluation& e) {
  nb::object dict = new_dict();
  set_item(dict.ptr(), "energy", new_ndarray(e.energy));
  set_item(dict.ptr(), "objective", new_ndarray(e.objective));
  set_item(dict.ptr(), "constraint_violations", columns_to_python(e.constraint_violations));
  set_item(dict.ptr(), "constraint_forall", forall_to_python(e.constraint_forall));
  set_item(dict.ptr(), "constraint_values", values_to_python(e.constraint_values));
  set_item(dict.ptr(), "penalty", columns_to_python(e.penalty));
  return dict.release().ptr();
}

Evaluation evaluation_from_dict(PyObject* dict, bool json_values) {
  Evaluation e;
  for (const FieldReader& field : kFields) {
    if (PyObject* v = dict_get(dict, field.name)) field.read(e, v, json_values);
  }
  return e;
}

PyObject* evaluation_to_pandas(const Evaluation& e) {
  nb::object data = new_dict();
  {
    GcPause pause;
    NameKeys keys;
    set_item(data.ptr(), "energy", float_column(e.energy));
    set_item(data.ptr(), "objective", float_column(e.objective));
    if (e.constraint_forall.empty()) {
      set_item(data.ptr(), "constraint_forall", Py_NewRef(Py_None));
    } else {
      set_item(data.ptr(), "constraint_forall",
               object_column(forall_cells(e.constraint_forall, e.energy.size(), keys)));
    }
    if (e.constraint_values.empty()) {
      set_item(data.ptr(), "constraint_values", Py_NewRef(Py_None));
    } else {
      set_item(data.ptr(), "constraint_values",
               object_column(value_cells(e.constraint_values, keys)));
    }
    for (const auto& [name, values] : e.constraint_violations) {
      set_item(data.ptr(), "constraint_violation[" + name + "]", float_column(values));
    }
    for (const auto& [name, values] : e.penalty) {
      set_item(data.ptr(), "penalty[" + name + "]", float_column(values));
    }
  }
  return data_frame_from_dict(data.ptr());
}

void init_evaluation() {
  make_record_class<Evaluation, kEvaluation>(kDoc, &construct, kGetSet, kMethods, &str_slot,
                                             &repr_slot);
}

}  // namespace quennic::legacy
