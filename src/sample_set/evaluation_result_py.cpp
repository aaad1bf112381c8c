#include "sample_set/classes_py.hpp"
#include "sample_set/values_py.hpp"

namespace quennic {
namespace {

constexpr const char* kDoc =
    "EvaluationResult(objective=0.0, constraints=..., penalties=...)\n--\n\n";

const char* kKwlist[] = {"objective", "constraints", "penalties", nullptr};

ViolationMap violations_from_python(const char* argument, PyObject* obj) {
  return convert_arg(argument, [&] {
    return str_map_from_python<ViolationMap>(obj,
                                             [](PyObject* v) { return violation_from_python(v); });
  });
}

PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject *objective = nullptr, *constraints = nullptr, *penalties = nullptr;
    parse_args(args, kwargs, "|OOO:EvaluationResult", kKwlist, &objective, &constraints,
               &penalties);
    PyEvaluation e;
    if (objective) e.objective = convert_arg("objective", [&] { return to_f64(objective); });
    if (constraints) e.constraints = violations_from_python("constraints", constraints);
    if (penalties) e.penalties = violations_from_python("penalties", penalties);
    return evaluation_to_python(std::move(e));
  });
}

PyObject* violations_to_python(const ViolationMap& map) {
  nb::object out = nb::steal(PyDict_New());
  if (!out) throw_python_error();
  for (const auto& [key, violation] : map) {
    nb::object k = nb::steal(to_str(key));
    nb::object v = nb::steal(violation_to_python(violation));
    if (PyDict_SetItem(out.ptr(), k.ptr(), v.ptr()) != 0) throw_python_error();
  }
  return out.release().ptr();
}

PyObject* objective(PyObject* self) {
  return PyFloat_FromDouble(evaluation_from_python(self).objective);
}
PyObject* constraints(PyObject* self) {
  return violations_to_python(evaluation_from_python(self).constraints);
}
PyObject* penalties(PyObject* self) {
  return violations_to_python(evaluation_from_python(self).penalties);
}

PyGetSetDef kGetSet[] = {
    attribute<&objective>("objective"),
    attribute<&constraints>("constraints"),
    attribute<&penalties>("penalties"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* str(PyObject* self) {
  return guarded([&] { return text_of(evaluation_from_python(self), false); });
}
PyObject* repr(PyObject* self) {
  return guarded([&] { return text_of(evaluation_from_python(self), true); });
}

}  // namespace

PyObject* evaluation_to_python(PyEvaluation e) {
  return new_instance(ClassId::EvaluationResult, std::move(e));
}

const PyEvaluation& evaluation_from_python(PyObject* obj) {
  if (!is_instance(obj, ClassId::EvaluationResult)) class_error(obj, "EvaluationResult").raise();
  return payload<PyEvaluation>(obj);
}

void init_evaluation_result() {
  Slots slots;
  slots.constructor(&construct)
      .add(Py_tp_getset, kGetSet)
      .add(Py_tp_str, reinterpret_cast<void*>(&str))
      .add(Py_tp_repr, reinterpret_cast<void*>(&repr));
  make_class<PyEvaluation>(ClassId::EvaluationResult, kDoc, slots);
}

}  // namespace quennic
