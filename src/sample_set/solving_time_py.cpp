#include "sample_set/classes_py.hpp"

namespace quennic {
namespace {

constexpr const char* kDoc =
    "SolvingTime(compiling_time=0.0, transpiling_time=0.0, preprocess_time=0.0, "
    "solving_time=0.0, decoding_time=0.0, postprocess_time=0.0)\n--\n\n";

// The fields in order, with the names of the constructor's parameters.
constexpr double PySolvingTime::*kFields[] = {
    &PySolvingTime::compiling_time,  &PySolvingTime::transpiling_time,
    &PySolvingTime::preprocess_time, &PySolvingTime::solving_time,
    &PySolvingTime::decoding_time,   &PySolvingTime::postprocess_time};
const char* kKwlist[] = {"compiling_time", "transpiling_time", "preprocess_time",
                         "solving_time",   "decoding_time",    "postprocess_time",
                         nullptr};

PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject* given[6] = {};
    parse_args(args, kwargs, "|OOOOOO:SolvingTime", kKwlist, &given[0], &given[1], &given[2],
               &given[3], &given[4], &given[5]);
    PySolvingTime t;
    for (std::size_t i = 0; i < 6; ++i) {
      if (given[i]) t.*kFields[i] = convert_arg(kKwlist[i], [&] { return to_f64(given[i]); });
    }
    return new_instance(ClassId::SolvingTime, t);
  });
}

template <std::size_t I>
PyObject* field(PyObject* self) {
  return PyFloat_FromDouble(solving_time_from_python(self).*kFields[I]);
}

PyGetSetDef kGetSet[] = {
    attribute<&field<0>>("compiling_time"),        attribute<&field<1>>("transpiling_time"),
    attribute<&field<2>>("preprocess_time"),       attribute<&field<3>>("solving_time"),
    attribute<&field<4>>("decoding_time"),         attribute<&field<5>>("postprocess_time"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* total(PyObject* self, PyObject*) {
  return PyFloat_FromDouble(solving_time_from_python(self).total());
}

PyObject* repr(PyObject* self) {
  return guarded([&] { return text_of(solving_time_from_python(self)); });
}

PyMethodDef kMethods[] = {
    {"total", total, METH_NOARGS, "total($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

const PySolvingTime& solving_time_from_python(PyObject* obj) {
  if (!is_instance(obj, ClassId::SolvingTime)) class_error(obj, "SolvingTime").raise();
  return payload<PySolvingTime>(obj);
}

void init_solving_time() {
  Slots slots;
  slots.constructor(&construct)
      .methods(kMethods)
      .add(Py_tp_getset, kGetSet)
      .add(Py_tp_repr, reinterpret_cast<void*>(&repr));
  make_class<PySolvingTime>(ClassId::SolvingTime, kDoc, slots);
}

}  // namespace quennic
