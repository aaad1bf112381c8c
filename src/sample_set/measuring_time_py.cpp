/*
 * Makes the Python class MeasuringTime from PyMeasuringTime. The constructor arguments are
 * described by the field table but are not attributes; Python code reads the two parts through the
 * view methods and the sum through total(). All methods reach the C++ record through the payload
 * of `self`.
 */
#include "sample_set/classes_py.hpp"

namespace quennic {
namespace {

// The reference points into the Python object, so it is valid only while `self` is alive, which
// the caller of a method ensures.
const PyMeasuringTime& record(PyObject* self) {
  return payload<PyMeasuringTime>(self);
}

// Needs no guarded(): adding doubles throws nothing, and a null from PyFloat_FromDouble already
// has its Python error set.
PyObject* total(PyObject* self, PyObject*) {
  return PyFloat_FromDouble(record(self).total());
}
PyObject* view_solving_time(PyObject* self, PyObject*) {
  return guarded([&] { return record_to_python(record(self).solving_time); });
}
PyObject* view_system_time(PyObject* self, PyObject*) {
  return guarded([&] { return record_to_python(record(self).system_time); });
}

struct MeasuringTimeSpec {
  using Record = PyMeasuringTime;
  // The part up to "--" is the signature CPython offers as __text_signature__; no description
  // follows it.
  static constexpr const char* doc = "MeasuringTime(solving_time=None, system_time=None)\n--\n\n";
  // Arguments only: the records are read through the views.
  static constexpr RecordField<PyMeasuringTime> fields[] = {
      field_of<&PyMeasuringTime::solving_time, RecordOf<PySolvingTime>>("solving_time")
          .optional()
          .unless_none()
          .no_attribute(),
      field_of<&PyMeasuringTime::system_time, RecordOf<PySystemTime>>("system_time")
          .optional()
          .unless_none()
          .no_attribute(),
  };
  static std::string repr(const PyMeasuringTime& t) { return text_of(t); }
  // Static and not const, as CPython takes a mutable table and keeps pointers into it. The null
  // entry ends it.
  static inline PyMethodDef methods[] = {
      {"total", total, METH_NOARGS,
       "total($self)\n--\n\n"
       "Returns the total time measurred, across both `SolvingTime` and `SystemTime`."},
      {"view_solving_time", view_solving_time, METH_NOARGS,
       "view_solving_time($self)\n--\n\n"
       "Returns a readonly view of the internal `SolvingTime` field."},
      {"view_system_time", view_system_time, METH_NOARGS,
       "view_system_time($self)\n--\n\n"
       "Returns a readonly view of the internal `SystemTime` field."},
      {nullptr, nullptr, 0, nullptr},
  };
};

}  // namespace

void init_measuring_time() {
  RecordClass<MeasuringTimeSpec>::init();
}

}  // namespace quennic
