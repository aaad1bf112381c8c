/*
 * Converts forall lists from and to Python objects. Input is read as a single entry first and then
 * as a sequence of entries, and either reading must pass forall_list_try_from. Output is a list of
 * pairs, so an element given bare comes back as a pair with None.
 */
#include "model/forall/forall_py.hpp"

#include <utility>
#include <vector>

#include "model/expression/expression_py.hpp"

namespace quennic {

namespace {

// Callers check for ClassId::Element first.
const PyElement& held_element(PyObject* obj) {
  return held_expression(obj).get<PyElement>();
}

// An Element, or an exact pair of an Element and None or a condition.
std::optional<Forall> try_entry(PyObject* obj) {
  if (is_instance(obj, ClassId::Element)) return Forall{held_element(obj), std::nullopt};
  if (!PyTuple_Check(obj) || PyTuple_GET_SIZE(obj) != 2) return std::nullopt;
  PyObject* first = PyTuple_GET_ITEM(obj, 0);
  PyObject* second = PyTuple_GET_ITEM(obj, 1);
  if (!is_instance(first, ClassId::Element)) return std::nullopt;
  if (second == Py_None) return Forall{held_element(first), std::nullopt};
  auto id = class_of(second);
  if (!id || !is_condition_class(*id)) return std::nullopt;
  return Forall{held_element(first), held_condition(second)};
}

// Turns a broken list rule into nullopt, dropping its message; exceptions other than Error pass
// through.
std::optional<ForallList> try_checked(std::vector<Forall> entries) {
  try {
    return forall_list_try_from(std::move(entries));
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<ForallList> try_forall_list_from_python(PyObject* obj) {
  // Tried first because a pair is itself a sequence: (i, None) is one entry, not two.
  if (auto entry = try_entry(obj)) {
    std::vector<Forall> one;
    one.push_back(std::move(*entry));
    if (auto list = try_checked(std::move(one))) return list;
  }
  // A str passes PySequence_Check too, and an empty one would otherwise yield an empty list.
  if (PyUnicode_Check(obj) || !PySequence_Check(obj)) return std::nullopt;
  // Keeps the items alive while the loop below borrows them.
  nb::object fast = nb::steal(PySequence_Fast(obj, ""));
  if (!fast) {
    clear_refusal(Refusal::Type);
    return std::nullopt;
  }
  Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.ptr());
  std::vector<Forall> entries;
  entries.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t k = 0; k < n; ++k) {
    auto entry = try_entry(PySequence_Fast_GET_ITEM(fast.ptr(), k));
    if (!entry) return std::nullopt;
    entries.push_back(std::move(*entry));
  }
  // Checked as a whole, since duplicates and scope depend on the other entries; an empty sequence
  // gives an empty list.
  return try_checked(std::move(entries));
}

ForallList forall_list_from_python(PyObject* obj) {
  if (auto list = try_forall_list_from_python(obj)) return std::move(*list);
  raise(ErrorKind::TypeError, "failed to create a forall list object");
}

PyObject* forall_list_to_python(const ForallList& list) {
  nb::object out = nb::steal(PyList_New(static_cast<Py_ssize_t>(list.size())));
  if (!out) throw nb::python_error();
  for (std::size_t k = 0; k < list.size(); ++k) {
    nb::object element = nb::steal(to_python(Expression(list[k].element)));
    if (!element) throw nb::python_error();
    nb::object condition =
        list[k].condition ? nb::steal(to_python(*list[k].condition)) : nb::none();
    if (!condition) throw nb::python_error();
    // The tuple takes its own references, so the two handles still release theirs.
    PyObject* pair = PyTuple_Pack(2, element.ptr(), condition.ptr());
    if (pair == nullptr) throw nb::python_error();
    // Hands over the reference to `pair`, which therefore needs no release here.
    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(k), pair);
  }
  return out.release().ptr();
}

}  // namespace quennic
