/*
 * Exposes array lengths to Python as the ArrayLength class and supplies the argument and result
 * helpers for `len_at`. The constructor converts its arguments, lets PyArrayLength::try_new check
 * the axis and wraps the record as a new object; the getters read from the tree that this object
 * holds. For `len_at`, read_len_at_args comes first, and len_at_result later adds the texts to a
 * length that already has its array and axis.
 */
#include "model/expression/classes_py.hpp"
#include "model/expression/operand/operand_classes_py.hpp"
#include "model/visitor.hpp"

namespace quennic {
namespace {

constexpr ClassId kId = ClassId::ArrayLength;

constexpr const char* kDoc =
    "ArrayLength(array, axis, *, latex=None, description=None)\n--\n\n"
    "A class for referring to the length of an array at a given axis.\n\n"
    "The ArrayLength class refers to the number of elements along one axis of an array.\n\n"
    "It is not meant to be constructed directly: use the `len_at` method of a\n"
    "`Placeholder`, `Element` or `Subscript` object instead.\n\n"
    "Attributes\n"
    "----------\n"
    "- `array` (`Placeholder | Element | Subscript`): A variable with `ndim >= 1`.\n"
    "- `axis` (`int`): An axis index. An n-dimensional variable has n axes: axis 0 is\n"
    "  the outermost and axis n-1 the innermost.\n"
    "- `description` (`str | None`): A description of the array length.\n\n"
    "Raises\n"
    "------\n"
    "- `ModelingError`: If `axis` >= `array.ndim`.\n\n"
    "Examples\n"
    "--------\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> a = qn.Placeholder(\"a\", ndim=2)\n"
    ">>> N = a.len_at(0, latex=\"N\")\n"
    "```\n";

// The reference points into the tree held by self, so it must not be used after self is released.
const PyArrayLength& record(PyObject* self) {
  return held_expression(self).get<PyArrayLength>();
}

const char* kKwlist[] = {"array", "axis", "latex", "description", nullptr};

// A copy of a Placeholder, Element or Subscript object's record; nothing
// else about the array is checked here.
Array array_from_python(PyObject* obj) {
  // The class test before each get matters, because get must be asked for the record that the tree
  // really holds.
  if (is_instance(obj, ClassId::Placeholder)) return held_expression(obj).get<PyPlaceholder>();
  if (is_instance(obj, ClassId::Element)) return held_expression(obj).get<PyElement>();
  if (is_instance(obj, ClassId::Subscript)) return held_expression(obj).get<PySubscript>();
  union_error(
      "Array",
      {
          {"Placeholder", field_error("Array::Placeholder.0", class_error(obj, "Placeholder"))},
          {"Element", field_error("Array::Element.0", class_error(obj, "Element"))},
          {"SubscriptedVariable",
           field_error("Array::SubscriptedVariable.0", class_error(obj, "Subscript"))},
      })
      .raise();
}

PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject *array = nullptr, *axis = nullptr, *latex = nullptr, *description = nullptr;
    // array and axis are required and may be positional, while latex and description are
    // keyword-only. An optional argument that is left out stays nullptr.
    parse_args(args, kwargs, "OO|$OO:ArrayLength", kKwlist, &array, &axis, &latex, &description);
    Array a = convert_arg("array", [&] { return array_from_python(array); });
    std::uint64_t x = convert_arg("axis", [&] { return to_u64(axis); });
    auto l = convert_arg("latex", [&] { return to_opt_string(latex); });
    auto d = convert_arg("description", [&] { return to_opt_string(description); });
    // try_new takes latex before description, in the order of the Python signature and not of the
    // record's fields.
    return to_python(PyArrayLength::try_new(std::move(a), x, std::move(l), std::move(d)));
  });
}

PyObject* get_array(PyObject* self, void*) {
  return guarded([&] { return array_to_python(record(self).array); });
}
PyObject* get_axis(PyObject* self, void*) {
  // Needs no guard: the C API call reports failure by returning null with a Python error set,
  // which is what a getter must return.
  return PyLong_FromUnsignedLongLong(record(self).axis);
}
PyObject* get_description(PyObject* self, void*) {
  const auto& d = record(self).description;
  if (!d) Py_RETURN_NONE;
  return guarded([&] { return to_str(*d); });
}

// The null setters make the attributes read-only, and the all-null entry ends the table. The type
// refers to this array after set-up, so it must keep static storage.
PyGetSetDef kGetSet[] = {
    {"array", &get_array, nullptr, nullptr, nullptr},
    {"axis", &get_axis, nullptr, nullptr, nullptr},
    {"description", &get_description, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const char* kLenAtKwlist[] = {"axis", "latex", "description", nullptr};

}  // namespace

LenAtArgs read_len_at_args(PyObject* args, PyObject* kwargs) {
  PyObject *axis = nullptr, *latex = nullptr, *description = nullptr;
  // Only axis may be positional; latex and description must be named.
  parse_args(args, kwargs, "O|$OO:len_at", kLenAtKwlist, &axis, &latex, &description);
  LenAtArgs a;
  a.axis = convert_arg("axis", [&] { return to_u64(axis); });
  a.latex = convert_arg("latex", [&] { return to_opt_string(latex); });
  a.description = convert_arg("description", [&] { return to_opt_string(description); });
  return a;
}

// Overwrites both texts, even with empty optionals. `a.axis` is not read, so the caller must
// already have put the axis into `length`.
PyObject* len_at_result(PyArrayLength length, LenAtArgs a) {
  length.custom_latex = std::move(a.latex);
  length.description = std::move(a.description);
  return to_python(std::move(length));
}

void add_method(nb::handle cls, PyMethodDef* def) {
  // The descriptor keeps the pointer to `def` without copying it, so `def` must live as long as
  // the class.
  nb::object descr = nb::steal(PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(cls.ptr()), def));
  if (!descr || PyObject_SetAttrString(cls.ptr(), def->ml_name, descr.ptr()) != 0) {
    // Both calls above leave a Python error set on failure, and python_error picks up that pending
    // error.
    throw nb::python_error();
  }
}

PyObject* array_to_python(const Array& a) {
  // Each record converts implicitly to an Expression, which selects the expression overload of
  // to_python. The result is a new object, so reading `array` twice does not give the same Python
  // object.
  return std::visit([](const auto& r) { return to_python(r); }, a);
}

// Registers the class with its getters and constructor; this must run before an ArrayLength object
// can be created.
void init_array_length() {
  Slots slots;
  slots.add(Py_tp_getset, kGetSet);
  expression_class<kId>(kDoc, slots, &construct);
}

}  // namespace quennic
