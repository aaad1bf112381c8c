// The Python face of the model's top: the classes Problem, ProblemSense,
// Constraint, ConstraintSense and CustomPenaltyTerm, and the model queries.
// The objects of Problem, Constraint and CustomPenaltyTerm hold their record
// itself: `record_from_python<PyProblem>(obj)` and so on.
#pragma once

#include "frame/record_class.hpp"
#include "model/problem/problem.hpp"

namespace quennic {

template <>
inline constexpr ClassId record_class<PyProblem> = ClassId::Problem;
template <>
inline constexpr ClassId record_class<PyConstraint> = ClassId::Constraint;
template <>
inline constexpr ClassId record_class<PyCustomPenaltyTerm> = ClassId::CustomPenaltyTerm;

void init_problem();
void init_problem_sense();
void init_constraint();
void init_constraint_sense();
void init_custom_penalty_term();

PyObject* problem_sense_to_python(PyProblemSense s);
PyObject* constraint_sense_to_python(PyConstraintSense s);

// An expression argument: numbers and expression objects. An operand object
// that still has dimensions raises the dimensionality ModelingError; other
// objects raise TypeError "failed to convert into expression.".
Expression expression_argument(PyObject* obj);

// The module functions.
extern PyMethodDef is_linear_def;
extern PyMethodDef is_quadratic_def;
extern PyMethodDef is_higher_order_def;
extern PyMethodDef is_dynamic_degree_def;
extern PyMethodDef extract_nodes_def;
extern PyMethodDef extract_variables_def;
extern PyMethodDef is_same_def;
extern PyMethodDef replace_def;

}  // namespace quennic
