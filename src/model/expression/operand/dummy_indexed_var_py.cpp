/*
 * Reads the index of a decision variable's `[]` from Python and defines the DummyIndexedVar class
 * with its sum and prod methods. An index is tried as a single expression, then as a slice, then
 * as a sequence, and what fits none of these raises IndexError. If a slice is present, the
 * converted items go to PyDummyIndexedVar::try_new, and the resulting object holds them until sum
 * or prod turns it into a reduction. Conversion errors inside a slice are carried along as values
 * rather than thrown at once.
 */
#include "model/expression/expression_py.hpp"
#include "model/expression/operand/decision_var/decision_var_py.hpp"

namespace quennic {

namespace {

// A slice's `start`, `stop` or `step`; a conversion error is kept for the
// moment the dummy is built.
SlicePart slice_part(PyObject* slice, const char* attr) {
  nb::object value = nb::steal(PyObject_GetAttrString(slice, attr));
  if (!value) throw nb::python_error();
  if (value.is_none()) return std::monostate{};
  // Just the library's own Error is stored; a Python exception raised during the conversion passes
  // through immediately.
  try {
    return expression_from_python(value.ptr());
  } catch (Error& e) {
    return std::move(e);
  }
}

Slice slice_from_python(PyObject* slice) {
  // Braced initializers run from left to right, so start is read before stop and stop before step.
  // `x[2:]` gives an expression followed by two empty parts.
  return Slice{slice_part(slice, "start"), slice_part(slice, "stop"), slice_part(slice, "step")};
}

// The entries of a sequence index: plain subscripts when none is a slice.
std::optional<DecisionVarIndex> index_from_sequence(PyObject* index) {
  // A tuple of the entries: converting them may run Python code.
  nb::object fast = nb::steal(PySequence_Tuple(index));
  // An index whose conversion to a tuple is refused gives nullopt, which the caller reports as an
  // invalid index.
  if (!fast) {
    clear_refusal(Refusal::Type);
    return std::nullopt;
  }
  Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.ptr());
  std::vector<Item> items;
  items.reserve(static_cast<std::size_t>(n));
  bool has_slice = false;
  for (Py_ssize_t i = 0; i < n; ++i) {
    // A borrowed reference, kept alive by the tuple in `fast` even if converting an entry changes
    // the original list.
    PyObject* entry = PySequence_Fast_GET_ITEM(fast.ptr(), i);
    if (PySlice_Check(entry)) {
      items.emplace_back(slice_from_python(entry));
      has_slice = true;
    } else if (auto e = try_expression_from_python(entry)) {
      items.emplace_back(std::move(*e));
    } else {
      // One unreadable entry rejects the whole index, so the error message shows the full index
      // and not the entry.
      return std::nullopt;
    }
  }
  if (has_slice) return DecisionVarIndex(std::move(items));
  std::vector<Expression> subscripts;
  subscripts.reserve(items.size());
  // Without a slice each item holds an Expression, so this get cannot fail. An empty tuple, as in
  // `x[()]`, also arrives here and gives an empty subscript list.
  for (Item& item : items) subscripts.push_back(std::move(std::get<Expression>(item)));
  return DecisionVarIndex(std::move(subscripts));
}

// The object's repr; the type's name where that text has no UTF-8 form.
std::string repr_text(PyObject* obj) {
  nb::object r = nb::steal(PyObject_Repr(obj));
  if (!r) throw nb::python_error();
  Py_ssize_t n;
  // The buffer belongs to `r`, so the text is copied before returning. Passing the length keeps
  // embedded null characters. The call fails for text with lone surrogates, which UTF-8 cannot
  // encode.
  if (const char* c = PyUnicode_AsUTF8AndSize(r.ptr(), &n)) return std::string(c, n);
  clear_refusal(Refusal::Encoding);
  return std::string("<") + Py_TYPE(obj)->tp_name + " object>";
}

}  // namespace

DecisionVarIndex decision_var_index_from_python(PyObject* index) {
  // Tried first, so an object that converts to an expression counts as one subscript even if it
  // also behaves like a sequence.
  if (auto e = try_expression_from_python(index)) {
    return std::vector<Expression>{std::move(*e)};
  }
  if (PySlice_Check(index)) return std::vector<Item>{slice_from_python(index)};
  // A Python string is a sequence too; it is kept out here so that it is reported whole instead of
  // being split into characters.
  if (!PyUnicode_Check(index) && PySequence_Check(index)) {
    if (auto converted = index_from_sequence(index)) return std::move(*converted);
  }
  raise(ErrorKind::IndexError, "Invalid index: " + repr_text(index));
}

namespace {

// Has no signature line because the class cannot be constructed from Python.
constexpr const char* kDoc =
    "A class for representing a subscripted variable with dummy indices\n\n"
    "The DummyIndexedVar class is an intermediate representation to support syntactic sugar\n"
    "of sum/prod with slices: indexing a decision variable with a slice gives an object of\n"
    "this class, which `sum()` and `prod()` turn into a `SumOp` or `ProdOp` object.\n\n"
    "Note\n"
    "----\n"
    "The DummyIndexedVar class does not have a constructor.\n";

// The argument must be a string literal, since it is joined with its neighbours at compile time.
// With "sum" the example line reads `x[:, j].sum()` compared with `qn.sum(i, x[i, j])`. The names
// and defaults described here repeat what dummy_element and try_new produce, so they must change
// together.
#define DUMMY_NOTE(word)                                                                         \
  "Note\n"                                                                                       \
  "----\n"                                                                                       \
  "A dummy index is created automatically for each slice:\n\n"                                   \
  "- its name is `__dummy_{decision_var.name}_{axis}`, where `axis` is the axis of the slice,\n" \
  "- it belongs to a range whose start defaults to 0 and whose end defaults to the length\n"     \
  "  of the axis,\n"                                                                             \
  "- its description is `dummy index at {axis} for {decision_var.name}`,\n"                      \
  "- its LaTeX representation is `\\ast_{axis}`.\n\n"                                            \
  "Examples\n"                                                                                   \
  "--------\n"                                                                                   \
  "```python\n"                                                                                  \
  ">>> import quennic as qn\n"                                                                   \
  ">>> n = qn.Placeholder(\"n\")\n"                                                              \
  ">>> x = qn.BinaryVar(\"x\", shape=(n, n))\n"                                                  \
  ">>> i = qn.Element(\"__dummy_x_0\", belong_to=n)\n"                                           \
  ">>> j = qn.Element(\"j\", belong_to=n)\n"                                                     \
  ">>> assert qn.is_same(x[:, j]." word "(), qn." word                                           \
  "(i, x[i, j]))\n"                                                                              \
  "```\n"

// `$self` marks the bound argument, which Python leaves out of the signature it displays for a
// bound method.
constexpr const char* kSumDoc =
    "sum($self)\n--\n\n"
    "Take a sum of the decision variable over the elements for which the slice is given and "
    "return a SumOp object.\n\n"
    "Returns\n"
    "-------\n"
    "`SumOp`: The summation over the dummy indices.\n\n" DUMMY_NOTE("sum");

constexpr const char* kProdDoc =
    "prod($self)\n--\n\n"
    "Take a prod of the decision variable over the elements for which the slice is given and "
    "return a `ProdOp` object.\n\n"
    "Returns\n"
    "-------\n"
    "`ProdOp`: The product over the dummy indices.\n\n" DUMMY_NOTE("prod");

#undef DUMMY_NOTE

PyObject* sum(PyObject* self, PyObject*) {
  // try_reduce is const and works on copies of the stored variable and elements, so sum and prod
  // may be called repeatedly on one object.
  return guarded(
      [&] { return to_python(payload<PyDummyIndexedVar>(self).try_reduce(ReductionOpKind::Sum)); });
}

PyObject* prod(PyObject* self, PyObject*) {
  return guarded([&] {
    return to_python(payload<PyDummyIndexedVar>(self).try_reduce(ReductionOpKind::Prod));
  });
}

// The method descriptors keep pointers into this table, so it needs static lifetime; the null
// entry ends it.
PyMethodDef kMethods[] = {
    {"sum", &sum, METH_NOARGS, kSumDoc},
    {"prod", &prod, METH_NOARGS, kProdDoc},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void init_dummy_indexed_var() {
  Slots slots;
  // Instances come from the `[]` operator of the decision variables, which fills in the payload
  // that sum and prod read. A constructor callable from Python would have no index to build it
  // from.
  slots.no_constructor().methods(kMethods);
  make_class<PyDummyIndexedVar>(ClassId::DummyIndexedVar, kDoc, slots);
}

}  // namespace quennic
