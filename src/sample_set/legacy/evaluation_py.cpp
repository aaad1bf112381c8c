/*
 * Presents the evaluation record to Python as a class and as a pandas table. Converter structs
 * pair both directions for each field type, and the kFields table ties a name, a member and a
 * converter together; the class attributes and both dict functions work from it. The values keyed
 * by forall index and the pandas columns are not stored but built from the record on request.
 * Builders return new references, which the container they go into takes over.
 */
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

// ---- Python values to fields ---------------------------------------------------

FloatColumns columns_from_python(PyObject* obj, bool json_values) {
  return to_name_map<std::vector<double>>(obj,
                                          [&](PyObject* v) { return to_f64_list(v, json_values); });
}

// A sequence of sequences of non-negative ints; a two-dimensional integer
// array is read whole.
ForallRows rows_from_python(PyObject* obj) {
  ForallRows rows;
  // The rows lie one after another in the flat data: for shape 2 x 3, row 1 is the elements 3 to
  // 5. Anything that is no two-dimensional integer buffer goes on to the sequence path below.
  if (auto a = read_buffer_u64(obj); a && a->shape.size() == 2) {
    auto width = static_cast<std::size_t>(a->shape[1]);
    rows.resize(static_cast<std::size_t>(a->shape[0]));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i].assign(a->data.begin() + static_cast<std::ptrdiff_t>(i * width),
                     a->data.begin() + static_cast<std::ptrdiff_t>((i + 1) * width));
    }
    return rows;
  }
  // The items are borrowed from this tuple, so `seq` must stay alive until the loop ends.
  nb::object seq = to_sequence(obj);
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(seq.ptr()); ++i) {
    rows.push_back(to_u64_list(PyTuple_GET_ITEM(seq.ptr(), i)));
  }
  return rows;
}

// One map per sample, in the order of the sequence; `json_values` is passed down to the float
// lists.
std::vector<FloatColumns> values_from_python(PyObject* obj, bool json_values) {
  nb::object seq = to_sequence(obj);
  std::vector<FloatColumns> out;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(seq.ptr()); ++i) {
    out.push_back(columns_from_python(PyTuple_GET_ITEM(seq.ptr(), i), json_values));
  }
  return out;
}

// ---- fields to Python values ---------------------------------------------------

PyObject* columns_to_python(const FloatColumns& map) {
  return str_dict(map, [](const std::vector<double>& v) { return new_ndarray(v); });
}

// A two-dimensional uint64 array of the rows; TypeError for a row whose
// length differs from the first row's.
PyObject* rows_to_python(const ForallRows& rows) {
  // The first row sets the width. Rows {1, 2} and {3, 4} become the flat data 1, 2, 3, 4 with
  // shape 2 x 2, and a third row {5} raises "invalid length: 1, but expected 2". Without rows the
  // shape is 0 x 0.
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
  return str_dict(map, &rows_to_python);
}

// A new list of make(item) for each item. The result of `make` is stored unchecked and the list
// takes over its reference, so `make` must return a new reference and report failure by throwing.
// If it throws midway, `list` releases what was made so far.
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

// The converters of the fields; `Json` reads None in float lists as NaN
// (orjson writes NaN as null).
template <bool Json>
struct FloatsConv {
  static PyObject* to_python(const std::vector<double>& v) { return new_ndarray(v); }
  static std::vector<double> from_python(PyObject* obj) { return to_f64_list(obj, Json); }
};
template <bool Json>
struct ColumnsConv {
  static PyObject* to_python(const FloatColumns& c) { return columns_to_python(c); }
  static FloatColumns from_python(PyObject* obj) { return columns_from_python(obj, Json); }
};
// Takes no Json parameter because forall rows hold only integers, so both field tables share it.
struct ForallConv {
  static PyObject* to_python(const std::map<std::string, ForallRows>& f) {
    return forall_to_python(f);
  }
  static std::map<std::string, ForallRows> from_python(PyObject* obj) {
    return to_name_map<ForallRows>(obj, &rows_from_python);
  }
};
template <bool Json>
struct ValuesConv {
  static PyObject* to_python(const std::vector<FloatColumns>& v) { return values_to_python(v); }
  static std::vector<FloatColumns> from_python(PyObject* obj) {
    return values_from_python(obj, Json);
  }
};

// The six fields in order, as the constructor, the attributes and the dict
// form read them.
template <bool Json>
constexpr RecordField<Evaluation> kFields[] = {
    field_of<&Evaluation::energy, FloatsConv<Json>>("energy"),
    field_of<&Evaluation::objective, FloatsConv<Json>>("objective"),
    field_of<&Evaluation::constraint_violations, ColumnsConv<Json>>("constraint_violations"),
    field_of<&Evaluation::constraint_forall, ForallConv>("constraint_forall"),
    field_of<&Evaluation::constraint_values, ValuesConv<Json>>("constraint_values"),
    field_of<&Evaluation::penalty, ColumnsConv<Json>>("penalty"),
};

// A reference into the Python object, not a copy: it is valid only as long as `self` is.
Evaluation& evaluation(PyObject* self) {
  return payload<Evaluation>(self);
}

// The values of every sample's constraint instances keyed by their forall
// index tuples.
PyObject* expr_values(const Evaluation& e) {
  // The result reads as result[sample][constraint][index tuple]. Rows {0, 1} and {2, 0} with the
  // values 1.5 and 0 give {(0, 1): 1.5, (2, 0): 0.0}. Without constraint values the list is empty.
  nb::object result = nb::steal(PyList_New(0));
  if (!result) throw_python_error();
  for (std::size_t s = 0; s < e.constraint_values.size(); ++s) {
    const FloatColumns& values = e.constraint_values[s];
    nb::object sample = new_dict();
    // The forall rows decide which constraints appear: one that has values but no forall entry is
    // left out, while one that has a forall entry but no values in this sample raises KeyError.
    for (const auto& [name, rows] : e.constraint_forall) {
      auto it = values.find(name);
      if (it == values.end()) {
        throw_python(PyExc_KeyError, "the constraint values of sample " + std::to_string(s) +
                                         " hold no entry for the constraint `" + name + "`");
      }
      nb::object by_index = new_dict();
      // The shorter of the two lists sets the count, so neither is read past its end.
      std::size_t n = std::min(rows.size(), it->second.size());
      for (std::size_t j = 0; j < n; ++j) {
        // An empty row, as for a constraint without forall indices, gives the key (). If two rows
        // are equal, the later value replaces the earlier one.
        nb::object key = nb::steal(PyTuple_New(static_cast<Py_ssize_t>(rows[j].size())));
        if (!key) throw_python_error();
        for (std::size_t k = 0; k < rows[j].size(); ++k) {
          PyObject* index = PyLong_FromUnsignedLongLong(rows[j][k]);
          if (!index) throw_python_error();
          // The tuple takes over the reference to `index`, so it is not released here.
          PyTuple_SET_ITEM(key.ptr(), static_cast<Py_ssize_t>(k), index);
        }
        nb::object value = nb::steal(PyFloat_FromDouble(it->second[j]));
        // PyDict_SetItem takes its own references, unlike the tuple and list macros, so `key` and
        // `value` remain owned by their holders and are released at the end of each pass.
        if (!value || PyDict_SetItem(by_index.ptr(), key.ptr(), value.ptr()) != 0) {
          throw_python_error();
        }
      }
      // set_item takes over the reference it is given, hence the release().
      set_item(sample.ptr(), name, by_index.release().ptr());
    }
    if (PyList_Append(result.ptr(), sample.ptr()) != 0) throw_python_error();
  }
  return result.release().ptr();
}

PyObject* to_pandas(PyObject* self, PyObject*) {
  return guarded([&] { return evaluation_to_pandas(evaluation(self)); });
}

// A wrapper with one parameter: RecordForms takes the function as a template argument, and a
// default argument is not part of a function's type.
Evaluation from_dict_form(PyObject* dict) {
  return evaluation_from_dict(dict);
}

using Forms = RecordForms<Evaluation, &evaluation_to_dict, &from_dict_form, &read_evaluation>;

// By CPython's convention the part before the `--` line is the text signature and the rest is the
// docstring.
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

// What RecordClass needs to build the Python class: the record type, the docstring, the fields,
// the two text forms, the method table and the extra slots.
struct EvaluationSpec {
  using Record = Evaluation;
  static constexpr const char* doc = kDoc;
  static constexpr auto fields = [] {
    std::array<RecordField<Evaluation>, 7> out{};
    // The bound 6 is the length of kFields and the array has one place more for the computed
    // attribute. A field added to kFields needs both numbers raised and the index of the last
    // entry moved.
    for (std::size_t i = 0; i < 6; ++i) {
      // The class uses the table without Json, so its constructor and setters do not take the JSON
      // reading of None as NaN.
      out[i] = kFields<false>[i].optional().unless_none().settable();
    }
    // Computed anew by expr_values at each access. It is not in kFields, so the dict form does not
    // contain it.
    out[6] =
        RecordField<Evaluation>{.name = "constraint_expr_values", .get = &expr_values}.described(
            "Return the values for the each constraint.\n\n"
            "The return value is a list of dictionaries.\n"
            "Each dictionary has the keys of the constraint names and the dictionary values.\n"
            "The dictionary values have the keys of the forall indices as tuple and the values for "
            "the "
            "forall indices.\n\n"
            "Returns:\n"
            "    A list of dictionaries.\n");
    return out;
  }();
  static std::string str(const Evaluation& e) { return short_text(e); }
  static std::string repr(const Evaluation& e) { return full_text(e); }
  static inline PyMethodDef methods[] = {
      Forms::to_dict_def(
          "to_dict($self)\n--\n\nConvert into a dict.\n\nReturns:\n    dict: A dict whose keys are "
          "name of the Evaluation's fields.\n"),
      Forms::from_dict_def("from_dict(dict)\n--\n\nCreate a Evaluation object from the given "
                           "dict.\n\nIf a key is not "
                           "the name of the Evaluation fields, the value value is "
                           "ignored.\n\nArgs:\n    dict: A dict "
                           "whose keys are name of the Evaluation fields.\n"),
      Forms::to_json_def(
          "to_json($self)\n--\n\nSerialize the Evaluation object into a JSON string.\n\nReturns:\n"
          "    str: A JSON string.\n\nNote:\n    A numpy array is converted into a list.\n"),
      Forms::from_json_def(
          "from_json(json)\n--\n\nCreate a Evaluation object from the JSON string.\n\nArgs:\n"
          "    json (str): A JSON string.\n\nReturns:\n    Evaluation: An Evaluation object.\n"),
      {"to_pandas", to_pandas, METH_NOARGS,
       "to_pandas($self)\n--\n\nConvert into a pandas DataFrame.\n\nReturns:\n"
       "    pandas.DataFrame: A pandas DataFrame.\n"},
      {nullptr, nullptr, 0, nullptr},
  };

  static void slots(Slots& slots) { record_slots<Evaluation>(slots); }
};

// ---- the table -------------------------------------------------------------------

// Python str keys made once per name for the many dicts of a table.
class NameKeys {
 public:
  // A borrowed reference, alive as long as this.
  PyObject* get(const std::string& name) {
    // The map owns the reference and keeps it until the cache is destroyed, so later insertions do
    // not affect pointers handed out earlier.
    auto it = keys_.find(name);
    if (it == keys_.end()) it = keys_.emplace(name, nb::steal(to_str(name))).first;
    return it->second.ptr();
  }

 private:
  std::map<std::string, nb::object, std::less<>> keys_;
};

// Takes over `value`, also when it fails, and only borrows `key`. A null `value` counts as a
// failed construction whose Python error is already set, so callers can pass the result of a
// builder straight in.
void set_key(PyObject* dict, PyObject* key, PyObject* value) {
  nb::object v = nb::steal(value);
  if (!v || PyDict_SetItem(dict, key, v.ptr()) != 0) throw_python_error();
}

// The constraint_forall cell of every sample: equal dicts of name -> list of
// lists of ints, each dict and list new, the immutable keys and ints shared.
PyObject* forall_cells(const std::map<std::string, ForallRows>& forall, std::size_t samples,
                       NameKeys& keys) {
  // Each constraint's lists are built once as a pattern and then copied for each sample, so the
  // ints are made only once. The key pointers are borrowed from `keys`, which must outlive this
  // vector.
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
    // Both list levels are copied, so changing the cell of one sample in Python leaves the other
    // samples as they were.
    for (const auto& [key, lists] : rows) {
      Py_ssize_t n = PyList_GET_SIZE(lists.ptr());
      nb::object copy = nb::steal(PyList_New(n));
      if (!copy) throw_python_error();
      for (Py_ssize_t j = 0; j < n; ++j) {
        // The end of the slice is clamped to the length of the row, so this is a full copy, a new
        // list that refers to the same int objects.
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
  // The number of cells is the number of maps in `values`; it is not compared with the number of
  // energies here.
  return list_of(values, [&](const FloatColumns& map) {
    nb::object dict = new_dict();
    for (const auto& [name, v] : map) set_key(dict.ptr(), keys.get(name), new_list(v));
    return dict.release().ptr();
  });
}

}  // namespace

// Either field table would do, since the Json parameter changes only how values are read.
PyObject* evaluation_to_dict(const Evaluation& e) {
  nb::object dict = new_dict();
  for (const auto& field : kFields<false>) set_item(dict.ptr(), field.name, field.get(e));
  return dict.release().ptr();
}

// A field whose key is absent stays empty, and keys other than the six names are never looked up.
// `json_values` picks the table that reads None in float lists as NaN.
Evaluation evaluation_from_dict(PyObject* dict, bool json_values) {
  Evaluation e;
  for (const RecordField<Evaluation>& field : json_values ? kFields<true> : kFields<false>) {
    if (PyObject* v = dict_get(dict, field.name)) field.read(e, v);
  }
  return e;
}

PyObject* evaluation_to_pandas(const Evaluation& e) {
  nb::object data = new_dict();
  {
    // The inner block ends the pause and drops the key cache before the data frame is made; by
    // then the dicts hold their own references to the keys.
    GcPause pause;
    NameKeys keys;
    set_item(data.ptr(), "energy", float_column(e.energy));
    set_item(data.ptr(), "objective", float_column(e.objective));
    if (e.constraint_forall.empty()) {
      // A plain None instead of a list: pandas repeats a scalar over the rows that the other
      // columns give.
      set_item(data.ptr(), "constraint_forall", Py_NewRef(Py_None));
    } else {
      // The forall rows are stored once for all samples, so the number of cells is taken from the
      // energy column.
      set_item(data.ptr(), "constraint_forall",
               object_column(forall_cells(e.constraint_forall, e.energy.size(), keys)));
    }
    if (e.constraint_values.empty()) {
      set_item(data.ptr(), "constraint_values", Py_NewRef(Py_None));
    } else {
      set_item(data.ptr(), "constraint_values",
               object_column(value_cells(e.constraint_values, keys)));
    }
    // One column per constraint, such as "constraint_violation[c]" for the name c. The prefix
    // keeps it apart from a penalty of the same name, which becomes "penalty[c]".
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
  RecordClass<EvaluationSpec>::init();
}

}  // namespace quennic::legacy
