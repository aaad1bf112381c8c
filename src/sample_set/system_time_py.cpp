#include "sample_set/classes_py.hpp"

namespace quennic {
namespace {

constexpr const char* kDoc =
    "SystemTime(posting_time=None, request_queuing_time=None, fetching_problem_time=None, "
    "fetching_result_time=None, deserialize_time=None)\n--\n\n";

constexpr std::optional<double> PySystemTime::*kFields[] = {
    &PySystemTime::posting_time, &PySystemTime::request_queuing_time,
    &PySystemTime::fetching_problem_time, &PySystemTime::fetching_result_time,
    &PySystemTime::deserialize_time};
const char* kKwlist[] = {"posting_time",         "request_queuing_time", "fetching_problem_time",
                         "fetching_result_time", "deserialize_time",     nullptr};

PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject* given[5] = {};
    parse_args(args, kwargs, "|OOOOO:SystemTime", kKwlist, &given[0], &given[1], &given[2],
               &given[3], &given[4]);
    PySystemTime t;
    for (std::size_t i = 0; i < 5; ++i) {
      if (!absent(given[i])) {
        t.*kFields[i] = convert_arg(kKwlist[i], [&] { return to_f64(given[i]); });
      }
    }
    return new_instance(ClassId::SystemTime, t);
  });
}

template <std::size_t I>
PyObject* field(PyObject* self) {
  std::optional<double> v = system_time_from_python(self).*kFields[I];
  if (v) return PyFloat_FromDouble(*v);
  Py_RETURN_NONE;
}

PyGetSetDef kGetSet[] = {
    attribute<&field<0>>("posting_time"),          attribute<&field<1>>("request_queuing_time"),
    attribute<&field<2>>("fetching_problem_time"), attribute<&field<3>>("fetching_result_time"),
    attribute<&field<4>>("deserialize_time"),      {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* repr(PyObject* self) {
  return guarded([&] { return text_of(system_time_from_python(self)); });
}

}  // namespace

const PySystemTime& system_time_from_python(PyObject* obj) {
  if (!is_instance(obj, ClassId::SystemTime)) class_error(obj, "SystemTime").raise();
  return payload<PySystemTime>(obj);
}

void init_system_time() {
  Slots slots;
  slots.constructor(&construct)
      .add(Py_tp_getset, kGetSet)
      .add(Py_tp_repr, reinterpret_cast<void*>(&repr));
  make_class<PySystemTime>(ClassId::SystemTime, kDoc, slots);
}

}  // namespace quennic
