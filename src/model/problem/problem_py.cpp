/*
 * Exposes the problem record and its sense enum to Python. ProblemSpec gathers the doc string,
 * fields, methods and operator slot from which RecordClass builds the type, and the functions
 * before it work on the PyProblem held inside the Python object. The model's content changes
 * through `+=`, where inplace_add picks the record method by the operand's type; the objective,
 * constraints and penalty terms are read through getters. Functions that Python calls directly run
 * their body inside `guarded`, so the code within may throw.
 */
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

// The to_python and from_python pair that field_of takes, so that the `sense` field goes through
// the same enum class that users see as ProblemSense.
struct SenseConv {
  static PyObject* to_python(PyProblemSense s) { return ProblemSenseClass::make(s); }
  static PyProblemSense from_python(PyObject* obj) { return ProblemSenseClass::from_python(obj); }
};

// The parts, read-only: a copy of the objective, and a dict of name to an
// object holding a copy of each entry.
PyObject* objective_of(const PyProblem& p) {
  return ExpressionConv::to_python(p.objective());
}
PyObject* constraints_of(const PyProblem& p) {
  return str_dict(p.constraints(), RecordOf<PyConstraint>::to_python);
}
PyObject* penalty_terms_of(const PyProblem& p) {
  return str_dict(p.custom_penalty_terms(), RecordOf<PyCustomPenaltyTerm>::to_python);
}

// Precondition: self is a Problem object, as this function makes no check of its own. For the
// methods, Python's method descriptor has checked the type; inplace_add checks it first.
PyProblem& record(PyObject* self) {
  return payload<PyProblem>(self);
}

// problem += expression | Constraint | CustomPenaltyTerm
PyObject* inplace_add(PyObject* self, PyObject* other) {
  return guarded([&]() -> PyObject* {
    // Returning NotImplemented instead of raising lets Python try the plain `+` protocol next and
    // report the error itself if that fails too.
    if (!is_instance(self, ClassId::Problem)) Py_RETURN_NOTIMPLEMENTED;
    PyProblem& p = record(self);
    // An operand that is no expression gives an empty optional and falls through to the class
    // tests below. The converted expression is a local value, so it can be moved; a constraint or
    // penalty term belongs to another Python object that lives on, so it is passed without a move.
    if (auto e = try_expression_from_python(other)) {
      p.add_to_objective(std::move(*e));
    } else if (is_instance(other, ClassId::Constraint)) {
      p.add_constraint(payload<PyConstraint>(other));
    } else if (is_instance(other, ClassId::CustomPenaltyTerm)) {
      p.add_custom_penalty_term(payload<PyCustomPenaltyTerm>(other));
    } else {
      raise(ErrorKind::TypeError, "unsupported operand type(s) for +=");
    }
    // Python binds the result of `+=` to the left-hand name and takes over the reference, so self
    // needs an extra count here.
    return Py_NewRef(self);
  });
}

// Wraps each placeholder in an Expression so that the general to_python conversion makes its
// Python object. The names in `found` are not part of the result.
PyObject* used_placeholders(PyObject* self, PyObject*) {
  return guarded([&] {
    auto found = record(self).used_placeholders();
    nb::object list = nb::steal(PyList_New(0));
    if (!list) throw nb::python_error();
    for (auto& [name, placeholder] : found) {
      nb::object p = nb::steal(to_python(Expression(std::move(placeholder))));
      // PyList_Append takes its own reference, so `p` can drop its own each round. On a failure
      // the throw also releases the partly built list.
      if (!p || PyList_Append(list.ptr(), p.ptr()) != 0) throw nb::python_error();
    }
    return list.release().ptr();
  });
}

// Jupyter finds this method by its name and renders the returned string as LaTeX.
PyObject* repr_latex(PyObject* self, PyObject*) {
  return guarded([&] { return to_str(latex(record(self))); });
}

struct ProblemSpec {
  using Record = PyProblem;
  static constexpr const char* doc = kDoc;
  static constexpr RecordField<PyProblem> fields[] = {
      field_of<&PyProblem::name, StrConv>("name").required(),
      field_of<&PyProblem::sense, SenseConv>("sense").keyword_only().settable(),
      RecordField<PyProblem>{.name = "objective", .get = &objective_of},
      RecordField<PyProblem>{.name = "constraints", .get = &constraints_of},
      RecordField<PyProblem>{.name = "custom_penalty_terms", .get = &penalty_terms_of},
  };
  // CPython keeps pointers into this table, so it must have static storage, and the null entry
  // marks its end.
  static inline PyMethodDef methods[] = {
      {"used_placeholders", used_placeholders, METH_NOARGS, "used_placeholders($self)\n--\n\n"},
      {"_repr_latex_", repr_latex, METH_NOARGS, "_repr_latex_($self)\n--\n\n"},
      {nullptr, nullptr, 0, nullptr},
  };
  static void slots(Slots& slots) {
    slots.add(Py_nb_inplace_add, reinterpret_cast<void*>(&inplace_add));
  }
};

}  // namespace

// An object that already holds an expression is checked for being scalar before its expression is
// returned; other objects, plain numbers among them, go through the general conversion.
Expression expression_argument(PyObject* obj) {
  if (auto id = class_of(obj); id && is_expression_class(*id)) {
    const Expression& e = held_expression(obj);
    ensure_scalar(e);
    return e;
  }
  return expression_from_python(obj);
}

// ProblemSenseClass sits in the unnamed namespace, so other source files get its members through
// this function.
PyObject* problem_sense_to_python(PyProblemSense s) {
  return ProblemSenseClass::make(s);
}

void init_problem_sense() {
  ProblemSenseClass::init("An optimization sense");
}

void init_problem() {
  auto cls = RecordClass<ProblemSpec>::init();
  // get_problem_schema, generate_random_dataset and generate_random_instance
  add_problem_data_methods(cls);
}

}  // namespace quennic
