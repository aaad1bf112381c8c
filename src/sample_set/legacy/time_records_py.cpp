/*
 * Exposes the three legacy timing records as Python classes with constructors, attributes,
 * docstrings, and dict and JSON forms. Each Spec names its record, its docstrings and its field
 * table; TimeRecordSpec adds what they share, and RecordClass turns the result into a class in the
 * init functions. The two flat records convert to and from dicts by walking kFields, while
 * MeasuringTime nests their dicts under "solve" and "system". Docstrings are built once, on first
 * use, and kept in static storage because Python is handed raw pointers into them.
 */
#include "sample_set/legacy/time_records_py.hpp"

#include <array>
#include <string>

#include "sample_set/legacy/legacy_py.hpp"

namespace quennic::legacy {
namespace {

// ---- dict forms ------------------------------------------------------------------

// The figures of a record read from a dict by name (missing or None is
// absent; float()'s errors pass unchanged).
template <class R>
R figures_from_dict(PyObject* dict) {
  // Starts with every figure absent. Only the names in kFields are looked up, so other keys in the
  // dict are ignored rather than refused.
  R r;
  for (const auto& field : R::kFields) {
    r.*field.member = OptFloatConv::from_python(dict_get(dict, field.name));
  }
  return r;
}

// Writes every field, absent ones as None, so the dict has the full set of keys whatever the
// record holds.
template <class R>
PyObject* figures_to_dict(const R& r) {
  nb::object dict = new_dict();
  for (const auto& field : R::kFields) {
    set_item(dict.ptr(), field.name, OptFloatConv::to_python(r.*field.member));
  }
  // Gives the reference to the caller. Until this point the nb::object owns the dict and frees it
  // if an exception leaves the loop.
  return dict.release().ptr();
}

// ---- docstrings ----------------------------------------------------------------

// The texts of a class's docstrings.
struct Docs {
  // These are std::string members because the texts are pieced together at run time; the method
  // tables and doc() point into them, so a Docs object must outlive the class made from it.
  std::string cls;
  std::string to_dict;
  std::string from_dict;
  std::string to_json;
  std::string from_json;
};

// One line of the Attributes section. A null `type` has two effects in make_docs: the type reads
// "`float`, optional" and " Defaults to None." is added after the text.
struct FieldDoc {
  const char* name;
  const char* type;  // nullptr for a figure
  const char* text;
};

// Builds the five docstrings of one class. The class name is woven into the shared wording; only
// the return text and the note of the dict methods are passed in, since they differ between the
// classes.
Docs make_docs(std::string_view name, std::string_view signature, std::string_view summary,
               std::span<const FieldDoc> fields, std::string_view dict_returns,
               std::string_view dict_note) {
  std::string n(name);
  Docs d;
  // The name, the signature and the "--" line must come first and in this form: CPython cuts them
  // off the docstring and offers them as __text_signature__.
  d.cls = n + std::string(signature) + "\n--\n\n" + std::string(summary) +
          "\n\nAttributes\n-----------\n";
  for (const FieldDoc& f : fields) {
    // For the first solving field this gives "- `preprocess` (`float`, optional): Time to
    // preprocess the problem. Defaults to None."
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

// Supplies dict wording that names the class instead of listing its keys, which suits records with
// many fields or nested ones.
Docs generic_docs(std::string_view name, std::string_view signature, std::string_view summary,
                  std::span<const FieldDoc> fields) {
  std::string n(name);
  return make_docs(
      name, signature, summary, fields,
      "`dict`: A dict whose keys are name of the " + n + "'s fields.",
      "If a key is not the name of the `" + n + "` fields, the value value is ignored.");
}

// The field table of SolvingTimeSpec picks entries by position and takes the Python name from
// them, so the order must stay the same as there. A swap would give a member the name and text of
// another.
constexpr FieldDoc kSolvingFields[] = {
    {"preprocess", nullptr, "Time to preprocess the problem."},
    {"solve", nullptr, "Time to solve the problem."},
    {"postprocess", nullptr, "Time to postprocess the problem."},
};

// Bound by position to the field table of SystemTimeSpec, as above. The names must also match
// SystemTime::kFields, or the attributes and the dict keys would differ.
constexpr FieldDoc kSystemFields[] = {
    {"post_problem_and_instance_data", nullptr,
     "Time to upload problem and instance_data to blob."},
    {"request_queue", nullptr, "Time to send request to queue."},
    {"fetch_problem_and_instance_data", nullptr,
     "Time to fetch problme and instance_data from blob."},
    {"fetch_result", nullptr, "Time to fetch result."},
    {"deserialize_solution", nullptr, "Time to deserialize json object."},
};

// The first two entries carry a type, so their lines name the record class and say nothing of a
// default. Their names are written out again in MeasuringTimeSpec, which takes only the text from
// here.
constexpr FieldDoc kMeasuringFields[] = {
    {"solve", "SolvingTime", "Time to solve the problem."},
    {"system", "SystemTime", "Time to measure system time."},
    {"total", nullptr, "Total time to solve the problem."},
};

// ---- the classes -----------------------------------------------------------------

// A figure: None or a float, read by float() unless None.
template <auto Member, class R = typename MemberOf<decltype(Member)>::Record>
constexpr RecordField<R> figure(const FieldDoc& d) {
  // Name and description come from the same FieldDoc that feeds the class docstring, so the
  // attribute and its documentation cannot drift apart.
  return field_of<Member, OptFloatConv>(d.name).optional().settable().described(d.text);
}

// What the three classes share: text forms, the dict and JSON methods, the
// comparison. `Spec::docs()` gives the docstrings.
template <class Spec, class R, PyObject* (*ToDict)(const R&), R (*FromDict)(PyObject*),
          R (*ReadJson)(JsonReader&)>
struct TimeRecordSpec {
  using Record = R;
  using Forms = RecordForms<R, ToDict, FromDict, ReadJson>;

  // `Spec` is the derived class itself, which lets this base reach its docs() without virtual
  // calls. The pointer stays valid because docs() returns a reference to a function-local static.
  static const char* doc() { return Spec::docs().cls.c_str(); }
  static std::string str(const R& r) { return text_form(r); }
  static std::string repr(const R& r) { return text_form(r); }
  static PyMethodDef* methods() {
    // Static because CPython keeps pointers to the entries for as long as the class lives. The
    // table is filled on the first call, after docs() has built the strings it points into, and
    // the null entry marks its end.
    static PyMethodDef defs[] = {
        Forms::to_dict_def(Spec::docs().to_dict.c_str()),
        Forms::from_dict_def(Spec::docs().from_dict.c_str()),
        Forms::to_json_def(Spec::docs().to_json.c_str()),
        Forms::from_json_def(Spec::docs().from_json.c_str()),
        {nullptr, nullptr, 0, nullptr},
    };
    return defs;
  }
  static void slots(Slots& slots) { record_slots<R>(slots); }
};

// The base receives the converters as template arguments, so the dict and JSON methods of this
// class are bound at compile time to the templates above and to read_solving_time.
struct SolvingTimeSpec : TimeRecordSpec<SolvingTimeSpec, SolvingTime, &figures_to_dict<SolvingTime>,
                                        &figures_from_dict<SolvingTime>, &read_solving_time> {
  static const Docs& docs() {
    static const Docs d = make_docs(
        "SolvingTime", "(preprocess=None, solve=None, postprocess=None)",
        "A class for storing time to solve a problem.", kSolvingFields,
        "`dict`: A dict whose keys are \"preprocess\", \"solve\" and \"postprocess\".",
        "If a key is not \"preprocess\", \"solve\" or \"postprocess\", the value is ignored.");
    return d;
  }
  static constexpr RecordField<SolvingTime> fields[] = {
      figure<&SolvingTime::preprocess>(kSolvingFields[0]),
      figure<&SolvingTime::solve>(kSolvingFields[1]),
      figure<&SolvingTime::postprocess>(kSolvingFields[2]),
  };
};

// Follows the same pattern as the solving record, with five figures and the generic dict wording.
struct SystemTimeSpec : TimeRecordSpec<SystemTimeSpec, SystemTime, &figures_to_dict<SystemTime>,
                                       &figures_from_dict<SystemTime>, &read_system_time> {
  static const Docs& docs() {
    static const Docs d = generic_docs(
        "SystemTime",
        "(post_problem_and_instance_data=None, request_queue=None, "
        "fetch_problem_and_instance_data=None, fetch_result=None, deserialize_solution=None)",
        "A class for storing time of cirrane running.", kSystemFields);
    return d;
  }
  static constexpr RecordField<SystemTime> fields[] = {
      figure<&SystemTime::post_problem_and_instance_data>(kSystemFields[0]),
      figure<&SystemTime::request_queue>(kSystemFields[1]),
      figure<&SystemTime::fetch_problem_and_instance_data>(kSystemFields[2]),
      figure<&SystemTime::fetch_result>(kSystemFields[3]),
      figure<&SystemTime::deserialize_solution>(kSystemFields[4]),
  };
};

// Uses its own dict functions instead of the figure templates, since "solve" and "system" hold
// records. Those functions are declared in the header, so they can be named here ahead of their
// definitions below.
struct MeasuringTimeSpec : TimeRecordSpec<MeasuringTimeSpec, MeasuringTime, &measuring_time_to_dict,
                                          &measuring_time_from_dict, &read_measuring_time> {
  static const Docs& docs() {
    static const Docs d =
        generic_docs("MeasuringTime", "(solve=None, system=None, total=None)",
                     "A class for storing time to be measured.", kMeasuringFields);
    return d;
  }
  // None gives the empty record to the constructor; the attributes take
  // records only.
  static constexpr RecordField<MeasuringTime> fields[] = {
      field_of<&MeasuringTime::solve, RecordOf<SolvingTime>>("solve")
          .optional()
          .unless_none()
          .settable()
          .described(kMeasuringFields[0].text),
      field_of<&MeasuringTime::system, RecordOf<SystemTime>>("system")
          .optional()
          .unless_none()
          .settable()
          .described(kMeasuringFields[1].text),
      figure<&MeasuringTime::total>(kMeasuringFields[2]),
  };
};

}  // namespace

// The sub-records become nested dicts, written even when all their figures are absent. A default
// record therefore gives two dicts full of None and a "total" of None.
PyObject* measuring_time_to_dict(const MeasuringTime& m) {
  nb::object dict = new_dict();
  set_item(dict.ptr(), "solve", figures_to_dict(m.solve));
  set_item(dict.ptr(), "system", figures_to_dict(m.system));
  set_item(dict.ptr(), "total", OptFloatConv::to_python(m.total));
  return dict.release().ptr();
}

MeasuringTime measuring_time_from_dict(PyObject* dict) {
  MeasuringTime m;
  // Looks up a nested dict and returns nullptr for a missing key. The type is checked here because
  // figures_from_dict looks up keys at once and needs a real dict.
  auto sub_dict = [&](const char* key) -> PyObject* {
    PyObject* v = dict_get(dict, key);
    if (v != nullptr && !PyDict_Check(v)) {
      throw_python(PyExc_ValueError, std::string("the value of the key '") + key + "' is not dict");
    }
    return v;
  };
  // A missing key leaves the sub-record with all its figures absent. "solve" is read completely
  // before "system" is looked at, so when both are wrong the error is about "solve".
  if (PyObject* solve = sub_dict("solve")) m.solve = figures_from_dict<SolvingTime>(solve);
  if (PyObject* system = sub_dict("system")) m.system = figures_from_dict<SystemTime>(system);
  m.total = OptFloatConv::from_python(dict_get(dict, "total"));
  return m;
}

void init_solving_time() {
  RecordClass<SolvingTimeSpec>::init();
}

void init_system_time() {
  RecordClass<SystemTimeSpec>::init();
}

void init_measuring_time() {
  RecordClass<MeasuringTimeSpec>::init();
}

}  // namespace quennic::legacy
