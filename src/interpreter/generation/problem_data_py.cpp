/*
 * Gives the Python class Problem its schema and random-data methods. Both generators turn their
 * keyword arguments into one GenerationOptions, build the schema from the problem held by `self`,
 * and let generate_random_data draw the values, which come back as a dict keyed by placeholder
 * name. generate_random_instance then hands that dict to the Python class Interpreter and returns
 * what its `eval_problem` gives. Helpers report failure by throwing, and the entry points run
 * their bodies inside `guarded`, since an exception must not unwind into the C code that calls
 * them. add_problem_data_methods has to run before Python code can reach any of this.
 */
#include "interpreter/generation/problem_data_py.hpp"

#include <map>
#include <optional>
#include <string>

#include "interpreter/generation/range_py.hpp"
#include "interpreter/instance_data_py.hpp"
#include "interpreter/schema/model.hpp"
#include "interpreter/schema/model_py.hpp"

namespace quennic {

namespace {

// CPython splits the text at the line `--`: the call in front of it becomes `__text_signature__`,
// and the rest becomes `__doc__`. The closing parenthesis, the `--` and the blank line must stay
// exactly in this form for the split to work.
constexpr const char* kSchemaDoc =
    "get_problem_schema($self)\n--\n\n"
    "Returns the schema of the problem.\n\n"
    "Returns\n"
    "--------\n"
    "- `schema`: The dictionary containing the schema of the problem.\n";

// The shared passages are macros because adjacent string literals join only when they are
// literals; a `const char*` constant could not be spliced into the docs below.
#define QUENNIC_RANGE_PARAMETERS_DOC                                                           \
  "Range Parameters and Range Syntax\n"                                                        \
  "---------------------------------\n"                                                        \
  "The range parameters of a placeholder form a dict with the optional keys `\"size\"`, the\n" \
  "range of the lengths of the dimensions that the placeholder's shape leaves open, and\n"     \
  "`\"value\"`, the range of the values of its elements (or of the scalar). Omitted keys\n"    \
  "take the built-in defaults `range(1, 6)` for sizes and `qn.range.value.closed(-1.0, "       \
  "1.0)`\n"                                                                                    \
  "for values. A range is written as:\n\n"                                                     \
  "- a number: exactly that size or value;\n"                                                  \
  "- a Python `range(lb, ub)`: from `lb` up to but excluding `ub`;\n"                          \
  "- a tuple `(lb, ub)`: from `lb` up to but excluding `ub`, `None` meaning unbounded;\n"      \
  "- the functions of `qn.range` (`closed`, `open`, `closed_open`, `open_closed`,\n"           \
  "  `at_least`, `greater_than`, `at_most`, `less_than`), which give a size range for\n"       \
  "  non-negative integers and a value range otherwise, and the functions of the same\n"       \
  "  names in `qn.range.value` and `qn.range.size`, which always give a value range and a\n"   \
  "  size range;\n"                                                                            \
  "- a dict `{\"start\": bound, \"end\": bound}` with each bound `{\"Included\": x}`,\n"       \
  "  `{\"Excluded\": x}` or `\"Unbounded\"`.\n\n"                                              \
  "Values of an `INTEGER` placeholder are drawn from the value range and truncated toward\n"   \
  "zero; negative values become 0.\n\n"

// The arguments both generators take.
#define QUENNIC_RANDOM_ARGS_DOC                                                           \
  "- `options` (`dict[str, dict]`, optional): The range parameters of each placeholder, " \
  "keyed by\n"                                                                            \
  "  its name. A placeholder without an entry takes `default`.\n"                         \
  "- `default` (`dict`, optional): The range parameters of the placeholders without an "  \
  "entry\n"                                                                               \
  "  in `options`. Defaults to `{\"size\": range(1, 6), \"value\": "                      \
  "qn.range.value.closed(-1.0, 1.0)}`.\n"                                                 \
  "- `seed` (`int`, optional): The seed of the random generator. Without a seed the\n"    \
  "  generator is seeded from the operating system.\n"

// The bounds of N fix the lengths seen in both docs: N comes from [10, 20) and is truncated to a
// whole number, and c and x take their shape from it. With N = 11, c has 11 elements and the
// instance 11 decision variables.
#define QUENNIC_EXAMPLE_MODEL                                       \
  ">>> import quennic as qn\n"                                      \
  ">>> N = qn.Placeholder(\"N\", dtype=qn.DataType.INTEGER)\n"      \
  ">>> c = qn.Placeholder(\"c\", shape=(N,))\n"                     \
  ">>> i = qn.Element(\"i\", belong_to=N)\n"                        \
  ">>> x = qn.BinaryVar(\"x\", shape=(N,))\n"                       \
  ">>> problem = qn.Problem(\"problem\")\n"                         \
  ">>> problem += qn.sum(i, c[i] * x[i])\n"                         \
  ">>> options = {\n"                                               \
  "...     \"N\": {\"value\": range(10, 20)},\n"                    \
  "...     \"c\": {\"value\": qn.range.value.closed(-1.0, 1.0)},\n" \
  "... }\n"

constexpr const char* kDatasetDoc =
    "generate_random_dataset(seed, default, options)\n--\n\n"
    "Generates a dictionary of random `InstanceDataValue` for a given problem.\n\n"
    "To generate an `ommx.v1.Instance` directly, use `Problem.generate_random_instance`.\n\n"
    "Args\n"
    "-----\n" QUENNIC_RANDOM_ARGS_DOC
    "\n"
    "Returns\n"
    "--------\n"
    "- `dict[str, InstanceDataValue]`: The random instance data, keyed by placeholder name.\n"
    "  To be fed to `Interpreter.eval_problem`.\n\n" QUENNIC_RANGE_PARAMETERS_DOC
    "Examples\n"
    "--------\n"
    "```python\n" QUENNIC_EXAMPLE_MODEL
    ">>> inputs = problem.generate_random_dataset(options=options, seed=123)\n"
    ">>> inputs[\"N\"]\n"
    "11.0\n"
    ">>> inputs[\"c\"]\n"
    "array([ 0.93914459, -0.06511935, -0.7460324 , -0.32443706,  0.99981451,\n"
    "       -0.24407535,  0.31329469,  0.52206453, -0.1291936 ,  0.30443087,\n"
    "        0.53125838])\n"
    "```\n";

constexpr const char* kInstanceDoc =
    "generate_random_instance(seed, default, options, hints)\n--\n\n"
    "Generates random `ommx.v1.Instance` for a given problem.\n\n"
    "The instance data are drawn as by `Problem.generate_random_dataset`, which returns them\n"
    "instead.\n\n"
    "Args\n"
    "-----\n" QUENNIC_RANDOM_ARGS_DOC
    "- `hints` (`list[str]`, optional): The constraint hints to be detected, as for\n"
    "  `Interpreter.eval_problem`. Omitted or `None` means the default hints; an empty list\n"
    "  means none.\n\n"
    "Returns\n"
    "--------\n"
    "- `instance`: The OMMX v1 instance object.\n\n"
    "Examples\n"
    "--------\n"
    "```python\n" QUENNIC_EXAMPLE_MODEL
    ">>> instance = problem.generate_random_instance(options=options, seed=123)\n"
    ">>> len(instance.decision_variables)\n"
    "11\n"
    "```\n";

#undef QUENNIC_RANGE_PARAMETERS_DOC
#undef QUENNIC_EXAMPLE_MODEL
#undef QUENNIC_RANDOM_ARGS_DOC

// `self` is already known to be a Problem: the method descriptors made in add_problem_data_methods
// check its type before they call. The reference points into that object, so it must not outlive
// `self`.
const PyProblem& problem_of(PyObject* self) {
  return payload<PyProblem>(self);
}

// The entry `key` of a hint dict, or nothing when it has none (KeyError) or
// it is None.
nb::object hint_entry(PyObject* hint, const char* key) {
  nb::object k = nb::steal(PyUnicode_FromString(key));
  if (!k) throw nb::python_error();
  // PyObject_GetItem, unlike PyDict_GetItem, honours `__missing__` of a dict subclass, so a
  // defaultdict can supply the entry. This may run Python code.
  nb::object v = nb::steal(PyObject_GetItem(hint, k.ptr()));
  if (!v) {
    clear_refusal(Refusal::Type | Refusal::Key);
    return {};
  }
  // None counts as a missing entry, so that the caller keeps the default it has already set.
  if (v.is_none()) return {};
  return v;
}

// The arguments shared by both generators, read in this order.
GenerationOptions options_from_python(PyObject* default_hint, PyObject* options, PyObject* seed) {
  GenerationOptions out;
  out.interrupt = &check_signals;
  // A null pointer means that the argument was not passed. An explicit None is not null: it goes
  // on to hint_from_python, which refuses it because it is not a dict.
  if (default_hint) {
    out.default_hint = convert_arg("default", [&] { return hint_from_python(default_hint); });
  }
  if (options) {
    out.options = convert_arg("options", [&] {
      // The type must be checked first, because PyDict_Items answers a non-dict with an internal
      // SystemError instead of a useful message.
      if (!PyDict_Check(options)) class_error(options, "PyDict").raise();
      std::map<std::string, InstanceDataHint> hints;
      // A snapshot: reading a hint may run Python code that changes the dict.
      nb::object items = nb::steal(PyDict_Items(options));
      if (!items) throw nb::python_error();
      // The item tuples are borrowed from the list, which `items` keeps alive through the loop
      // even if the dict itself changes.
      for (Py_ssize_t i = 0, n = PyList_GET_SIZE(items.ptr()); i < n; ++i) {
        PyObject* item = PyList_GET_ITEM(items.ptr(), i);
        std::string name = to_string(PyTuple_GET_ITEM(item, 0));
        // Each hint starts from the built-in defaults and not from `default`: with {"c": {"value":
        // 2.0}}, c still draws its open lengths from 1 to 5, whatever size range `default` gives.
        // If two keys convert to the same name, the later one wins.
        hints.insert_or_assign(std::move(name), hint_from_python(PyTuple_GET_ITEM(item, 1)));
      }
      return hints;
    });
  }
  if (!absent(seed)) out.seed = convert_arg("seed", [&] { return to_u64(seed); });
  return out;
}

// The generated data as a dict in name order.
nb::object generate_dataset(PyObject* self, GenerationOptions options) {
  // The schema is built anew on each call, so the data follow the problem as it stands now.
  const schema::ProblemSchema schema = schema::ProblemSchema::try_from(problem_of(self));
  std::map<std::string, InstanceDataValue> data =
      generate_random_data(schema.inputs, std::move(options));
  nb::object dict = nb::steal(PyDict_New());
  if (!dict) throw nb::python_error();
  for (const auto& [name, value] : data) {
    nb::object v = nb::steal(instance_data_to_python(value));
    // PyDict_SetItemString takes its own reference to the value, so `v` still releases the one it
    // holds at the end of each pass.
    if (!v || PyDict_SetItemString(dict.ptr(), name.c_str(), v.ptr()) != 0) {
      throw nb::python_error();
    }
  }
  return dict;
}

PyObject* get_problem_schema(PyObject* self, PyObject*) {
  return guarded([&] {
    return schema::problem_schema_to_python(schema::ProblemSchema::try_from(problem_of(self)));
  });
}

PyObject* generate_random_dataset(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"default", "options", "seed", nullptr};
    // All arguments are optional, and parsing leaves the pointer of an omitted one untouched. They
    // must therefore start as null, which options_from_python reads as "not given".
    PyObject *default_hint = nullptr, *options = nullptr, *seed = nullptr;
    parse_args(args, kwargs, "|OOO:generate_random_dataset", kwlist, &default_hint, &options,
               &seed);
    GenerationOptions opts = options_from_python(default_hint, options, seed);
    // `release` gives the one owned reference to the caller; without it the dict would be freed on
    // return.
    return generate_dataset(self, std::move(opts)).release().ptr();
  });
}

PyObject* generate_random_instance(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"default", "options", "seed", "hints", nullptr};
    PyObject *default_hint = nullptr, *options = nullptr, *seed = nullptr, *hints = nullptr;
    parse_args(args, kwargs, "|OOOO:generate_random_instance", kwlist, &default_hint, &options,
               &seed, &hints);
    GenerationOptions opts = options_from_python(default_hint, options, seed);
    // The data are drawn before `hints` is looked at, so an error in the options or the drawing is
    // raised ahead of one in `hints`.
    nb::object data = generate_dataset(self, std::move(opts));
    // The interpreter is built and run as `Interpreter(data).eval_problem(
    // problem, hints)` would be, which also reads `hints`.
    nb::handle interpreter_class(reinterpret_cast<PyObject*>(class_type(ClassId::Interpreter)));
    if (!interpreter_class) raise(ErrorKind::RuntimeError, "the class Interpreter is missing");
    nb::object interpreter = nb::steal(PyObject_CallOneArg(interpreter_class.ptr(), data.ptr()));
    if (!interpreter) throw nb::python_error();
    // The method is looked up by name on the new object, so a replacement of `eval_problem` made
    // in Python takes effect here too.
    nb::object method = nb::steal(PyObject_GetAttrString(interpreter.ptr(), "eval_problem"));
    if (!method) throw nb::python_error();
    // Absent hints are left out of the call instead of being passed on, so the default of
    // `eval_problem` applies. An empty list is not absent and is passed as it is. The final
    // nullptr ends the argument list of PyObject_CallFunctionObjArgs.
    nb::object result =
        absent(hints) ? nb::steal(PyObject_CallOneArg(method.ptr(), self))
                      : nb::steal(PyObject_CallFunctionObjArgs(method.ptr(), self, hints, nullptr));
    if (!result) throw nb::python_error();
    return result.release().ptr();
  });
}

// A function with keywords takes three arguments, while the table's field has the two-argument
// type PyCFunction; this makes the conversion for the function given as template argument.
template <auto F>
PyCFunction kw() {
  return keywords_function(F);
}

// The descriptors keep pointers to these entries, so the table must have static storage and
// outlive the class. It needs no null entry at its end because it is walked with a range-based
// for, not by CPython.
PyMethodDef kMethods[] = {
    {"get_problem_schema", &get_problem_schema, METH_NOARGS, kSchemaDoc},
    {"generate_random_dataset", kw<&generate_random_dataset>(), METH_VARARGS | METH_KEYWORDS,
     kDatasetDoc},
    {"generate_random_instance", kw<&generate_random_instance>(), METH_VARARGS | METH_KEYWORDS,
     kInstanceDoc},
};

}  // namespace

InstanceDataHint hint_from_python(PyObject* obj) {
  if (!PyDict_Check(obj)) {
    raise(ErrorKind::TypeError,
          "Unsupported type for instance data hint: " + python_type_repr(obj));
  }
  // The hint starts with the built-in ranges, and an entry that is present replaces its range as a
  // whole. An empty dict thus gives sizes from 1 to 5 and values from -1.0 to 1.0.
  InstanceDataHint hint;
  // The condition tests for a null object and not for Python truth, so a size of 0 still reaches
  // size_range_from_python.
  if (nb::object size = hint_entry(obj, "size")) hint.size = size_range_from_python(size.ptr());
  if (nb::object value = hint_entry(obj, "value")) {
    hint.value = value_range_from_python(value.ptr());
  }
  return hint;
}

void add_problem_data_methods(nb::handle problem_class) {
  auto* type = reinterpret_cast<PyTypeObject*>(problem_class.ptr());
  for (PyMethodDef& def : kMethods) {
    // The descriptor is tied to `type`, which is what makes CPython check `self` on each call.
    // Setting it as an attribute, instead of writing into the type's dict, also keeps CPython's
    // method cache valid.
    nb::object descr = nb::steal(PyDescr_NewMethod(type, &def));
    if (!descr || PyObject_SetAttrString(problem_class.ptr(), def.ml_name, descr.ptr()) != 0) {
      throw nb::python_error();
    }
  }
}

}  // namespace quennic
