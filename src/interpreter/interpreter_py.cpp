/*
 * Exposes `Interpreter` to Python as a class whose object holds the C++ interpreter as its
 * payload. A method converts its arguments to C++ values, calls the interpreter and converts the
 * result back, all inside `guarded`. Decision variables, functions, constraints and instances
 * travel as encoded OMMX bytes, from which `into_py_via_ommx` makes the Python object; scalars and
 * instance data are converted directly. Calls on one object share its state: instance data must be
 * inserted before an expression that uses it is evaluated, and the variable look-ups read the
 * namespace that evaluations fill.
 */
#include "interpreter/interpreter_py.hpp"

#include <algorithm>

#include "interpreter/instance_data_py.hpp"
#include "model/expression/expression_py.hpp"
#include "ommx/encode.hpp"
#include "ommx/ommx_py.hpp"

namespace quennic {
namespace {

constexpr const char* kDoc =
    "Interpreter(instance_data)\n--\n\n"
    "Interpreter of the Quennic AST\n\n"
    "This class creates OMMX instances from the model tree, registering an ID for every\n"
    "decision variable on the way, and manages the instance data substituted into\n"
    "placeholders.\n\n"
    "Examples\n"
    "--------\n"
    "```python\n"
    ">>> import numpy as np\n"
    ">>> import quennic as qn\n"
    ">>> interpreter = qn.Interpreter({\"a\": 1})\n"
    ">>> interpreter.insert_instance_data(\"b\", 2)\n"
    ">>> interpreter.insert_instance_data(\"c\", [3, 4])\n"
    ">>> interpreter.insert_instance_data(\"d\", [[1, 2], [3, 4]])\n"
    ">>> interpreter.insert_instance_data(\"e\", np.array([3, 4]))\n"
    ">>> interpreter.insert_instance_data(\"f\", [[[1, 2]], [[3, 4, 5]], [[6]]])\n"
    ">>> interpreter.insert_instance_data(\"g\", qn.JaggedArray([[[1, 2]], [[3, 4, 5]], "
    "[[6]]]))\n"
    ">>> interpreter.get_instance_data(\"a\")\n"
    "1.0\n"
    ">>> interpreter.get_instance_data(\"c\")\n"
    "array([3., 4.])\n"
    ">>> interpreter.get_instance_data(\"e\")\n"
    "array([3., 4.])\n"
    ">>> type(interpreter.get_instance_data(\"f\"))\n"
    "<class 'quennic.JaggedArray'>\n"
    "```\n";

// CPython takes the text before the `--` line as the signature for `inspect` and leaves it out of
// `__doc__`, so the first line must start with the method's name and agree with what
// `eval_problem` parses.
constexpr const char* kEvalProblemDoc =
    "eval_problem($self, problem, hints=None)\n--\n\n"
    "Evaluate the problem and returns `ommx.v1.Instance`.\n\n"
    "Args\n"
    "-----\n"
    "- `problem` (`quennic.Problem`): The problem to compile.\n"
    "- `hints` (`list[str] | None`, optional): The constraint hints to be detected during\n"
    "  evaluation. Omitted or `None` means the default constraint hints; an empty list\n"
    "  disables hint detection entirely.\n\n"
    "Returns\n"
    "--------\n"
    "- `instance` (`ommx.v1.Instance`): The OMMX v1 instance.\n";

// The reference points into the Python object, so it must not outlive the method call, during
// which Python keeps `self` alive.
Interpreter& self_of(PyObject* self) {
  return payload<PyInterpreter>(self).value;
}

std::string key_from(PyObject* obj, const char* name) {
  return convert_arg(name, [&] { return to_string(obj); });
}

// The whole map is converted before the interpreter is made, so a refused value ends the call with
// no object created.
PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"instance_data", nullptr};
    PyObject* data = nullptr;
    parse_args(args, kwargs, "O:Interpreter", kwlist, &data);
    convert_arg("instance_data", [&] {
      // A dict or a subclass of it is required; other mappings are refused, as the items are read
      // with the dict API.
      if (!PyDict_Check(data)) class_error(data, "PyDict").raise();
    });
    // A snapshot of the items: converting a value runs Python code (the
    // NumPy check, `__float__`, `__index__`) that may change the dict and
    // drop its last reference to the value.
    nb::object items = nb::steal(PyDict_Items(data));
    if (!items) throw_python_error();
    Interpreter::InstanceData values;
    for (Py_ssize_t i = 0, n = PyList_GET_SIZE(items.ptr()); i < n; ++i) {
      PyObject* item = PyList_GET_ITEM(items.ptr(), i);
      // The pair is a borrowed tuple that `items` keeps alive, and the tuple in turn holds the key
      // and the value while Python code runs.
      std::string name = to_string(PyTuple_GET_ITEM(item, 0));
      // Distinct keys may give the same text, as str subclasses with their own equality can; the
      // later item then wins.
      values.insert_or_assign(std::move(name),
                              instance_data_from_python(PyTuple_GET_ITEM(item, 1)));
    }
    Interpreter interpreter(std::move(values));
    // An interpreter has no check by default; without this one its long loops would not notice
    // Ctrl-C.
    interpreter.set_interrupt_check(&check_signals);
    return new_instance(ClassId::Interpreter, PyInterpreter{std::move(interpreter)});
  });
}

PyObject* insert_instance_data(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"key", "value", nullptr};
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    parse_args(args, kwargs, "OO:insert_instance_data", kwlist, &key, &value);
    std::string name = key_from(key, "key");
    InstanceDataValue v = convert_arg("value", [&] { return instance_data_from_python(value); });
    // Reached only after both conversions have succeeded, so a refused value leaves the stored
    // data as it was.
    self_of(self).insert_instance_data(std::move(name), std::move(v));
    Py_RETURN_NONE;
  });
}

PyObject* get_instance_data(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"key", nullptr};
    PyObject* key = nullptr;
    parse_args(args, kwargs, "O:get_instance_data", kwlist, &key);
    std::string name = key_from(key, "key");
    const auto& data = self_of(self).instance_data();
    auto it = data.find(name);
    if (it == data.end()) {
      raise(ErrorKind::InterpreterError, "Unknown instance data name '" + name + "'");
    }
    // Builds a new object from the stored value, so writing into a returned array does not change
    // the instance data.
    return instance_data_to_python(it->second);
  });
}

// With METH_NOARGS the second parameter is null, hence unnamed. The values go through the same
// conversion as in `get_instance_data`, so the result is a snapshot and changing it does not reach
// the interpreter.
PyObject* instance_data(PyObject* self, PyObject*) {
  return guarded([&] {
    return str_dict(self_of(self).instance_data(),
                    [](const InstanceDataValue& value) { return instance_data_to_python(value); });
  });
}

PyObject* get_decision_variable_by_id(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"id", nullptr};
    PyObject* id = nullptr;
    parse_args(args, kwargs, "O:get_decision_variable_by_id", kwlist, &id);
    std::uint64_t n = convert_arg("id", [&] { return to_u64(id); });
    auto v = self_of(self).dvar_namespace().get_by_id(n);
    return into_py_via_ommx(encode_decision_variable(v), "DecisionVariable");
  });
}

PyObject* get_decision_variable_by_name(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"name", "subscript", nullptr};
    PyObject* name = nullptr;
    PyObject* subscript = nullptr;
    parse_args(args, kwargs, "O|O:get_decision_variable_by_name", kwlist, &name, &subscript);
    std::string text = key_from(name, "name");
    std::vector<std::uint64_t> indices;
    if (!absent(subscript)) {
      // The sequence is read whole inside `convert_arg`, so a bad item is handled as a failure of
      // `subscript`, like an object that is no sequence. If the argument is absent, `indices`
      // stays empty, the same as for an empty sequence.
      indices = convert_arg("subscript", [&] {
        nb::object seq = to_sequence(subscript);
        std::vector<std::uint64_t> out;
        Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.ptr());
        PyObject** items = PySequence_Fast_ITEMS(seq.ptr());
        for (Py_ssize_t i = 0; i < n; ++i) out.push_back(to_u64(items[i]));
        return out;
      });
    }
    auto v = self_of(self).dvar_namespace().get_by_name(text, indices);
    return into_py_via_ommx(encode_decision_variable(v), "DecisionVariable");
  });
}

// Gives `eval_scalar` and `eval_expr` the same conversion, and so the same errors, for their
// argument.
Expression expr_arg(PyObject* obj) {
  return convert_arg("expr", [&] { return expression_from_python(obj); });
}

PyObject* eval_scalar(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"expr", nullptr};
    PyObject* expr = nullptr;
    parse_args(args, kwargs, "O:eval_scalar", kwlist, &expr);
    Expression e = expr_arg(expr);
    // The entry point starts with no element bindings, so an element used outside the reduction
    // that binds it is unbound here.
    return PyFloat_FromDouble(self_of(self).eval_scalar_entry(e));
  });
}

PyObject* eval_expr(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"expr", nullptr};
    PyObject* expr = nullptr;
    parse_args(args, kwargs, "O:eval_expr", kwlist, &expr);
    Expression e = expr_arg(expr);
    // Variables registered while `expr` is evaluated stay in the namespace after the call, so the
    // ids in the returned function can be passed to `get_decision_variable_by_id`.
    return into_py_via_ommx(encode_function(self_of(self).eval_expr_entry(e)), "Function");
  });
}

PyObject* eval_constraints(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"constraints", nullptr};
    PyObject* obj = nullptr;
    parse_args(args, kwargs, "O:eval_constraints", kwlist, &obj);
    PyConstraint c = convert_arg("constraints", [&] {
      // `is_instance` is asked only once the class is known to exist; a missing class is reported
      // like a wrong type.
      if (!class_type(ClassId::Constraint) || !is_instance(obj, ClassId::Constraint)) {
        class_error(obj, "Constraint").raise();
      }
      return payload<PyConstraint>(obj);
    });
    // One constraint object can stand for many instances, or for none that survive, so the result
    // is a list that may be empty. The evaluation finishes before the first Python object is made.
    auto constraints = self_of(self).eval_constraints_entry(c);
    nb::object list = nb::steal(PyList_New(0));
    if (!list) throw_python_error();
    for (const OmmxConstraint& oc : constraints) {
      // `PyList_Append` takes a reference of its own, so `item` drops its reference at the end of
      // the turn and the list keeps the object.
      nb::object item = nb::steal(into_py_via_ommx(encode_constraint(oc), "Constraint"));
      if (PyList_Append(list.ptr(), item.ptr()) != 0) throw_python_error();
    }
    // Ownership passes to the caller; without `release`, `list` would drop its reference on return
    // and leave a dangling pointer.
    return list.release().ptr();
  });
}

// The description of a value that is not a hint name, as the record mapping
// words it. An error of the value's own `str` or `repr` is raised.
std::string unexpected(PyObject* obj) {
  if (obj == Py_None) return "Option value";
  // Tested before int because bool is a subclass of int in Python: True would otherwise be
  // described as "integer `True`".
  if (PyBool_Check(obj)) return obj == Py_True ? "boolean `true`" : "boolean `false`";
  if (PyLong_Check(obj)) {
    nb::object s = nb::steal(PyObject_Str(obj));
    if (!s) throw_python_error();
    return "integer `" + to_string(s.ptr()) + "`";
  }
  if (PyFloat_Check(obj)) {
    nb::object s = nb::steal(PyObject_Repr(obj));
    if (!s) throw_python_error();
    return "floating point `" + to_string(s.ptr()) + "`";
  }
  if (PyDict_Check(obj)) return "map";
  // Lists, tuples and bytes end here. A str would too, but `read_hints` passes only items that are
  // not str.
  if (PySequence_Check(obj)) return "sequence";
  return "object of type `" + std::string(Py_TYPE(obj)->tp_name) + "`";
}

// Absent hints and an empty list must stay distinct: nullopt asks for the default hints, while an
// empty vector turns detection off.
std::optional<std::vector<HintName>> read_hints(PyObject* hints) {
  if (absent(hints)) return std::nullopt;
  nb::object seq = convert_arg("hints", [&] { return to_sequence(hints); });
  std::vector<HintName> names;
  Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.ptr());
  PyObject** items = PySequence_Fast_ITEMS(seq.ptr());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = items[i];
    if (!PyUnicode_Check(item)) {
      // The item [3] holds, for example, gives "invalid type: integer `3`, expected enum
      // HintName". The first bad item ends the reading.
      throw_python(PyExc_RuntimeError,
                   "invalid type: " + unexpected(item) + ", expected enum HintName");
    }
    std::string text = to_string(item);
    // The match is exact, so "onehot" is refused as an unknown variant.
    if (text != "OneHot") {
      throw_python(PyExc_RuntimeError, "unknown variant `" + text + "`, expected `OneHot`");
    }
    // A repeated name is dropped: ["OneHot", "OneHot"] gives one entry.
    if (std::find(names.begin(), names.end(), HintName::OneHot) == names.end()) {
      names.push_back(HintName::OneHot);
    }
  }
  return names;
}

PyObject* eval_problem(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"problem", "hints", nullptr};
    PyObject* problem = nullptr;
    PyObject* hints = nullptr;
    parse_args(args, kwargs, "O|O:eval_problem", kwlist, &problem, &hints);
    // Converted before the hints are read, so when both arguments are bad the error is about the
    // problem.
    PyProblem p = convert_arg("problem", [&] {
      if (!class_type(ClassId::Problem) || !is_instance(problem, ClassId::Problem)) {
        class_error(problem, "Problem").raise();
      }
      return payload<PyProblem>(problem);
    });
    auto names = read_hints(hints);
    PyBytesStore store;
    // The instance is encoded straight into `store`, and the returned size tells `finish` how many
    // bytes were written. If the evaluation throws, `finish` is not reached and no Python instance
    // is made.
    std::size_t size = self_of(self).eval_problem(p, names, store);
    return into_py_via_ommx(store.finish(size), "Instance");
  });
}

PyObject* str_slot(PyObject* self) {
  return guarded([&] {
    std::string s = self_of(self).debug();
    return to_str(s);
  });
}

// Adapts a function taking self, args and kwargs to the two-argument pointer type of the method
// table. Such an entry must carry METH_KEYWORDS, or Python would call it with the wrong number of
// arguments.
template <auto F>
PyCFunction kw() {
  return keywords_function(F);
}

// CPython keeps pointers into this table, so it must have static storage, and the null entry marks
// its end. `instance_data` needs no `kw`, as its signature already is that of a PyCFunction.
PyMethodDef kMethods[] = {
    {"insert_instance_data", kw<&insert_instance_data>(), METH_VARARGS | METH_KEYWORDS,
     "insert_instance_data($self, key, value)\n--\n\n"},
    {"get_instance_data", kw<&get_instance_data>(), METH_VARARGS | METH_KEYWORDS,
     "get_instance_data($self, key)\n--\n\n"},
    {"instance_data", &instance_data, METH_NOARGS, "instance_data($self)\n--\n\n"},
    {"get_decision_variable_by_id", kw<&get_decision_variable_by_id>(),
     METH_VARARGS | METH_KEYWORDS, "get_decision_variable_by_id($self, id)\n--\n\n"},
    {"get_decision_variable_by_name", kw<&get_decision_variable_by_name>(),
     METH_VARARGS | METH_KEYWORDS,
     "get_decision_variable_by_name($self, name, subscript=None)\n--\n\n"},
    {"eval_scalar", kw<&eval_scalar>(), METH_VARARGS | METH_KEYWORDS,
     "eval_scalar($self, expr)\n--\n\n"},
    {"eval_expr", kw<&eval_expr>(), METH_VARARGS | METH_KEYWORDS, "eval_expr($self, expr)\n--\n\n"},
    {"eval_constraints", kw<&eval_constraints>(), METH_VARARGS | METH_KEYWORDS,
     "eval_constraints($self, constraints)\n--\n\n"},
    {"eval_problem", kw<&eval_problem>(), METH_VARARGS | METH_KEYWORDS, kEvalProblemDoc},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void init_interpreter() {
  Slots slots;
  // The class is made under `ClassId::Interpreter`, the id with which `construct` creates its
  // objects, so this function must have run before one can be constructed.
  slots.constructor(&construct)
      .methods(kMethods)
      .add(Py_tp_str, reinterpret_cast<void*>(&str_slot));
  auto cls = make_class<PyInterpreter>(ClassId::Interpreter, kDoc, slots);
  // Computed at each access from the last id of the namespace, so the value can grow as
  // evaluations register variables. The property has no setter, and assigning to it raises
  // AttributeError.
  cls.def_prop_ro("num_decision_variables",
                  [](const PyInterpreter& self) { return self.value.dvar_namespace().last_id(); });
}

}  // namespace quennic
