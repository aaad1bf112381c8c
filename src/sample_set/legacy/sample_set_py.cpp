/*
 * Gives `SampleSet` its Python class and its ways in and out: a dict, a JSON text, a pandas table,
 * the tolerance filters, a timing report and the module function `concatenate`. The dict form is
 * the middle step of both JSON directions: writing builds that dict and hands it to orjson,
 * reading takes the dict orjson returns through the same reader with `json_values` set. The parts
 * that are easier in Python (the orjson calls and the span report) are short sources compiled when
 * a method needs them. Array shapes and nesting depth are checked before orjson gets to work.
 * Methods work on the C++ set held inside `self`, and those that yield a set wrap a new one.
 */
#include "sample_set/legacy/sample_set_py.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sample_set/legacy/evaluation_py.hpp"
#include "sample_set/legacy/legacy_py.hpp"
#include "sample_set/legacy/metadata_py.hpp"
#include "sample_set/legacy/record_py.hpp"
#include "sample_set/legacy/time_records_py.hpp"
#include "util/json_reader.hpp"
#include "util/stack_guard.hpp"

namespace quennic::legacy {
namespace {

// The reference points into the Python object, so it may be used only while `self` is alive; a
// method's caller keeps it alive for the length of the call.
SampleSet& sample_set(PyObject* self) {
  return payload<SampleSet>(self);
}

// ---- small Python modules -----------------------------------------------------

// Runs `source` as a new module, with empty file and module names, and gives
// its attribute `name`.
nb::object compiled(const char* source, const char* name) {
  // Nothing is cached: each call compiles the source and runs its top-level imports again, though
  // Python finds packages already imported in `sys.modules`.
  nb::object code = nb::steal(Py_CompileString(source, "", Py_file_input));
  if (!code) throw_python_error();
  nb::object module = new_module("");
  PyObject* globals = PyModule_GetDict(module.ptr());
  // The imports in the sources and names such as `isinstance` are looked up through `__builtins__`
  // of these globals. `globals` is a borrowed reference, kept alive by `module`.
  if (PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) != 0) {
    throw_python_error();
  }
  nb::object ran = nb::steal(PyEval_EvalCode(code.ptr(), globals, globals));
  if (!ran) throw_python_error();
  // The module object is dropped on return, but a Python function holds its globals dict itself,
  // so `dump` still finds `orjson` and `default`, and the recursive functions still find
  // themselves.
  nb::object f = nb::steal(PyObject_GetAttrString(module.ptr(), name));
  if (!f) throw_python_error();
  return f;
}

// `args` are borrowed: PyTuple_SET_ITEM takes over a reference, so each argument gets a new one
// first and the caller's own references stay valid, also when the call fails.
nb::object call(const nb::object& f, std::initializer_list<PyObject*> args) {
  nb::object tuple = nb::steal(PyTuple_New(static_cast<Py_ssize_t>(args.size())));
  if (!tuple) throw_python_error();
  Py_ssize_t i = 0;
  for (PyObject* a : args) PyTuple_SET_ITEM(tuple.ptr(), i++, Py_NewRef(a));
  nb::object result = nb::steal(PyObject_Call(f.ptr(), tuple.ptr(), nullptr));
  if (!result) throw_python_error();
  return result;
}

// The result of a module function, which must be a dict.
nb::object expect_dict(nb::object obj) {
  // The callers go on with dict functions of the C API and member lookups, so another type has to
  // stop here. A JSON text such as `[1]` parses well but yields a list, and is refused at this
  // point.
  if (!PyDict_Check(obj.ptr())) class_error(obj.ptr(), "dict").raise();
  return obj;
}

// orjson calls `default` for what it cannot write by itself, which includes numpy arrays its numpy
// option does not support; these become nested lists. Other objects come back unchanged, so that
// orjson ends in an error instead of writing null, as it would if `default` returned nothing.
// `dumps` gives bytes, hence the decoding into a str.
constexpr const char* kDumpSource =
    "import orjson\n"
    "import numpy as np\n"
    "\n"
    "def default(obj):\n"
    "    if isinstance(obj, np.ndarray):\n"
    "        return obj.tolist()\n"
    "    return obj\n"
    "\n"
    "def dump(obj):\n"
    "    return orjson.dumps(obj, default=default, option=orjson.OPT_SERIALIZE_NUMPY)"
    ".decode(\"utf-8\")\n";

constexpr const char* kLoadSource =
    "import orjson\n"
    "\n"
    "def load(obj):\n"
    "    return orjson.loads(obj)\n";

// Turns the metadata into a table of spans. A dict with `start_time` becomes its length in seconds
// with its own id and its parent's: from 10:00:01.500000Z to 10:00:04.000000Z gives 2.5. Another
// dict is walked into and keeps its key, with a fresh `{}` as its result; values that are not
// dicts are dropped. Both times need a fraction and a closing Z, or strptime raises ValueError.
constexpr const char* kSpanSource =
    "import datetime as dt\n"
    "\n"
    "def timedelta(start, end):\n"
    "    start = dt.datetime.strptime(start, \"%Y-%m-%dT%H:%M:%S.%fZ\")\n"
    "    end = dt.datetime.strptime(end, \"%Y-%m-%dT%H:%M:%S.%fZ\")\n"
    "    return (end - start).total_seconds()\n"
    "\n"
    "def get_timedelta_by_span(obj, res = None):\n"
    "    if res is None:\n"
    "        res = {}\n"
    "    for k, v in obj.items():\n"
    "        if isinstance(v, dict) and \"start_time\" in v:\n"
    "            res[k] = {\n"
    "                \"time\": timedelta(v[\"start_time\"], v[\"end_time\"]),\n"
    "                \"span_id\": v[\"context\"][\"span_id\"],\n"
    "                \"parent_id\": v[\"parent_id\"],\n"
    "            }\n"
    "        elif isinstance(v, dict):\n"
    "            res[k] = get_timedelta_by_span(v, {})\n"
    "    return res\n";

// Turns the flat span table into a tree below `root_key`. Take A (id 1, 5 s) and B (id 2, parent
// 1, 3 s): A is popped and starts as `{id: 1, time: 5}`, B is found as its child, A loses both
// entries and becomes `{B: {time: 3}}`. So only spans without children keep their time. The
// recursive call passes the children as `res`, which skips the popping of the root. The caller's
// table loses its root entry.
constexpr const char* kAggregateSource =
    "def aggregate(obj, root_key, res = None):\n"
    "    if res is None:\n"
    "        root = obj.pop(root_key, None)\n"
    "        if root is None:\n"
    "            return {}\n"
    "        res = {root_key: {\"id\": root[\"span_id\"], \"time\": root[\"time\"]}}\n"
    "    for v_res in res.values():\n"
    "        time_map = {}\n"
    "        for k, v in obj.items():\n"
    "            if v.get(\"parent_id\", \"\") == v_res[\"id\"]:\n"
    "                time_map[k] = {\"id\": v[\"span_id\"], \"time\": v[\"time\"]}\n"
    "        if time_map:\n"
    "            del v_res[\"id\"]\n"
    "            del v_res[\"time\"]\n"
    "            v_res.update(aggregate(obj, root_key, time_map))\n"
    "        else:\n"
    "            del v_res[\"id\"]\n"
    "    return res\n";

// Replaces each leaf `{"time": t}` by t: `{"A": {"B": {"time": 3}}}` becomes `{"A": {"B": 3}}`.
// The dict is changed in place while it is iterated, which Python allows here because only values
// of existing keys are replaced and the size stays the same.
constexpr const char* kReformatSource =
    "def reformat(obj):\n"
    "    for k, v in obj.items():\n"
    "        if isinstance(v, dict) and \"time\" in v:\n"
    "            obj[k] = v[\"time\"]\n"
    "        elif isinstance(v, dict):\n"
    "            obj[k] = reformat(v)\n"
    "    return obj\n";

// ---- the stack orjson takes ----------------------------------------------------

// orjson reads and writes nested arrays and objects by recursion and checks
// no stack: measured, up to 160 bytes a level when reading and 256 when
// writing (of objects; arrays take less). What nests deeper than this
// thread's stack holds at twice that is refused, as the walks refuse a deep
// tree, instead of being handed over to overflow it.
constexpr std::size_t kReadLevelBytes = 320;
constexpr std::size_t kWriteLevelBytes = 512;

// The limit depends on the stack left at the moment of the call, so the same text may pass in one
// thread and be refused in one with a smaller stack. With 8 MiB of room, writing may nest 8388608
// / 512 = 16384 levels; reading, at 320 bytes a level, 26214.
void check_json_depth(std::size_t depth, std::size_t level_bytes, const char* doing) {
  if (depth <= stack_room() / level_bytes) return;
  raise(ErrorKind::RecursionError, std::string("maximum recursion depth exceeded while ") + doing +
                                       " a JSON text nested " + std::to_string(depth) +
                                       " levels deep");
}

// The nesting of the dict form as orjson writes it. The set's dict and a
// member's hold the solution map, whose lists hold a sparse entry as a
// tuple of a tuple of lists and a dense one as the nested lists of its axes;
// the evaluation nests lists of rows or dicts of lists below its map; the
// metadata dict holds its values.
std::size_t dict_form_depth(const SampleSet& s) {
  // Levels count from the set's own dict. The starting 5 is the evaluation's path: set,
  // evaluation, map, list or dict, inner list. A sparse entry reaches 7: set, record, solution,
  // list of entries, entry tuple, tuple of index lists, list. A change to the layout of the dict
  // form has to be followed here, or the depth check would let through more than it measured.
  std::size_t depth = 5;
  if (const auto* dense = std::get_if<DenseSolution>(&s.record.solution)) {
    for (const auto& [name, entries] : *dense) {
      // The entry list of a variable is level 4 and each axis adds one, so an entry of shape [2,
      // 3] reaches level 6.
      for (const ArrayFormat& a : entries) depth = std::max(depth, 4 + a.shape.size());
    }
  } else {
    depth = 7;
  }
  // The set's dict and the metadata dict are the first two levels; a value that nests 3 levels
  // therefore counts 5. Free-form values have no fixed bound, so each one is measured.
  for (const auto& [key, value] : s.metadata) depth = std::max(depth, 2 + nesting_depth(value));
  return depth;
}

// ---- reading members -------------------------------------------------------------

// The `metadata` value of the setter and of the dict form: a dict, else
// ValueError "Expected dictionary, but got NoneType".
void check_metadata_dict(PyObject* obj) {
  if (PyDict_Check(obj)) return;
  const char* name = Py_TYPE(obj)->tp_name;
  // `tp_name` may carry the module's path; only the part after the last dot is shown, so
  // `numpy.ndarray` is reported as `ndarray`.
  if (const char* dot = std::strrchr(name, '.')) name = dot + 1;
  throw_python(PyExc_ValueError, std::string("Expected dictionary, but got ") +
                                     (name && *name ? name : "unknown type"));
}

// A member of the dict form: the key must be there and hold a dict.
PyObject* member_dict(PyObject* dict, const char* key) {
  // An absent key raises ValueError, while a key holding something else, None included, raises
  // TypeError. The pointer returned is borrowed from `dict` and must not outlive it.
  PyObject* v = dict_get(dict, key);
  if (v == nullptr) {
    throw_python(PyExc_ValueError,
                 std::string("the key '") + key + "' is not included in the dict");
  }
  if (!PyDict_Check(v)) {
    throw_python(PyExc_TypeError, std::string("the value of the key '") + key + "' is not dict");
  }
  return v;
}

// Reads the dict form; `json_values` for what orjson reads back of it.
SampleSet sample_set_from_dict(PyObject* dict, bool json_values) {
  SampleSet s;
  // The members are read in this order, so with several faulty ones the error of the first is
  // raised. The set is a local value: a failure part way leaves no half-read set behind. Keys
  // other than the four are not looked at.
  s.record = record_from_dict(member_dict(dict, "record"), json_values);
  s.evaluation = evaluation_from_dict(member_dict(dict, "evaluation"), json_values);
  s.measuring_time = measuring_time_from_dict(member_dict(dict, "measuring_time"));
  // Only an absent key leaves the metadata empty. A key that is present with None, or null in a
  // JSON text, is refused with ValueError.
  if (PyObject* metadata = dict_get(dict, "metadata")) {
    check_metadata_dict(metadata);
    s.metadata = metadata_from_python(metadata);
  }
  return s;
}

// The dict form makes no reference cycles: the cyclic collector would only
// walk its growing tree again and again.
PyObject* sample_set_to_dict(const SampleSet& s) {
  GcPause pause;
  nb::object dict = new_dict();
  set_item(dict.ptr(), "record", record_to_dict(s.record));
  set_item(dict.ptr(), "evaluation", evaluation_to_dict(s.evaluation));
  set_item(dict.ptr(), "measuring_time", measuring_time_to_dict(s.measuring_time));
  set_item(dict.ptr(), "metadata", metadata_to_python(s.metadata));
  // Ownership of the new dict passes to the caller, who has to release it, as `to_json` does by
  // wrapping it in `nb::steal`.
  return dict.release().ptr();
}

// JSON keeps no shape of an array without elements beyond its first axis:
// such a dense entry would read back as another array, so it is refused.
void check_json_shapes(const Record& r) {
  const auto* dense = std::get_if<DenseSolution>(&r.solution);
  if (!dense) return;
  for (const auto& [name, entries] : *dense) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const ArrayFormat& a = entries[i];
      // A shape of [0, 3] would be written as `[]`, which reads back as shape [0]. An entry with
      // the single axis [0] loses nothing and passes, and a sparse record is not concerned, having
      // returned above.
      if (a.data.empty() && a.shape.size() > 1) {
        std::string shape;
        for (auto d : a.shape) shape += (shape.empty() ? "" : ", ") + std::to_string(d);
        throw_python(PyExc_ValueError, "the entry " + std::to_string(i) + " of the variable `" +
                                           name + "` has no elements and the shape [" + shape +
                                           "], which JSON cannot keep: it cannot be written");
      }
    }
  }
}

// ---- the class -------------------------------------------------------------------

// The metadata: a dict, read as JSON values. The constructor refuses
// another object with a TypeError naming the argument and passes the
// reading's errors as they are; the attribute refuses it with a ValueError.
PyObject* get_metadata(const SampleSet& s) {
  // The metadata is held as C++ values and converted on each read, so changing the returned dict
  // does not change the set; assigning the attribute does.
  return metadata_to_python(s.metadata);
}
void read_metadata(SampleSet& s, PyObject* obj) {
  if (!PyDict_Check(obj)) convert_arg("metadata", [&] { class_error(obj, "dict").raise(); });
  s.metadata = metadata_from_python(obj);
}
void set_metadata(SampleSet& s, PyObject* obj) {
  check_metadata_dict(obj);
  // The new value is read in full before it is assigned: if the reading raises, the set keeps its
  // old metadata.
  s.metadata = metadata_from_python(obj);
}

// "SampleSet(record=..., evaluation=..., measuring_time=..., metadata={...})"
// with the evaluation's short or full text.
std::string text(const SampleSet& s, bool full) {
  // The metadata is shown through Python's own `str` of the dict, so its values appear in Python
  // notation (`None`, `True`) and not in JSON's.
  nb::object metadata = nb::steal(metadata_to_python(s.metadata));
  nb::object shown = nb::steal(PyObject_Str(metadata.ptr()));
  if (!shown) throw_python_error();
  return "SampleSet(record=" + text_form(s.record) +
         ", evaluation=" + (full ? full_text(s.evaluation) : short_text(s.evaluation)) +
         ", measuring_time=" + text_form(s.measuring_time) +
         ", metadata=" + to_string(shown.ptr()) + ")";
}

// `DictForm` takes a reader with one argument; this one fixes `json_values` to false, since the
// dict comes from Python code and not from orjson.
SampleSet from_dict_form(PyObject* dict) {
  return sample_set_from_dict(dict, false);
}
using Form = DictForm<SampleSet, &sample_set_to_dict, &from_dict_form>;

PyObject* to_json(PyObject* self, PyObject*) {
  return guarded([&] {
    const SampleSet& s = sample_set(self);
    // Both checks read only the C++ set, so a set that cannot be written is refused before a dict
    // is built or a module compiled.
    check_json_shapes(s.record);
    check_json_depth(dict_form_depth(s), kWriteLevelBytes, "writing");
    nb::object dump = compiled(kDumpSource, "dump");
    // The dict form lives only while it is written: freed by its reference
    // counts, it never costs a walk of the collector.
    GcPause pause;
    // Declared after `pause`, so it is destroyed first and the whole tree is freed while the
    // collector is still paused. `sample_set_to_dict` takes a pause of its own inside this one, so
    // pauses have to nest.
    nb::object dict = nb::steal(sample_set_to_dict(s));
    // Done on the finished dict because `sample_set_to_dict`, which also serves `to_dict`, has no
    // such step of its own.
    mark_json_kind(dict_get(dict.ptr(), "record"), s.record);
    return call(dump, {dict.ptr()}).release().ptr();
  });
}

PyObject* from_json(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject* json = single_argument(args, kwargs, "json", "from_json");
    if (!PyUnicode_Check(json)) {
      convert_arg("json", [&] { class_error(json, "str").raise(); });
    }
    // A str without a UTF-8 form (a lone surrogate) is left to orjson to
    // refuse, before it reads anything.
    Py_ssize_t size = 0;
    // The bytes belong to the str object, which caches them, so they need no freeing and stay
    // valid as long as `json` does. On failure the result is null with a Python error set; that
    // error has to be cleared before other Python calls are made.
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(json, &size)) {
      check_json_depth(json_nesting_depth(std::string_view(utf8, static_cast<std::size_t>(size))),
                       kReadLevelBytes, "reading");
    } else {
      clear_refusal(Refusal::Encoding);
    }
    nb::object load = compiled(kLoadSource, "load");
    // orjson makes lists and dicts without cycles: the collector has nothing
    // to find in them.
    GcPause pause;
    // `true` is passed below because what orjson gives back holds plain lists where the dict form
    // may hold arrays and tuples. Like the dict in `to_json`, this one is destroyed before `pause`
    // ends.
    nb::object dict = expect_dict(call(load, {json}));
    return record_to_python(sample_set_from_dict(dict.ptr(), true));
  });
}

PyObject* to_pandas(PyObject* self, PyObject*) {
  return guarded([&] {
    PyObject* pandas = import_package(PyPackage::Pandas);
    const SampleSet& s = sample_set(self);
    nb::object tables = nb::steal(PyList_New(2));
    if (!tables) throw_python_error();
    // PyList_SET_ITEM takes over the new references, so the tables are not released separately. If
    // building a table throws, the list is freed with an empty slot, which Python's list handles.
    PyList_SET_ITEM(tables.ptr(), 0, record_to_pandas(s.record));
    PyList_SET_ITEM(tables.ptr(), 1, evaluation_to_pandas(s.evaluation));
    nb::object concat = nb::steal(PyObject_GetAttrString(pandas, "concat"));
    if (!concat) throw_python_error();
    nb::object positional = nb::steal(PyTuple_Pack(1, tables.ptr()));
    if (!positional) throw_python_error();
    // `axis=1` puts the evaluation's columns to the right of the record's. pandas matches the rows
    // by index label, so both tables have to label the samples alike.
    nb::object keywords = nb::steal(Py_BuildValue("{s:i}", "axis", 1));
    if (!keywords) throw_python_error();
    PyObject* result = PyObject_Call(concat.ptr(), positional.ptr(), keywords.ptr());
    if (result == nullptr) throw_python_error();
    return result;
  });
}

PyObject* to_dense(PyObject* self, PyObject*) {
  // The conversion returns a set by value, so `self` keeps its own format.
  return guarded([&] { return record_to_python(sample_set(self).to_dense()); });
}
PyObject* is_dense(PyObject* self, PyObject*) {
  return PyBool_FromLong(sample_set(self).record.is_dense());
}
// Derived from the same test as `is_dense`, so exactly one of the two methods answers `True` for a
// set.
PyObject* is_sparse(PyObject* self, PyObject*) {
  return PyBool_FromLong(!sample_set(self).record.is_dense());
}

// A filter's tolerances, each through float(), and its result.
PyObject* filter(PyObject* self, PyObject* args, PyObject* kwargs, const char* format,
                 SampleSet (SampleSet::*apply)(double, double) const) {
  // In `format`, the bar makes both arguments optional and the text after the colon is the
  // method's name for error messages. An argument left out stays null and takes the default,
  // whereas an explicit None is an object and goes to `to_f64`. `rtol` is converted first, so its
  // error wins when both are bad. `apply` is the only thing in which the three filters differ.
  return guarded([&] {
    static const char* kwlist[] = {"rtol", "atol", nullptr};
    PyObject *rtol = nullptr, *atol = nullptr;
    parse_args(args, kwargs, format, kwlist, &rtol, &atol);
    double r = rtol ? convert_arg("rtol", [&] { return to_f64(rtol); }) : 1e-5;
    double a = atol ? convert_arg("atol", [&] { return to_f64(atol); }) : 1e-8;
    return record_to_python((sample_set(self).*apply)(r, a));
  });
}
PyObject* feasible(PyObject* self, PyObject* args, PyObject* kwargs) {
  return filter(self, args, kwargs, "|OO:feasible", &SampleSet::feasible);
}
PyObject* infeasible(PyObject* self, PyObject* args, PyObject* kwargs) {
  return filter(self, args, kwargs, "|OO:infeasible", &SampleSet::infeasible);
}
PyObject* lowest(PyObject* self, PyObject* args, PyObject* kwargs) {
  return filter(self, args, kwargs, "|OO:lowest", &SampleSet::lowest);
}

// Gives one entry for each root span in the metadata. With `solve` (no parent, 2.5 s) and `queue`
// (child of `solve`, 1 s) the result is `{"solve": {"queue": 1.0}}`; without `queue` it is
// `{"solve": 2.5}`. Metadata without a root span gives an empty dict, and no source is compiled.
PyObject* backend_calculation_time(PyObject* self, PyObject*) {
  return guarded([&] {
    const Metadata& metadata = sample_set(self).metadata;
    nb::object report = new_dict();
    for (const auto& [key, value] : metadata) {
      const auto* span = std::get_if<JsonValue::Object>(&value.value);
      if (!span) continue;
      auto parent = span->find("parent_id");
      // A root span has `parent_id` present and null. An object without the key is ordinary
      // metadata, and one with a value is the child of some span; both are passed over here,
      // though children are still found through the table below.
      if (parent == span->end() || !std::holds_alternative<std::nullptr_t>(parent->second.value)) {
        continue;
      }
      nb::object spans = compiled(kSpanSource, "get_timedelta_by_span");
      nb::object meta = nb::steal(metadata_to_python(metadata));
      // The table is built anew for each root because `aggregate` pops the root from it.
      nb::object table = expect_dict(call(spans, {meta.ptr()}));
      nb::object aggregate = compiled(kAggregateSource, "aggregate");
      nb::object root = nb::steal(to_str(key));
      nb::object tree = expect_dict(call(aggregate, {table.ptr(), root.ptr()}));
      nb::object reformat = compiled(kReformatSource, "reformat");
      nb::object part = expect_dict(call(reformat, {tree.ptr()}));
      // `part` has the root's name as its single key, with the times of its children nested below,
      // so the parts of differently named roots stand side by side in the report.
      if (PyDict_Update(report.ptr(), part.ptr()) != 0) throw_python_error();
    }
    return report.release().ptr();
  });
}

#define QUENNIC_TOLERANCE_ARGS                                                               \
  "Args\n-----\n- `rtol` (`float`): The relative tolerance parameter. Defaults to `1e-5`.\n" \
  "- `atol` (`float`): The absolute tolerance parameter. Defaults to `1e-8`.\n\n"
// With the default tolerances a violation sum of 1e-8 meets this condition, as the bound is
// slightly above 1e-8, while 2e-8 does not: its bound is about 1.00002e-8. The term with `rtol`
// grows with the violation itself, so for small `rtol` it is `atol` that decides.
#define QUENNIC_FEASIBLE_NOTE                                                        \
  "Note\n-----\nThe feasible solutions are determined by the following condition:\n" \
  "$$ |0 - v| \\\\leq \\\\mathrm{atol} + \\\\mathrm{rtol} \\\\cdot |v| $$\n"

// Python keeps pointers into this table, so it needs static storage, and the entry of nulls marks
// its end. The first line of each docstring up to `--` and the blank line is read by Python as the
// signature and has to match the arguments the function parses. `from_json` is static and gets no
// `self`, which is why its first parameter is unnamed.
PyMethodDef kMethods[] = {
    Form::to_dict_def(
        "to_dict($self)\n--\n\nConvert into a dict.\n\nReturns\n--------\n`dict`: A dict "
        "whose keys are name of the `SampleSet`'s fields.\n"),
    Form::from_dict_def(
        "from_dict(dict)\n--\n\nCreate a `SampleSet` object from the given dict.\n\nIf a key "
        "is not the name of the `SampleSet` fields, the value value is ignored.\n\nArgs\n-----\n"
        "`dict` (`dict`): A dict.\n\nReturns\n--------\nA `SampleSet` object.\n"),
    {"to_json", to_json, METH_NOARGS,
     "to_json($self)\n--\n\nSerialize the `SampleSet` object into a JSON string.\n\nReturns\n"
     "--------\n`str`: A JSON string.\n\nNote\n-----\nA numpy array is converted into a list.\n"},
    {"from_json", keywords_function(&from_json), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "from_json(json)\n--\n\nCreate a `SampleSet` object from the JSON string.\n\nArgs\n-----\n"
     "`json` (`str`): A JSON string.\n\nReturns\n--------\n`SampleSet`: A `SampleSet` object.\n"},
    {"to_pandas", to_pandas, METH_NOARGS,
     "to_pandas($self)\n--\n\nConvert into a pandas DataFrame.\n\nReturns\n--------\n"
     "`pandas.DataFrame`: A pandas DataFrame.\n"},
    {"to_dense", to_dense, METH_NOARGS,
     "to_dense($self)\n--\n\nReturn a `SampleSet` whose record is converted into a dense "
     "solution format.\n\nIf the record is already a dense solution format, return itself.\n\n"
     "Returns\n--------\n`SampleSet`: A `SampleSet` object.\n"},
    {"feasible", keywords_function(&feasible), METH_VARARGS | METH_KEYWORDS,
     "feasible($self, rtol=1e-5, atol=1e-8)\n--\n\nReturn a `SampleSet` with only feasible "
     "solutions.\n\nIf there is no feasible solution, the record and evaluation are "
     "empty.\n\n" QUENNIC_TOLERANCE_ARGS
     "Returns\n--------\n`SampleSet`: A `SampleSet` object with only feasible solutions or "
     "empty.\n\n" QUENNIC_FEASIBLE_NOTE},
    {"infeasible", keywords_function(&infeasible), METH_VARARGS | METH_KEYWORDS,
     "infeasible($self, rtol=1e-5, atol=1e-8)\n--\n\nReturn a `SampleSet` with only infeasible "
     "solutions.\n\nIf there is no infeasible solution, the record and evaluation are "
     "empty.\n\n" QUENNIC_TOLERANCE_ARGS
     "Returns\n--------\n`SampleSet`: A `SampleSet` object with only infeasible solutions or "
     "empty.\n\n"
     "Note\n-----\nThe feasible solutions are determined by the following condition:\n"
     "$$ |0 - v| > \\\\mathrm{atol} + \\\\mathrm{rtol} \\\\cdot |v| $$\n"},
    {"lowest", keywords_function(&lowest), METH_VARARGS | METH_KEYWORDS,
     "lowest($self, rtol=1e-5, atol=1e-8)\n--\n\nReturn a `SampleSet` with feasible solutions "
     "which has the lowest objective.\n\nIf there is no feasible solution, the record and "
     "evaluation are empty.\n\n" QUENNIC_TOLERANCE_ARGS
     "Returns\n--------\n`SampleSet`: A `SampleSet` object with feasible solutions or "
     "empty.\n\n" QUENNIC_FEASIBLE_NOTE},
    {"is_dense", is_dense, METH_NOARGS,
     "is_dense($self)\n--\n\nReturn true if the solution is dense.\n\nReturns\n--------\n"
     "`bool`: `True` if the solution is dense.\n"},
    {"is_sparse", is_sparse, METH_NOARGS,
     "is_sparse($self)\n--\n\nReturn true if the solution is sparse.\n\nReturns\n--------\n"
     "`bool`: `True` if the solution is sparse.\n"},
    {"get_backend_calculation_time", backend_calculation_time, METH_NOARGS,
     "get_backend_calculation_time($self)\n--\n\nReturn report of the calculation time of the "
     "Cirrane backends.\n\nReturns\n--------\n`dict`: A dictionary of the calculation time of "
     "the Cirrane backends.\n"},
    {nullptr, nullptr, 0, nullptr},
};

#undef QUENNIC_TOLERANCE_ARGS
#undef QUENNIC_FEASIBLE_NOTE

// The first line serves as the constructor's signature for `help` and `inspect`, so it has to be
// kept in step with the names, order and optional members in `SampleSetSpec::fields`.
constexpr const char* kDoc =
    "SampleSet(record, evaluation, measuring_time, metadata=None)\n--\n\n"
    "A class for representing a set of samples.\n\n"
    "The samples are kept in columns: sample i is entry i of the record's `num_occurrences`, of "
    "every variable's solution list and of every per-sample array of the evaluation.\n\n"
    "Attributes\n"
    "-----------\n"
    "- `record` (`Record`): The solution and the number of occurrences of each sample.\n"
    "- `evaluation` (`Evaluation`): The energy, objective, constraint violations and penalties "
    "of each sample.\n"
    "- `measuring_time` (`MeasuringTime`): The time spent on the run.\n"
    "- `metadata` (`dict`): Free-form metadata, a JSON object.\n";

// The alias `Record` hides the struct of the same name inside this spec, which is why the first
// field has to write `legacy::Record`.
struct SampleSetSpec {
  using Record = SampleSet;
  static constexpr const char* doc = kDoc;
  static constexpr RecordField<SampleSet> fields[] = {
      field_of<&SampleSet::record, RecordOf<legacy::Record>>("record").required().settable(),
      field_of<&SampleSet::evaluation, RecordOf<Evaluation>>("evaluation").required().settable(),
      field_of<&SampleSet::measuring_time, RecordOf<MeasuringTime>>("measuring_time")
          .required()
          .settable(),
      RecordField<SampleSet>{.name = "metadata", .get = &get_metadata, .read = &read_metadata}
          .optional()
          .unless_none()
          .read_verbatim()
          .settable(&set_metadata),
  };
  // `str` shows the evaluation in its short text and `repr` in full; the other members look the
  // same in both.
  static std::string str(const SampleSet& s) { return text(s, false); }
  static std::string repr(const SampleSet& s) { return text(s, true); }
  static constexpr PyMethodDef* methods = kMethods;
  static void slots(Slots& slots) { record_slots<SampleSet>(slots); }
};

// ---- concatenate -------------------------------------------------------------------

PyObject* concatenate_function(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject* arg = single_argument(args, kwargs, "sample_sets", "concatenate");
    // Reading the list runs inside `convert_arg`, so an item that is not a `SampleSet` is reported
    // against `sample_sets`. The joining runs outside it, so errors such as the ValueError for an
    // empty list come through without that context.
    std::vector<SampleSet> sets = convert_arg("sample_sets", [&] {
      nb::object seq = to_sequence(arg);
      std::vector<SampleSet> out;
      for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(seq.ptr()); ++i) {
        PyObject* item = PyTuple_GET_ITEM(seq.ptr(), i);
        out.push_back(record_from_python<SampleSet>(item));
      }
      return out;
    });
    // Moving the vector spares a second copy of the sets. Samples keep the order of the list: sets
    // of 2 and 3 samples give 5, the first set's at positions 0 and 1.
    return record_to_python(concatenate(std::move(sets)));
  });
}

}  // namespace

// Stands outside the unnamed namespace so that it can be added to a module from another source
// file. Python refers to the definition itself, so it must live as long as the function does.
PyMethodDef concatenate_def = {
    "concatenate",
    keywords_function(&concatenate_function),
    METH_VARARGS | METH_KEYWORDS,
    "concatenate(sample_sets)\n--\n\n"
    "Concatenate some `SampleSet` objects into a single `SampleSet` object.\n\n"
    "Args\n-----\n`sample_sets` (`list[SampleSet]`): A list of `SampleSet` objects.\n\n"
    "Returns\n--------\n`SampleSet`: A `SampleSet` object which is concatenated from the given "
    "`SampleSet` objects.\n\n"
    "Note\n-----\nThis function will be deprecated in v1.1.0.\n",
};

// The docstring, fields, texts, methods and slots come from `SampleSetSpec`; a change to the
// Python class is made there and not here.
void init_sample_set() {
  RecordClass<SampleSetSpec>::init();
}

}  // namespace quennic::legacy
