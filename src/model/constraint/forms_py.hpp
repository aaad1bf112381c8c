// The text and LaTeX forms that Constraint and CustomPenaltyTerm share:
// `str` and `repr` give the display form, `_repr_latex_` the notebook display.
#pragma once

#include "frame/frame.hpp"
#include "model/print/model_print.hpp"

namespace quennic {

// `Record` reads an object's record.
template <auto Record>
struct ModelPartForms {
  static PyObject* display_slot(PyObject* self) {
    return guarded([&] { return to_str(display(Record(self))); });
  }
  static PyObject* repr_latex(PyObject* self, PyObject*) {
    return guarded([&] { return to_str(latex_display(Record(self))); });
  }
  // `str` and `repr`.
  static Slots& text_slots(Slots& slots) {
    return slots.add(Py_tp_str, reinterpret_cast<void*>(&display_slot))
        .add(Py_tp_repr, reinterpret_cast<void*>(&display_slot));
  }
  static constexpr PyMethodDef repr_latex_def = {"_repr_latex_", &repr_latex, METH_NOARGS,
                                                 "_repr_latex_($self)\n--\n\n"};
};

}  // namespace quennic
