// The operator protocol shared by every expression and condition class: the
// number slots in both operand orders, three-argument pow, the six
// comparisons, unary minus, the truth-value refusal, the text forms and the
// LaTeX methods. A class picks its own expression ("self conversion") and
// the slots it has; everything else is written once here.
#pragma once

#include "frame/frame.hpp"
#include "model/expression/expression.hpp"
#include "model/expression/expression_py.hpp"
#include "model/print/printer.hpp"

namespace quennic::protocol {

using BinaryFn = Expression (*)(Expression, Expression);

// The own expression of an object: a copy of its tree, which must be scalar.
inline Expression own(PyObject* self) {
  const Expression& e = held_expression(self);
  ensure_scalar(e);
  return e;
}

// One slot for both operand orders: the object's own conversion comes first
// in the forward form, the other operand's in the reflected form; failures
// raise, and NotImplemented is returned only when neither operand is an
// object of the class.
template <ClassId Id, BinaryFn Forward, BinaryFn Reflected = Forward>
PyObject* binary(PyObject* a, PyObject* b) {
  return guarded([&]() -> PyObject* {
    if (is_instance(a, Id)) {
      Expression self = own(a);
      Expression other = expression_from_python(b);
      return to_python(Forward(std::move(self), std::move(other)));
    }
    if (is_instance(b, Id)) {
      Expression other = expression_from_python(a);
      Expression self = own(b);
      return to_python(Reflected(std::move(other), std::move(self)));
    }
    Py_RETURN_NOTIMPLEMENTED;
  });
}

// `**` and pow(): the power, then the modulo when one is given.
template <ClassId Id>
PyObject* power(PyObject* base, PyObject* exponent, PyObject* modulo) {
  return guarded([&]() -> PyObject* {
    std::optional<Expression> b, e;
    if (is_instance(base, Id)) {
      b = own(base);
      e = expression_from_python(exponent);
    } else if (is_instance(exponent, Id)) {
      b = expression_from_python(base);
      e = own(exponent);
    } else {
      Py_RETURN_NOTIMPLEMENTED;
    }
    std::optional<Expression> m;
    if (modulo != Py_None) m = expression_from_python(modulo);
    Expression result = try_pow(std::move(*b), std::move(*e));
    if (m) result = try_mod(std::move(result), std::move(*m));
    return to_python(std::move(result));
  });
}

PyObject* negative(PyObject* self);
// The six comparisons build comparison objects; the object is on the left.
PyObject* richcompare(PyObject* self, PyObject* other, int op);

PyObject* str(PyObject* self);
PyObject* repr(PyObject* self);
PyObject* cond_str(PyObject* self);
PyObject* cond_repr(PyObject* self);

// set_latex and _repr_latex_ for expression classes, only _repr_latex_ (bare)
// for NumberLit, and both for condition classes.
extern PyMethodDef expression_methods[];
extern PyMethodDef number_lit_methods[];
extern PyMethodDef condition_methods[];

// The record of an expression printed bare in one mode.
std::string print_record(const Expression& e, PrintMode mode);

// The slots of an expression class: arithmetic (with `%` unless
// `with_mod` is false), power, comparisons, negation, truth value and text;
// a slot the class has set already is kept.
template <ClassId Id>
Slots& expression_slots(Slots& s, bool with_mod = true) {
  auto fn = [](auto f) { return reinterpret_cast<void*>(f); };
  s.add_default(Py_nb_add, fn(&binary<Id, add>))
      .add_default(Py_nb_subtract, fn(&binary<Id, sub>))
      .add_default(Py_nb_multiply, fn(&binary<Id, mul>))
      .add_default(Py_nb_true_divide, fn(&binary<Id, try_div>))
      .add_default(Py_nb_power, fn(&power<Id>))
      .add_default(Py_nb_negative, fn(&negative))
      .add_default(Py_nb_bool, fn(&refuse_bool))
      .add_default(Py_tp_richcompare, fn(&richcompare))
      .add_default(Py_tp_str, fn(&str))
      .add_default(Py_tp_repr, fn(&repr))
      .add_default(Py_tp_hash, fn(&PyObject_HashNotImplemented));
  if (with_mod) s.add_default(Py_nb_remainder, fn(&binary<Id, try_mod>));
  return s;
}

}  // namespace quennic::protocol
