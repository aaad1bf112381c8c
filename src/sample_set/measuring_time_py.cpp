#include "sample_set/classes_py.hpp"

namespace quennic {
namespace {

constexpr const char* kDoc = "MeasuringTime(solving_time=None, system_time=None)\n--\n\n";

const char* kKwlist[] = {"solving_time", "system_time", nullptr};

PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject *solving = nullptr, *system = nullptr;
    parse_args(args, kwargs, "|OO:MeasuringTime", kKwlist, &solving, &system);
    PyMeasuringTime t;
    if (!absent(solving)) {
      t.solving_time =
          convert_arg("solving_time", [&] { return solving_time_from_python(solving); });
    }
    if (!absent(system)) {
      t.system_time = convert_arg("system_time", [&] { return system_time_from_python(system); });
    }
    return new_instance(ClassId::MeasuringTime, t);
  });
}

PyObject* total(PyObject* self, PyObject*) {
  return PyFloat_FromDouble(measuring_time_from_python(self).total());
}

PyObject* view_solving_time(PyObject* self, PyObject*) {
  return guarded([&] {
    return new_instance(ClassId::SolvingTime, measuring_time_from_python(self).solving_time);
  });
}

PyObject* view_system_time(PyObject* self, PyObject*) {
  return guarded([&] {
    return new_instance(ClassId::SystemTime, measuring_time_from_python(self).system_time);
  });
}

PyObject* repr(PyObject* self) {
  return guarded([&] { return text_of(measuring_time_from_python(self)); });
}

PyMethodDef kMethods[] = {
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

}  // namespace

PyObject* measuring_time_to_python(const PyMeasuringTime& t) {
  return new_instance(ClassId::MeasuringTime, t);
}

const PyMeasuringTime& measuring_time_from_python(PyObject* obj) {
  if (!is_instance(obj, ClassId::MeasuringTime)) class_error(obj, "MeasuringTime").raise();
  return payload<PyMeasuringTime>(obj);
}

void init_measuring_time() {
  Slots slots;
  slots.constructor(&construct).methods(kMethods).add(Py_tp_repr, reinterpret_cast<void*>(&repr));
  make_class<PyMeasuringTime>(ClassId::MeasuringTime, kDoc, slots);
}

}  // namespace quennic
