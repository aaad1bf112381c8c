/*
 * Implements the parts of the expression and condition protocol that do not depend on the class:
 * negation, comparisons, text forms and the LaTeX methods. Operators take a scalar-checked copy of
 * the object's tree through `own` and return a new Python object, whereas the text forms read the
 * held tree in place. `set_latex` is the one operation here that changes an object, and
 * `_repr_latex_` later reads the text it stored. The method tables at the end decide which class
 * family gets which methods.
 */
#include "model/expression/protocol_py.hpp"

namespace quennic::protocol {

namespace {

// Wraps for display mode: `x` becomes `$$\displaystyle x$$`.
std::string wrap_latex(const std::string& latex) {
  return "$$\\displaystyle " + latex + "$$";
}

ComparisonOpKind comparison_kind(int op) {
  switch (op) {
    case Py_LT:
      return ComparisonOpKind::LessThan;
    case Py_LE:
      return ComparisonOpKind::LessThanEqual;
    case Py_EQ:
      return ComparisonOpKind::Equal;
    case Py_NE:
      return ComparisonOpKind::NotEqual;
    case Py_GT:
      return ComparisonOpKind::GreaterThan;
    case Py_GE:
      return ComparisonOpKind::GreaterThanEqual;
    default:
      // CPython passes just the six codes above; raising here also means no path leaves the
      // function without a value.
      raise(ErrorKind::RuntimeError, "invalid compareop");
  }
}

// Sets or clears the custom LaTeX of the held record.
void set_custom_latex(Expression& e, OptText latex) {
  // The visit serves to find the record type R, which modify needs as a template argument. A
  // number literal is skipped at compile time, so its text is dropped without an error.
  e.node().visit([&](auto& r) {
    using R = std::decay_t<decltype(r)>;
    if constexpr (!std::is_same_v<R, PyNumberLit>) {
      e.modify<R>([&](R& m) { m.custom_latex = std::move(latex); });
    }
  });
}

void set_custom_latex(ConditionalExpr& c, OptText latex) {
  c.node().visit([&](auto& r) {
    using R = std::decay_t<decltype(r)>;
    c.modify<R>([&](R& m) { m.custom_latex = std::move(latex); });
  });
}

const char* kSetLatexKwlist[] = {"latex", nullptr};

// The bar makes the argument optional: when it is omitted, `latex` is still null as it reaches
// to_opt_string.
OptText read_latex_arg(PyObject* args, PyObject* kwargs) {
  PyObject* latex = nullptr;
  parse_args(args, kwargs, "|O:set_latex", kSetLatexKwlist, &latex);
  return convert_arg("latex", [&] { return to_opt_string(latex); });
}

// The argument is converted before the object is touched, so a failed conversion leaves the
// earlier LaTeX in place.
PyObject* set_latex(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    OptText latex = read_latex_arg(args, kwargs);
    set_custom_latex(payload<ExprHolder>(self).value, std::move(latex));
    Py_RETURN_NONE;
  });
}

PyObject* cond_set_latex(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    OptText latex = read_latex_arg(args, kwargs);
    set_custom_latex(payload<CondHolder>(self).value, std::move(latex));
    Py_RETURN_NONE;
  });
}

PyObject* repr_latex(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    const Expression& e = held_expression(self);
    // A subscript goes to the printer even when it has custom LaTeX; for other kinds the custom
    // text replaces the printed form entirely.
    if (e.kind() != ExprKind::Subscript && e.custom_latex()) {
      return to_str(wrap_latex(*e.custom_latex()));
    }
    return to_str(wrap_latex(print_record(e, PrintMode::Latex)));
  });
}

PyObject* number_lit_repr_latex(PyObject* self, PyObject*) {
  return guarded([&] { return to_str(print_record(held_expression(self), PrintMode::Latex)); });
}

PyObject* cond_repr_latex(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    const ConditionalExpr& c = held_condition(self);
    // The explicit reference return type gives all record types one common result and avoids
    // copying the text.
    const OptText& latex = c.node().visit([](auto& r) -> const OptText& { return r.custom_latex; });
    if (latex) return to_str(wrap_latex(*latex));
    return to_str(wrap_latex(print(c, PrintMode::Latex)));
  });
}

#define SET_LATEX_DOC                                                              \
  "set_latex($self, latex=None)\n--\n\n"                                           \
  "Set the LaTeX representation of the object.\n"                                  \
  "If the LaTeX representation is not set, the default representation is set.\n\n" \
  "Args\n"                                                                         \
  "-----\n"                                                                        \
  "`latex` (`str`, optional): LaTeX representation of the object. Defaults to None."

}  // namespace

// Visiting picks the print overload for the concrete record type instead of the one for the
// expression handle.
std::string print_record(const Expression& e, PrintMode mode) {
  return e.node().visit([&](auto& r) { return print(r, mode); });
}

PyObject* negative(PyObject* self) {
  return guarded([&] { return to_python(negate(own(self))); });
}

// The result is a condition object, not a bool. An operand that cannot be converted raises instead
// of giving NotImplemented. For `3 < x`, int declines and CPython calls this with x on the left
// and Py_GT, so the condition built is `x > 3`.
PyObject* richcompare(PyObject* self, PyObject* other, int op) {
  return guarded([&] {
    Expression left = own(self);
    Expression right = expression_from_python(other);
    return to_python(ConditionalExpr(
        ComparisonOp{comparison_kind(op), std::move(left), std::move(right), std::nullopt}));
  });
}

// The text forms use held_expression rather than `own`, so non-scalar objects can be printed too.
PyObject* str(PyObject* self) {
  return guarded([&] { return to_str(print_record(held_expression(self), PrintMode::Text)); });
}
PyObject* repr(PyObject* self) {
  return guarded([&] { return to_str(print_record(held_expression(self), PrintMode::Repr)); });
}
PyObject* cond_str(PyObject* self) {
  return guarded([&] { return to_str(print(held_condition(self), PrintMode::Text)); });
}
PyObject* cond_repr(PyObject* self) {
  return guarded([&] { return to_str(print(held_condition(self), PrintMode::Repr)); });
}

PyMethodDef expression_methods[] = {
    {"set_latex", keywords_function(&set_latex), METH_VARARGS | METH_KEYWORDS, SET_LATEX_DOC},
    {"_repr_latex_", &repr_latex, METH_NOARGS, "_repr_latex_($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// Without `set_latex`, matching the literal's record, which set_custom_latex passes over.
PyMethodDef number_lit_methods[] = {
    {"_repr_latex_", &number_lit_repr_latex, METH_NOARGS, "_repr_latex_($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// Conditions need their own functions because their payload is a CondHolder, not an ExprHolder.
PyMethodDef condition_methods[] = {
    {"set_latex", keywords_function(&cond_set_latex), METH_VARARGS | METH_KEYWORDS, SET_LATEX_DOC},
    {"_repr_latex_", &cond_repr_latex, METH_NOARGS, "_repr_latex_($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace quennic::protocol
