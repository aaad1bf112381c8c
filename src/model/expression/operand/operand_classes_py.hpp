// The creators of the operand classes, called by the module body, and the
// pieces that several of them share: item access, `len_at` and the objects
// made from sets, arrays and subscripted variables.
#pragma once

#include "frame/record_class.hpp"
#include "model/expression/expression.hpp"
#include "model/expression/expression_py.hpp"

namespace quennic {

template <>
inline constexpr ClassId record_class<PyRange> = ClassId::Range;

void init_number_lit();
void init_placeholder();
void init_range();
void init_element();
void init_subscript();
void init_array_length();

// ---- item access ---------------------------------------------------------

// The index of `[]`: one expression, or a sequence (not a str) of
// expressions; the list's own checks follow.
SubscriptList subscript_list_from_python(PyObject* index);

// Runs `f`; a ModelingError becomes an error of `kind` whose message is
// "ModelingError: " and the original message.
template <class F>
auto modeling_error_as(ErrorKind kind, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const Error& e) {
    if (e.kind() != ErrorKind::ModelingError) throw;
    raise(kind, "ModelingError: " + e.message());
  }
}

// The `[]` of Placeholder, Element and Subscript on a copy of `record`: a
// scalar is refused (TypeError) before the index is read, then too many
// subscripts (IndexError).
template <class Record>
PyObject* subscript_item(const Record& record, PyObject* index) {
  SubscriptedVariable variable =
      modeling_error_as(ErrorKind::TypeError, [&] { return subscripted_variable(record); });
  SubscriptList list = subscript_list_from_python(index);
  PySubscript s = modeling_error_as(ErrorKind::IndexError, [&] {
    return PySubscript::try_new(std::move(variable), std::move(list));
  });
  return to_python(Expression(std::move(s)));
}

// ---- len_at --------------------------------------------------------------

// The arguments of `len_at(axis, *, latex=None, description=None)`.
struct LenAtArgs {
  std::uint64_t axis;
  OptText latex;
  OptText description;
};
LenAtArgs read_len_at_args(PyObject* args, PyObject* kwargs);
// The array length `length` with the LaTeX and description of `a`, as an
// ArrayLength object.
PyObject* len_at_result(PyArrayLength length, LenAtArgs a);
constexpr const char* kLenAtDoc = "len_at($self, axis, *, latex=None, description=None)\n--\n\n";

// Adds one method (a builtin method with its text signature) to a class
// after its creation.
void add_method(nb::handle cls, PyMethodDef* def);

// `[]` and `len_at` of the classes whose objects hold an array record
// (Placeholder, Element, Subscript); `Record` reads an object's record.
template <auto Record>
struct ArrayAccess {
  static PyObject* getitem(PyObject* self, PyObject* index) {
    return guarded([&] { return subscript_item(Record(self), index); });
  }
  static PyObject* len_at(PyObject* self, PyObject* args, PyObject* kwargs) {
    return guarded([&] {
      LenAtArgs a = read_len_at_args(args, kwargs);
      return len_at_result(Record(self).length_at(a.axis), std::move(a));
    });
  }
  static inline PyMethodDef len_at_def = {"len_at", keywords_function(&len_at),
                                          METH_VARARGS | METH_KEYWORDS, kLenAtDoc};

  // Adds `[]` to the slots of a class.
  static Slots& subscript_slot(Slots& slots) {
    return slots.add(Py_mp_subscript, reinterpret_cast<void*>(&getitem));
  }
};

// ---- objects of the operands' parts --------------------------------------

// A Range, Placeholder, Element or Subscript object for a copy of the set.
PyObject* set_to_python(const Set& set);
// A Placeholder, Element, decision-variable or Subscript object.
PyObject* variable_to_python(const SubscriptedVariable& v);
// A Placeholder, Element or Subscript object.
PyObject* array_to_python(const Array& a);

// A tuple of `n` objects made by `item(k)`; MemoryError when `n` cannot be
// a tuple's size.
template <class F>
PyObject* tuple_of(std::uint64_t n, F&& item) {
  if (n > static_cast<std::uint64_t>(PY_SSIZE_T_MAX)) {
    raise(ErrorKind::MemoryError, "cannot make a tuple of " + std::to_string(n) + " items");
  }
  nb::object t = nb::steal(PyTuple_New(static_cast<Py_ssize_t>(n)));
  if (!t) throw nb::python_error();
  for (std::uint64_t k = 0; k < n; ++k) {
    PyObject* o = item(k);
    if (o == nullptr) throw nb::python_error();
    PyTuple_SET_ITEM(t.ptr(), static_cast<Py_ssize_t>(k), o);
  }
  return t.release().ptr();
}

}  // namespace quennic
