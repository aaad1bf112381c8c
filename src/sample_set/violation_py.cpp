#include "sample_set/classes_py.hpp"
#include "sample_set/values_py.hpp"

namespace quennic {
namespace {

constexpr const char* kDoc = "Violation(name, total_violation, expr_values)\n--\n\n";

const char* kKwlist[] = {"name", "total_violation", "expr_values", nullptr};

PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject *name = nullptr, *total = nullptr, *values = nullptr;
    parse_args(args, kwargs, "OOO:Violation", kKwlist, &name, &total, &values);
    PyViolation v;
    v.name = convert_arg("name", [&] { return str_from_python(name); });
    v.total_violation = convert_arg("total_violation", [&] { return to_f64(total); });
    v.expr_values = convert_arg("expr_values", [&] { return tuple_map_from_python(values); });
    return violation_to_python(std::move(v));
  });
}

PyObject* name(PyObject* self) {
  return to_str(violation_from_python(self).name);
}
PyObject* total_violation(PyObject* self) {
  return PyFloat_FromDouble(violation_from_python(self).total_violation);
}
PyObject* expr_values(PyObject* self) {
  return tuple_map_to_python(violation_from_python(self).expr_values);
}

PyGetSetDef kGetSet[] = {
    attribute<&name>("name"),
    attribute<&total_violation>("total_violation"),
    attribute<&expr_values>("expr_values"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* str(PyObject* self) {
  return guarded([&] { return text_of(violation_from_python(self), false); });
}
PyObject* repr(PyObject* self) {
  return guarded([&] { return text_of(violation_from_python(self), true); });
}

}  // namespace

PyObject* violation_to_python(PyViolation v) {
  return new_instance(ClassId::Violation, std::move(v));
}

const PyViolation& violation_from_python(PyObject* obj) {
  if (!is_instance(obj, ClassId::Violation)) class_error(obj, "Violation").raise();
  return payload<PyViolation>(obj);
}

void init_violation() {
  Slots slots;
  slots.constructor(&construct)
      .add(Py_tp_getset, kGetSet)
      .add(Py_tp_str, reinterpret_cast<void*>(&str))
      .add(Py_tp_repr, reinterpret_cast<void*>(&repr));
  make_class<PyViolation>(ClassId::Violation, kDoc, slots);
}

}  // namespace quennic
