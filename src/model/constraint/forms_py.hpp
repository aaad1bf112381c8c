// What Constraint and CustomPenaltyTerm share: the constructor, and the text
// and LaTeX forms (`str` and `repr` give the display form, `_repr_latex_` the
// notebook display).
#pragma once

#include <string>
#include <utility>

#include "frame/record_class.hpp"
#include "model/forall/forall_py.hpp"
#include "model/print/model_print.hpp"

namespace quennic {

// The constructor `(name, expression, *, forall)` of the record class of R:
// `Read` reads the expression, `Make(name, expression, forall)` builds the
// record.
template <class R, auto Read, auto Make>
PyObject* new_model_part(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const char* kwlist[] = {"name", "expression", "forall", nullptr};
    static const std::string format = std::string("OO|$O:") + class_name(record_class<R>);
    PyObject *name = nullptr, *expression = nullptr, *forall = nullptr;
    parse_args(args, kwargs, format.c_str(), kwlist, &name, &expression, &forall);
    std::string n = convert_arg("name", [&] { return to_string(name); });
    auto e = convert_arg("expression", [&] { return Read(expression); });
    ForallList list;
    if (!absent(forall)) {
      list = convert_arg("forall", [&] { return forall_list_from_python(forall); });
    }
    return record_to_python(Make(std::move(n), std::move(e), std::move(list)));
  });
}

// The text forms and `_repr_latex_` of the record class of R.
template <class R>
struct ModelPartForms {
  static std::string str(const R& r) { return display(r); }
  static std::string repr(const R& r) { return display(r); }
  static PyObject* repr_latex(PyObject* self, PyObject*) {
    return guarded([&] { return to_str(latex_display(payload<R>(self))); });
  }
  static constexpr PyMethodDef repr_latex_def = {"_repr_latex_", &repr_latex, METH_NOARGS,
                                                 "_repr_latex_($self)\n--\n\n"};
};

}  // namespace quennic
