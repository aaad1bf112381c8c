// The text and LaTeX forms that Constraint and CustomPenaltyTerm share:
// `str` and `repr` give the display form, `_repr_latex_` the notebook display.
#pragma once

#include "frame/record_class.hpp"
#include "model/print/model_print.hpp"

namespace quennic {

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
