// What `extract_nodes` and `extract_variables` accept as their object, and
// how they walk it.
#pragma once

#include <string>

#include "model/expression/expression_py.hpp"
#include "model/forall/forall_py.hpp"
#include "model/visitor.hpp"

namespace quennic {

// The `__name__` of the object's type; the error of reading it is raised.
inline std::string type_name(PyObject* obj) {
  nb::object name =
      nb::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__name__"));
  if (!name) throw nb::python_error();
  nb::object s = nb::steal(PyObject_Str(name.ptr()));
  if (!s) throw nb::python_error();
  return to_string(s.ptr());
}

// Walks `obj` as the first that fits of: an expression, a condition, a
// Problem, a Constraint, a CustomPenaltyTerm, a forall list. Records are
// copied before the walk. Otherwise TypeError "the type of obj (= str) is
// unsupported".
template <class V>
void walk_model_object(V& v, PyObject* obj) {
  if (auto e = try_expression_from_python(obj)) return v.visit_expression(*e);
  if (auto id = class_of(obj)) {
    switch (*id) {
      case ClassId::Problem: {
        PyProblem p = payload<PyProblem>(obj);
        return walk_problem(v, p);
      }
      case ClassId::Constraint: {
        PyConstraint c = payload<PyConstraint>(obj);
        return walk_constraint(v, c);
      }
      case ClassId::CustomPenaltyTerm: {
        PyCustomPenaltyTerm t = payload<PyCustomPenaltyTerm>(obj);
        return walk_custom_penalty_term(v, t);
      }
      default:
        if (is_condition_class(*id)) return walk_conditional_expr(v, held_condition(obj));
    }
  }
  if (auto list = try_forall_list_from_python(obj)) {
    for (const Forall& entry : *list) walk_forall(v, entry);
    return;
  }
  raise(ErrorKind::TypeError, "the type of obj (= " + type_name(obj) + ") is unsupported");
}

}  // namespace quennic
