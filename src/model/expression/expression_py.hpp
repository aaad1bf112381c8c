// Conversion between Python objects and trees, and the payloads of the
// expression and condition classes.
#pragma once

#include <optional>

#include "frame/frame.hpp"
#include "model/expression/expression.hpp"

namespace quennic {

// Every expression class holds one Expression, every condition class one
// ConditionalExpr; the template makes one C++ type per Python class.
struct ExprHolder {
  Expression value;
};
template <ClassId Id>
struct ExprObject : ExprHolder {};

struct CondHolder {
  ConditionalExpr value;
};
template <ClassId Id>
struct CondObject : CondHolder {};

constexpr bool is_expression_class(ClassId id) {
  switch (id) {
    case ClassId::NumberLit:
    case ClassId::Placeholder:
    case ClassId::Element:
    case ClassId::Subscript:
    case ClassId::ArrayLength:
    case ClassId::BinaryVar:
    case ClassId::IntegerVar:
    case ClassId::ContinuousVar:
    case ClassId::SemiIntegerVar:
    case ClassId::SemiContinuousVar:
    case ClassId::AbsOp:
    case ClassId::CeilOp:
    case ClassId::FloorOp:
    case ClassId::Log2Op:
    case ClassId::Log10Op:
    case ClassId::LnOp:
    case ClassId::AddOp:
    case ClassId::MulOp:
    case ClassId::ModOp:
    case ClassId::MinOp:
    case ClassId::MaxOp:
    case ClassId::PowOp:
    case ClassId::SumOp:
    case ClassId::ProdOp:
      return true;
    default:
      return false;
  }
}
constexpr bool is_condition_class(ClassId id) {
  return id >= ClassId::AndOp && id <= ClassId::GreaterThanEqualOp;
}

// The tree held by an object of an expression or condition class.
inline const Expression& held_expression(PyObject* obj) {
  return payload<ExprHolder>(obj).value;
}
inline const ConditionalExpr& held_condition(PyObject* obj) {
  return payload<CondHolder>(obj).value;
}

// Numbers and scalar expression objects; TypeError "failed to convert into
// expression." for anything else, ModelingError for a dummy-indexed variable.
Expression expression_from_python(PyObject* obj);
// The same without raising for objects that are no expression.
std::optional<Expression> try_expression_from_python(PyObject* obj);

// An Integer (an int within 64 bits, or an object with __index__) or a Float
// (an object Python converts to float); TypeError in the union form naming
// both attempts otherwise.
NumericValue numeric_value_from_python(PyObject* obj);

// TypeError "failed to convert into a conditional expression." for anything
// but a condition object.
ConditionalExpr condition_from_python(PyObject* obj);

// The class of the object a tree or condition becomes.
ClassId expression_class(const Expression& e);
ClassId condition_class(const ConditionalExpr& c);

// A new object of the class of the tree's kind.
PyObject* to_python(Expression e);
PyObject* to_python(ConditionalExpr c);
inline nb::object to_object(Expression e) {
  return nb::steal(to_python(std::move(e)));
}
// The converter of an expression field of a record class (read-only).
struct ExpressionConv {
  static PyObject* to_python(const Expression& e) { return quennic::to_python(e); }
};

// The `index` argument of `sum` and `prod`: an element, a (element,
// condition) pair, or a sequence of those.
Index index_from_python(PyObject* obj);

}  // namespace quennic
