#include "sample_set/legacy/time_records_py.hpp"

#include <array>
#include <string>

#include "sample_set/legacy/legacy_py.hpp"

namespace quennic::legacy {
namespace {

// ---- figures -------------------------------------------------------------------

PyObject* figure_to_python(const Figure& f) {
  if (!f) Py_RETURN_NONE;
  return PyFloat_FromDouble(*f);
}

// None gives an absent figure, anything else goes through float().
Figure figure_from_python(PyObject* obj) {
  if (absent(obj)) return std::nullopt;
  return to_f64(obj);
}

Figure figure_argument(const char* name, PyObject* obj) {
  return convert_arg(name, [&] { return figure_from_python(obj); });
}

// The figures of a record read from a dict by name (missing or None is
// absent; float()'s errors pass unchanged).
template <class R>
R figures_from_dict(PyObject* dict) {
  R r;
  for (const auto& field : R::kFields) {
    r.*field.member = figure_from_python(dict_get(dict, field.name));
  }
  return r;
}

template <class R>
PyObject* figures_to_dict(const R& r) {
  nb::object dict = new_dict();
  for (const auto& field : R::kFields) {
    set_item(dict.ptr(), field.name, figure_to_python(r.*field.member));
  }
  return dict.release().ptr();
}

// ---- docstrings ----------------------------------------------------------------

// The texts of a class's docstrings.
struct Docs {
  std::string cls;
  std::string to_dict;
  std::string from_dict;
  std::string to_json;
  std::string from_json;
};

struct FieldDoc {
  const char* name;
  const char* type;  // nullptr for a figure
  const char* text;
};

Docs make_docs(std::string_view name, std::string_view signature, std::string_view summary,
               std::span<const FieldDoc> fields, std::string_view dict_returns,
               std::string_view dict_note) {
  std::string n(name);
  Docs d;
  d.cls = n + std::string(signature) + "\n--\n\n" + std::string(summary) +
          "\n\nAttributes\n-----------\n";
  for (const FieldDoc& f : fields) {
    d.cls += "- `" + std::string(f.name) + "` (" +
             (f.type ? "`" + std::string(f.type) + "`" : std::string("`float`, optional")) +
             "): " + f.text + (f.type ? "" : " Defaults to None.") + "\n";
  }
  d.to_dict = "to_dict($self)\n--\n\nConvert into a dict.\n\nReturns\n--------\n" +
              std::string(dict_returns) + "\n";
  d.from_dict = "from_dict(dict)\n--\n\nCreate a `" + n + "` object from the given dict.\n\n" +
                std::string(dict_note) +
                "\n\nArgs\n-----\n`dict` (`dict`): A dict.\n\nReturns\n--------\nA `" + n +
                "` object.\n";
  d.to_json = "to_json($self)\n--\n\nSerialize the `" + n +
              "` object into a JSON string.\n\nReturns\n--------\n`str`: A JSON string.\n\n"
              "Note\n-----\nA numpy array is serialized into a list.\n";
  d.from_json = "from_json(json)\n--\n\nCreate a `" + n +
                "` object from the JSON string.\n\nArgs\n-----\n`json` (`str`): A JSON "
                "string.\n\nReturns\n--------\n`" +
                n + "`: A `" + n + "` object.\n";
  return d;
}

Docs generic_docs(std::string_view name, std::string_view signature, std::string_view summary,
                  std::span<const FieldDoc> fields) {
  std::string n(name);
  return make_docs(
      name, signature, summary, fields,
      "`dict`: A dict whose keys are name of the " + n + "'s fields.",
      "If a key is not the name of the `" + n + "` fields, the value value is ignored.");
}

// ---- the methods every time record has ---------------------------------------------

PyObject* dict_form(const SolvingTime& t) {
  return figures_to_dict(t);
}
PyObject* dict_form(const SystemTime& t) {
  return figures_to_dict(t);
}
PyObject* dict_form(const MeasuringTime& m) {
  return measuring_time_to_dict(m);
}

template <class R>
R from_dict_form(PyObject* dict) {
  if constexpr (std::is_same_v<R, MeasuringTime>) {
    return measuring_time_from_dict(dict);
  } else {
    return figures_from_dict<R>(dict);
  }
}

// str and repr, to_dict, from_dict, to_json and from_json of the record R.
template <class R, ClassId Id, R (*Read)(JsonReader&)>
struct Methods {
  static R& record(PyObject* self) { return payload<R>(self); }

  static PyObject* str(PyObject* self) {
    return guarded([&] { return to_str(text_form(record(self))); });
  }
  static PyObject* to_dict(PyObject* self, PyObject*) {
    return guarded([&] { return dict_form(record(self)); });
  }
  static PyObject* from_dict(PyObject*, PyObject* args, PyObject* kwargs) {
    return guarded([&] {
      return new_instance(Id, from_dict_form<R>(dict_argument(args, kwargs, "from_dict")));
    });
  }
  static PyObject* to_json(PyObject* self, PyObject*) {
    return guarded([&] { return json_str(record(self)); });
  }
  static PyObject* from_json(PyObject*, PyObject* args, PyObject* kwargs) {
    return guarded([&] {
      std::string text = json_argument(args, kwargs, "from_json");
      return new_instance(Id, read_json(text, Read));
    });
  }

  // Creates the class with `construct` and the attributes `getset`.
  static void init(const Docs& docs, newfunc construct, PyGetSetDef* getset) {
    static PyMethodDef methods[] = {
        {"to_dict", to_dict, METH_NOARGS, docs.to_dict.c_str()},
        {"from_dict", keywords_function(&from_dict), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
         docs.from_dict.c_str()},
        {"to_json", to_json, METH_NOARGS, docs.to_json.c_str()},
        {"from_json", keywords_function(&from_json), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
         docs.from_json.c_str()},
        {nullptr, nullptr, 0, nullptr},
    };
    make_record_class<R, Id>(docs.cls.c_str(), construct, getset, methods, &str);
  }
};

// ---- SolvingTime and SystemTime --------------------------------------------------

// A constructor of optional figures and one attribute per figure.
template <class R, ClassId Id, R (*Read)(JsonReader&)>
struct FigureClass {
  static constexpr std::size_t N = R::kFields.size();

  static PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    return guarded([&] {
      static const auto kwlist = [] {
        std::array<const char*, N + 1> k{};
        for (std::size_t i = 0; i < N; ++i) k[i] = R::kFields[i].name.data();
        return k;
      }();
      static const std::string format = "|" + std::string(N, 'O') + ":" + class_name(Id);
      std::array<PyObject*, 5> values{};
      static_assert(N <= 5);
      parse_args(args, kwargs, format.c_str(), kwlist.data(), &values[0], &values[1], &values[2],
                 &values[3], &values[4]);
      R r;
      for (std::size_t i = 0; i < N; ++i) {
        r.*R::kFields[i].member = figure_argument(R::kFields[i].name.data(), values[i]);
      }
      return new_instance(Id, std::move(r));
    });
  }

  static const auto& field(void* closure) {
    return R::kFields[reinterpret_cast<std::size_t>(closure)];
  }
  static PyObject* get(PyObject* self, void* closure) {
    return guarded([&] { return figure_to_python(payload<R>(self).*field(closure).member); });
  }
  static int set(PyObject* self, PyObject* value, void* closure) {
    return set_attribute(value, [&](PyObject* v) {
      payload<R>(self).*field(closure).member = figure_argument(field(closure).name.data(), v);
    });
  }

  static void init(const Docs& docs, std::span<const FieldDoc> fields) {
    static std::array<PyGetSetDef, N + 1> getset{};
    for (std::size_t i = 0; i < N; ++i) {
      getset[i] = {fields[i].name, &get, &set, fields[i].text, reinterpret_cast<void*>(i)};
    }
    Methods<R, Id, Read>::init(docs, &construct, getset.data());
  }
};

constexpr FieldDoc kSolvingFields[] = {
    {"preprocess", nullptr, "Time to preprocess the problem."},
    {"solve", nullptr, "Time to solve the problem."},
    {"postprocess", nullptr, "Time to postprocess the problem."},
};

constexpr FieldDoc kSystemFields[] = {
    {"post_problem_and_instance_data", nullptr,
     "Time to upload problem and instance_data to blob."},
    {"request_queue", nullptr, "Time to send request to queue."},
    {"fetch_problem_and_instance_data", nullptr,
     "Time to fetch problme and instance_data from blob."},
    {"fetch_result", nullptr, "Time to fetch result."},
    {"deserialize_solution", nullptr, "Time to deserialize json object."},
};

constexpr FieldDoc kMeasuringFields[] = {
    {"solve", "SolvingTime", "Time to solve the problem."},
    {"system", "SystemTime", "Time to measure system time."},
    {"total", nullptr, "Total time to solve the problem."},
};

// ---- MeasuringTime ---------------------------------------------------------------

constexpr ClassId kMeasuring = ClassId::LegacyMeasuringTime;

MeasuringTime& measuring(PyObject* self) {
  return payload<MeasuringTime>(self);
}

// A SolvingTime or SystemTime argument, copied; `none_default` lets None
// give the empty record.
template <class R>
R sub_record(const char* name, PyObject* obj, ClassId id, bool none_default) {
  if (obj == nullptr || (none_default && obj == Py_None)) return R{};
  if (!is_instance(obj, id)) {
    convert_arg(name, [&] { class_error(obj, class_name(id)).raise(); });
  }
  return payload<R>(obj);
}

PyObject* measuring_construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"solve", "system", "total", nullptr};
    PyObject *solve = nullptr, *system = nullptr, *total = nullptr;
    parse_args(args, kwargs, "|OOO:MeasuringTime", kwlist, &solve, &system, &total);
    MeasuringTime m;
    m.solve = sub_record<SolvingTime>("solve", solve, ClassId::LegacySolvingTime, true);
    m.system = sub_record<SystemTime>("system", system, ClassId::LegacySystemTime, true);
    m.total = figure_argument("total", total);
    return measuring_time_to_python(std::move(m));
  });
}

PyObject* get_solve(PyObject* self, void*) {
  return guarded([&] { return new_instance(ClassId::LegacySolvingTime, measuring(self).solve); });
}
int set_solve(PyObject* self, PyObject* value, void*) {
  return set_attribute(value, [&](PyObject* v) {
    measuring(self).solve = sub_record<SolvingTime>("solve", v, ClassId::LegacySolvingTime, false);
  });
}
PyObject* get_system(PyObject* self, void*) {
  return guarded([&] { return new_instance(ClassId::LegacySystemTime, measuring(self).system); });
}
int set_system(PyObject* self, PyObject* value, void*) {
  return set_attribute(value, [&](PyObject* v) {
    measuring(self).system = sub_record<SystemTime>("system", v, ClassId::LegacySystemTime, false);
  });
}
PyObject* get_total(PyObject* self, void*) {
  return guarded([&] { return figure_to_python(measuring(self).total); });
}
int set_total(PyObject* self, PyObject* value, void*) {
  return set_attribute(value,
                       [&](PyObject* v) { measuring(self).total = figure_argument("total", v); });
}

}  // namespace

PyObject* measuring_time_to_python(MeasuringTime value) {
  return new_instance(kMeasuring, std::move(value));
}

PyObject* measuring_time_to_dict(const MeasuringTime& m) {
  nb::object dict = new_dict();
  set_item(dict.ptr(), "solve", figures_to_dict(m.solve));
  set_item(dict.ptr(), "system", figures_to_dict(m.system));
  set_item(dict.ptr(), "total", figure_to_python(m.total));
  return dict.release().ptr();
}

MeasuringTime measuring_time_from_dict(PyObject* dict) {
  MeasuringTime m;
  auto sub_dict = [&](const char* key) -> PyObject* {
    PyObject* v = dict_get(dict, key);
    if (v != nullptr && !PyDict_Check(v)) {
      throw_python(PyExc_ValueError, std::string("the value of the key '") + key + "' is not dict");
    }
    return v;
  };
  if (PyObject* solve = sub_dict("solve")) m.solve = figures_from_dict<SolvingTime>(solve);
  if (PyObject* system = sub_dict("system")) m.system = figures_from_dict<SystemTime>(system);
  m.total = figure_from_python(dict_get(dict, "total"));
  return m;
}

void init_solving_time() {
  static const Docs docs = make_docs(
      "SolvingTime", "(preprocess=None, solve=None, postprocess=None)",
      "A class for storing time to solve a problem.", kSolvingFields,
      "`dict`: A dict whose keys are \"preprocess\", \"solve\" and \"postprocess\".",
      "If a key is not \"preprocess\", \"solve\" or \"postprocess\", the value is ignored.");
  FigureClass<SolvingTime, ClassId::LegacySolvingTime, &read_solving_time>::init(docs,
                                                                                 kSolvingFields);
}

void init_system_time() {
  static const Docs docs = generic_docs(
      "SystemTime",
      "(post_problem_and_instance_data=None, request_queue=None, "
      "fetch_problem_and_instance_data=None, fetch_result=None, deserialize_solution=None)",
      "A class for storing time of cirrane running.", kSystemFields);
  FigureClass<SystemTime, ClassId::LegacySystemTime, &read_system_time>::init(docs, kSystemFields);
}

void init_measuring_time() {
  static const Docs docs =
      generic_docs("MeasuringTime", "(solve=None, system=None, total=None)",
                   "A class for storing time to be measured.", kMeasuringFields);
  static PyGetSetDef getset[] = {
      {"solve", get_solve, set_solve, kMeasuringFields[0].text, nullptr},
      {"system", get_system, set_system, kMeasuringFields[1].text, nullptr},
      {"total", get_total, set_total, kMeasuringFields[2].text, nullptr},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  Methods<MeasuringTime, kMeasuring, &read_measuring_time>::init(docs, &measuring_construct,
                                                                 getset);
}

}  // namespace quennic::legacy
