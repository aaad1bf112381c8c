/*
 * Exposes the subscript record to Python as a class with read-only attributes, and converts Python
 * index objects into checked subscript lists. The getters borrow the record held by the Python
 * object and build new containers from it. Item access and the length method come from the shared
 * array access template, which reaches the record through the same accessor.
 */
#include "model/expression/classes_py.hpp"
#include "model/expression/operand/operand_classes_py.hpp"
#include "model/visitor.hpp"

namespace quennic {
namespace {

constexpr ClassId kId = ClassId::Subscript;

constexpr const char* kDoc =
    "A class for representing a subscripted variable\n\n"
    "Attributes\n"
    "----------\n"
    "- `variable`: The variable that is subscripted.\n"
    "- `subscripts` (`list`): The subscripts, the first for the variable's first axis.\n"
    "- `ndim` (`int`): The number of dimensions left after the subscripts.\n\n"
    "Note\n"
    "----\n"
    "The class has no constructor: subscripts are made by `[]` on a `Placeholder`,\n"
    "an `Element`, a decision variable or a `Subscript`.\n";

// The reference points into the expression that self holds, so it must not be used after self is
// released.
const PySubscript& record(PyObject* self) {
  return held_expression(self).get<PySubscript>();
}

// ---- attributes ----------------------------------------------------------

PyObject* get_variable(PyObject* self, void*) {
  return guarded([&] { return variable_to_python(record(self).variable); });
}
PyObject* get_subscripts(PyObject* self, void*) {
  return guarded([&] {
    const auto& items = record(self).subscripts.items;
    // The list is owned from the start, so an exception while converting an item frees the partly
    // filled list.
    nb::object list = nb::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
    if (!list) throw nb::python_error();
    for (std::size_t k = 0; k < items.size(); ++k) {
      // PyList_SET_ITEM takes over the reference it is given, so nothing is released here.
      PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(k), to_python(items[k]));
    }
    return list.release().ptr();
  });
}
PyObject* get_ndim(PyObject* self, void*) {
  return PyLong_FromUnsignedLongLong(record(self).ndim);
}

// A subscript of a decision variable reads the variable's declared lengths
// of the axes left (never past the end of that shape); any other subscript
// gives its own lengths.
PyObject* get_shape(PyObject* self, void*) {
  return guarded([&] {
    const PySubscript& s = record(self);
    if (const auto* box = std::get_if<Box<DecisionVar>>(&s.variable)) {
      const DecisionVar& d = **box;
      std::size_t first = s.subscripts.items.size();
      // With three declared lengths and one subscript, first is 1 and n is 2, giving d.shape[1]
      // and d.shape[2].
      std::size_t n = d.shape.size() > first ? d.shape.size() - first : 0;
      return tuple_of(n, [&](std::uint64_t k) { return to_python(d.shape[first + k]); });
    }
    // A fully subscripted variable has ndim 0 and gives an empty tuple, so the refusal of scalars
    // in length_at is not reached.
    return tuple_of(s.ndim, [&](std::uint64_t axis) { return to_python(s.length_at(axis)); });
  });
}

// The null setters make the attributes read-only, and the all-null entry ends the table.
PyGetSetDef kGetSet[] = {
    {"variable", &get_variable, nullptr, nullptr, nullptr},
    {"subscripts", &get_subscripts, nullptr, nullptr, nullptr},
    {"ndim", &get_ndim, nullptr, nullptr, nullptr},
    {"shape", &get_shape, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- methods and item access ---------------------------------------------

using Access = ArrayAccess<&record>;

}  // namespace

// The whole index is tried as a single expression first, so x[i] gives one subscript; otherwise,
// as in x[i, j], each item is converted in order. An empty tuple passes through as an empty list
// and is refused by try_from.
SubscriptList subscript_list_from_python(PyObject* index) {
  std::vector<Expression> items;
  if (auto e = try_expression_from_python(index)) {
    items.push_back(std::move(*e));
  } else {
    // The tuple macros below do no type check, so they rely on to_sequence returning a tuple.
    nb::object seq = to_sequence(index);
    for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(seq.ptr()); ++k) {
      items.push_back(expression_from_python(PyTuple_GET_ITEM(seq.ptr(), k)));
    }
  }
  return SubscriptList::try_from(std::move(items));
}

PyObject* variable_to_python(const SubscriptedVariable& v) {
  return std::visit(
      Overloaded{
          [](const PyPlaceholder& p) { return to_python(p); },
          [](const AnyOf<Box<PyElement>, Box<DecisionVar>, Box<PySubscript>> auto& b) {
            // The box is wrapped directly instead of through expr_from, whose scalar check does
            // not suit a variable that still has axes.
            return to_python(Expression(b));
          },
      },
      v);
}

void init_subscript() {
  Slots slots;
  // The slots have to be complete before the class is created from them; the length method is
  // added to the finished class.
  Access::subscript_slot(slots.add(Py_tp_getset, kGetSet));
  auto cls = expression_class<kId>(kDoc, slots);
  add_method(cls, &Access::len_at_def);
}

}  // namespace quennic
