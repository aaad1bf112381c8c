#include "model/problem/problem_py.hpp"

#include <string>
#include <utility>

#include "frame/enum_class.hpp"
#include "interpreter/generation/problem_data_py.hpp"
#include "model/expression/expression_py.hpp"
#include "model/print/model_print.hpp"

namespace quennic {

namespace {

// ---- ProblemSense ----------------------------------------------------------

struct ProblemSenseMembers {
  static constexpr ClassId id = ClassId::ProblemSense;
  static constexpr std::pair<const char*, PyProblemSense> list[] = {
      {"MINIMIZE", PyProblemSense::Minimize},
      {"MAXIMIZE", PyProblemSense::Maximize},
  };
};
using ProblemSenseClass = EnumClass<ProblemSenseMembers>;

// ---- Problem ---------------------------------------------------------------

constexpr const char* kDoc =
    "Problem(name, *, sense)\n--\n\n"
    "A class for creating an optimization problem\n\n"
    "The Problem class is used to create an optimization problem.\n"
    "Expressions added with `+=` are summed into the objective; constraints and custom\n"
    "penalty terms added with `+=` are stored under their names.\n\n"
    "Attributes\n"
    "----------\n"
    "- `name` (`str`): The name of the problem.\n"
    "- `sense` (`ProblemSense`): The sense of the problem.\n"
    "- `objective`: The objective function of the problem.\n"
    "- `constraints` (`dict[str, Constraint]`): A dictionary that stores constraints.\n"
    "  - Key: The name of the constraint.\n"
    "  - Value: The constraint.\n"
    "- `custom_penalty_terms` (`dict[str, CustomPenaltyTerm]`): A dictionary that stores\n"
    "  custom penalty terms.\n"
    "  - Key: The name of the custom penalty term.\n"
    "  - Value: The custom penalty term.\n\n"
    "Args\n"
    "-----\n"
    "- `name` (`str`): The name of the problem.\n"
    "- `sense` (`ProblemSense`, optional): The sense of the problem.\n"
    "  Defaults to `ProblemSense.MINIMIZE`.\n\n"
    "Examples\n"
    "--------\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> x = qn.BinaryVar(\"x\")\n"
    ">>> y = qn.BinaryVar(\"y\")\n"
    ">>> problem = qn.Problem(\"problem\", sense=qn.ProblemSense.MAXIMIZE)\n"
    ">>> problem += x + 2 * y\n"
    ">>> problem += qn.Constraint(\"at most one\", x + y <= 1)\n"
    ">>> print(problem.objective)\n"
    "x + 2 * y\n"
    ">>> list(problem.constraints)\n"
    "['at most one']\n"
    "```\n";

const char* kKwlist[] = {"name", "sense", nullptr};

PyProblemSense sense_from_python(PyObject* obj) {
  return convert_arg("sense", [&] { return ProblemSenseClass::from_python(obj); });
}

PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject *name = nullptr, *sense = nullptr;
    parse_args(args, kwargs, "O|$O:Problem", kKwlist, &name, &sense);
    PyProblem p;
    p.name = convert_arg("name", [&] { return to_string(name); });
    if (sense != nullptr) p.sense = sense_from_python(sense);
    return problem_to_python(std::move(p));
  });
}

PyProblem& record(PyObject* self) {
  return payload<PyProblem>(self);
}

// A new dict from name to a new object holding a copy of each entry.
template <class Map, class Wrap>
PyObject* dict_of(const Map& map, Wrap wrap) {
  nb::object d = nb::steal(PyDict_New());
  if (!d) throw nb::python_error();
  for (const auto& [key, value] : map) {
    nb::object v = nb::steal(wrap(value));
    if (!v || PyDict_SetItemString(d.ptr(), key.c_str(), v.ptr()) != 0) {
      throw nb::python_error();
    }
  }
  return d.release().ptr();
}

PyObject* get_name(PyObject* self, void*) {
  return guarded([&] { return to_str(record(self).name); });
}
PyObject* get_sense(PyObject* self, void*) {
  return guarded([&] { return ProblemSenseClass::make(record(self).sense); });
}
int set_sense(PyObject* self, PyObject* value, void*) {
  return guarded(-1, [&] {
    if (value == nullptr) throw_python(PyExc_AttributeError, "can't delete attribute");
    record(self).sense = sense_from_python(value);
    return 0;
  });
}
PyObject* get_objective(PyObject* self, void*) {
  return guarded([&] { return to_python(record(self).objective); });
}
PyObject* get_constraints(PyObject* self, void*) {
  return guarded([&] {
    return dict_of(record(self).constraints,
                   [](const PyConstraint& c) { return constraint_to_python(c); });
  });
}
PyObject* get_custom_penalty_terms(PyObject* self, void*) {
  return guarded([&] {
    return dict_of(record(self).custom_penalty_terms,
                   [](const PyCustomPenaltyTerm& t) { return custom_penalty_term_to_python(t); });
  });
}

PyGetSetDef kGetSet[] = {
    {"name", get_name, nullptr, nullptr, nullptr},
    {"sense", get_sense, set_sense, nullptr, nullptr},
    {"objective", get_objective, nullptr, nullptr, nullptr},
    {"constraints", get_constraints, nullptr, nullptr, nullptr},
    {"custom_penalty_terms", get_custom_penalty_terms, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// problem += expression | Constraint | CustomPenaltyTerm
PyObject* inplace_add(PyObject* self, PyObject* other) {
  return guarded([&]() -> PyObject* {
    if (!is_instance(self, ClassId::Problem)) Py_RETURN_NOTIMPLEMENTED;
    PyProblem& p = record(self);
    if (auto e = try_expression_from_python(other)) {
      p.add_to_objective(std::move(*e));
    } else if (is_instance(other, ClassId::Constraint)) {
      p.add_constraint(payload<PyConstraint>(other));
    } else if (is_instance(other, ClassId::CustomPenaltyTerm)) {
      p.add_custom_penalty_term(payload<PyCustomPenaltyTerm>(other));
    } else {
      raise(ErrorKind::TypeError, "unsupported operand type(s) for +=");
    }
    return Py_NewRef(self);
  });
}

PyObject* used_placeholders(PyObject* self, PyObject*) {
  return guarded([&] {
    auto found = record(self).used_placeholders();
    nb::object list = nb::steal(PyList_New(0));
    if (!list) throw nb::python_error();
    for (auto& [name, placeholder] : found) {
      nb::object p = nb::steal(to_python(Expression(std::move(placeholder))));
      if (!p || PyList_Append(list.ptr(), p.ptr()) != 0) throw nb::python_error();
    }
    return list.release().ptr();
  });
}

PyObject* repr_latex(PyObject* self, PyObject*) {
  return guarded([&] { return to_str(latex(record(self))); });
}

PyMethodDef kMethods[] = {
    {"used_placeholders", used_placeholders, METH_NOARGS, "used_placeholders($self)\n--\n\n"},
    {"_repr_latex_", repr_latex, METH_NOARGS, "_repr_latex_($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

Expression expression_argument(PyObject* obj) {
  if (auto id = class_of(obj); id && is_expression_class(*id)) {
    const Expression& e = held_expression(obj);
    ensure_scalar(e);
    return e;
  }
  return expression_from_python(obj);
}

PyObject* problem_to_python(PyProblem p) {
  return new_instance(ClassId::Problem, std::move(p));
}

PyObject* problem_sense_to_python(PyProblemSense s) {
  return ProblemSenseClass::make(s);
}

void init_problem_sense() {
  ProblemSenseClass::init("An optimization sense");
}

void init_problem() {
  Slots slots;
  slots.constructor(&construct)
      .add(Py_tp_getset, kGetSet)
      .add(Py_nb_inplace_add, reinterpret_cast<void*>(&inplace_add))
      .methods(kMethods);
  auto cls = make_class<PyProblem>(ClassId::Problem, kDoc, slots);
  // get_problem_schema, generate_random_dataset and generate_random_instance
  add_problem_data_methods(cls);
}

}  // namespace quennic
