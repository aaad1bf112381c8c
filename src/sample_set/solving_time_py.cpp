/*
 * Makes the Python class SolvingTime from PySolvingTime, a record of optional float timings with a
 * method for their total. SolvingTimeSpec describes the class and init_solving_time passes it to
 * RecordClass.
 */
#include "sample_set/classes_py.hpp"

namespace quennic {
namespace {

// No guarded wrapper is used: if the float cannot be made, PyFloat_FromDouble returns null with
// the error set, and that goes straight back to Python.
PyObject* total(PyObject* self, PyObject*) {
  return PyFloat_FromDouble(payload<PySolvingTime>(self).total());
}

struct SolvingTimeSpec {
  using Record = PySolvingTime;
  static constexpr const char* doc =
      "SolvingTime(compiling_time=0.0, transpiling_time=0.0, preprocess_time=0.0, "
      "solving_time=0.0, decoding_time=0.0, postprocess_time=0.0)\n--\n\n";
  // Keep the order in step with the signature in `doc`, which is plain text that nothing compares
  // with this list.
  static constexpr RecordField<PySolvingTime> fields[] = {
      field_of<&PySolvingTime::compiling_time, FloatConv>("compiling_time").optional(),
      field_of<&PySolvingTime::transpiling_time, FloatConv>("transpiling_time").optional(),
      field_of<&PySolvingTime::preprocess_time, FloatConv>("preprocess_time").optional(),
      field_of<&PySolvingTime::solving_time, FloatConv>("solving_time").optional(),
      field_of<&PySolvingTime::decoding_time, FloatConv>("decoding_time").optional(),
      field_of<&PySolvingTime::postprocess_time, FloatConv>("postprocess_time").optional(),
  };
  static std::string repr(const PySolvingTime& t) { return text_of(t); }
  static inline PyMethodDef methods[] = {
      {"total", total, METH_NOARGS, "total($self)\n--\n\n"},
      {nullptr, nullptr, 0, nullptr},
  };
};

}  // namespace

void init_solving_time() {
  RecordClass<SolvingTimeSpec>::init();
}

}  // namespace quennic
