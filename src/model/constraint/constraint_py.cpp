/*
 * Exposes constraints and their sense to Python. The constructor reads a condition from the Python
 * argument and hands it to PyConstraint::from_condition, so the rules for a valid constraint stay
 * in the model code and only conversions live here. The spec gathers the constructor, the readable
 * fields, the methods and the shared text forms, and RecordClass builds the Python class from it.
 * The sense is handed out as a member of its own enum class.
 */
#include <string>
#include <utility>

#include "frame/enum_class.hpp"
#include "model/constraint/forms_py.hpp"
#include "model/expression/expression_py.hpp"
#include "model/forall/forall_py.hpp"
#include "model/problem/problem_py.hpp"

namespace quennic {

namespace {

// ---- ConstraintSense -------------------------------------------------------

struct ConstraintSenseMembers {
  static constexpr ClassId id = ClassId::ConstraintSense;
  // Pairs each Python member name with its C++ value. These names are what users write and differ
  // from the texts of debug_name, such as "LessThanEq".
  static constexpr std::pair<const char*, PyConstraintSense> list[] = {
      {"EQUAL", PyConstraintSense::Equal},
      {"LESS_THAN_EQUAL", PyConstraintSense::LessThanEq},
      {"GREATER_THAN_EQUAL", PyConstraintSense::GreaterThanEq},
  };
};
using ConstraintSenseClass = EnumClass<ConstraintSenseMembers>;

// ---- Constraint ------------------------------------------------------------

constexpr const char* kDoc =
    "Constraint(name, expression, *, forall)\n--\n\n"
    "A class for creating a constraint\n\n"
    "The Constraint class is used to create a constraint of an optimization problem:\n"
    "an equality or a non-strict inequality between two expressions, at least one of\n"
    "which contains a decision variable, optionally quantified over elements.\n\n"
    "Attributes\n"
    "----------\n"
    "- `name` (`str`): The name of the constraint.\n"
    "- `sense` (`ConstraintSense`): The sense of the constraint.\n"
    "- `expression`: The comparison of the left and right sides.\n"
    "- `forall`: The list of (element, condition) pairs that quantify the constraint.\n\n"
    "Args\n"
    "-----\n"
    "- `name` (`str`): The name of the constraint.\n"
    "- `expression` (`EqualOp | LessThanEqualOp | GreaterThanEqualOp`): The comparison.\n"
    "- `forall` (`Element | (Element, condition) | list`, optional): The elements the\n"
    "  constraint is quantified over, each with an optional condition. Defaults to None.\n\n"
    "Raises\n"
    "------\n"
    "- `ModelingError`: if `expression` does not contain any decision variable.\n\n"
    "Examples\n"
    "--------\n"
    "An equality over a sum:\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> N = qn.Placeholder(\"N\")\n"
    ">>> x = qn.BinaryVar(\"x\", shape=(N,))\n"
    ">>> i = qn.Element(\"i\", belong_to=(0, N))\n"
    ">>> qn.Constraint(\"constraint\", qn.sum(i, x[i]) == 1)\n"
    "Constraint(name=\"constraint\", expression=sum(i in [0..N), x[i]) == 1)\n"
    "```\n\n"
    "A constraint for every value of an element `j`:\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> N = qn.Placeholder(\"N\")\n"
    ">>> x = qn.BinaryVar(\"x\", shape=(N, N))\n"
    ">>> i = qn.Element(\"i\", belong_to=(0, N))\n"
    ">>> j = qn.Element(\"j\", belong_to=(0, N))\n"
    ">>> qn.Constraint(\"constraint\", qn.sum(i, x[i, j]) == 1, forall=j)\n"
    "Constraint(name=\"constraint\", expression=sum(i in [0..N), x[i, j]) == 1, forall=[j])\n"
    "```\n\n"
    "A constraint with a conditional forall:\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> N = qn.Placeholder(\"N\")\n"
    ">>> x = qn.IntegerVar(\"x\", shape=(N, N), lower_bound=0, upper_bound=5)\n"
    ">>> i = qn.Element(\"i\", belong_to=(0, N))\n"
    ">>> j = qn.Element(\"j\", belong_to=(0, N))\n"
    ">>> qn.Constraint(\"constraint\", x[i, j] <= 2, forall=[i, (j, j != i)])\n"
    "Constraint(name=\"constraint\", expression=x[i, j] <= 2, forall=[i, (j, j != i)])\n"
    "```\n";

// Reads the C++ record inside a Python object without a check of its own, so self must be a
// Constraint. Python ensures this for calls through the method table of the class.
const PyConstraint& record(PyObject* self) {
  return payload<PyConstraint>(self);
}

PyObject* is_equality(PyObject* self, PyObject*) {
  return PyBool_FromLong(record(self).sense == PyConstraintSense::Equal);
}
// Defined as the opposite of is_equality, so exactly one of the two is true for a constraint; a
// further sense added to the enum would count as an inequality here.
PyObject* is_inequality(PyObject* self, PyObject*) {
  return PyBool_FromLong(record(self).sense != PyConstraintSense::Equal);
}
using Forms = ModelPartForms<PyConstraint>;

// The table is static and not const because CPython takes a pointer to mutable entries and goes on
// using them while the class exists. The row of nulls marks its end and must stay last.
PyMethodDef kMethods[] = {
    {"is_equality", is_equality, METH_NOARGS,
     "is_equality($self)\n--\n\n"
     "Returns true if the constraint is an equality constraint.\n\n"
     "Returns\n"
     "-------\n"
     "- `bool`: True if the constraint is an equality constraint, False otherwise.\n\n"
     "Examples\n"
     "--------\n"
     "```python\n"
     ">>> import quennic as qn\n"
     ">>> x = qn.BinaryVar(\"x\")\n"
     ">>> qn.Constraint(\"c\", x == 1).is_equality()\n"
     "True\n"
     "```\n"},
    {"is_inequality", is_inequality, METH_NOARGS,
     "is_inequality($self)\n--\n\n"
     "Returns true if the constraint is an inequality constraint.\n\n"
     "Returns\n"
     "-------\n"
     "- `bool`: True if the constraint is an inequality constraint, False otherwise.\n\n"
     "Examples\n"
     "--------\n"
     "```python\n"
     ">>> import quennic as qn\n"
     ">>> x = qn.BinaryVar(\"x\")\n"
     ">>> qn.Constraint(\"c\", x <= 1).is_inequality()\n"
     "True\n"
     "```\n"},
    Forms::repr_latex_def,
    {nullptr, nullptr, 0, nullptr},
};

// Inherits str, repr and the LaTeX method from the shared forms, and adds what is particular to a
// constraint.
struct ConstraintSpec : Forms {
  using Record = PyConstraint;
  static constexpr const char* doc = kDoc;
  // The template arguments fix the two steps of construction: condition_from_python reads the
  // second argument, then from_condition checks and builds. A wrong comparison kind is thus
  // refused by the model code, not by the argument parsing.
  static constexpr newfunc construct =
      &new_model_part<PyConstraint, &condition_from_python, &PyConstraint::from_condition>;
  // Fields that are plain members name the member and its converter. The sense and the expression
  // use a function instead: the first goes through the enum class, the second is not stored and is
  // built anew from the two sides at each read. Custom LaTeX set on the comparison given to the
  // constructor is therefore absent from it.
  static constexpr RecordField<PyConstraint> fields[] = {
      field_of<&PyConstraint::name, StrConv>("name"),
      {"sense", [](const PyConstraint& c) { return constraint_sense_to_python(c.sense); }},
      field_of<&PyConstraint::left, ExpressionConv>("left"),
      field_of<&PyConstraint::right, ExpressionConv>("right"),
      field_of<&PyConstraint::forall, ForallListConv>("forall"),
      {"expression", [](const PyConstraint& c) { return to_python(c.to_condition()); }},
  };
  static constexpr PyMethodDef* methods = kMethods;
};

}  // namespace

// Stands outside the unnamed namespace so that other sources can convert a sense as well; the
// sense field above uses it too.
PyObject* constraint_sense_to_python(PyConstraintSense s) {
  return ConstraintSenseClass::make(s);
}

void init_constraint_sense() {
  ConstraintSenseClass::init("Equality of a constraint");
}

// Instantiates the class from the spec, so a change to the fields or methods belongs in
// ConstraintSpec and not here.
void init_constraint() {
  RecordClass<ConstraintSpec>::init();
}

}  // namespace quennic
