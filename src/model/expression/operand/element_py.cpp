/*
 * Exposes ranges and elements to Python. The Element constructor converts its arguments, turns
 * belong_to into a Set through set_from_python and hands everything to PyElement::try_new; the
 * getters later read the stored record back through record() and make new Python objects from it.
 * Range gets no constructor here, so its objects come from set_to_python, which reverses the
 * conversion for the belong_to attribute. The two init functions register the classes.
 */
#include "model/expression/classes_py.hpp"
#include "model/expression/operand/operand_classes_py.hpp"
#include "model/visitor.hpp"

namespace quennic {
namespace {

// ---- Range ---------------------------------------------------------------

constexpr const char* kRangeDoc =
    "A class representing a half-open interval.\n\n"
    "A range represents the interval `[start, end)`. The class has no constructor:\n"
    "ranges are created by elements.\n\n"
    "Attributes\n"
    "----------\n"
    "- `start`: The lower bound of the range (inclusive).\n"
    "- `end`: The upper bound of the range (exclusive).\n\n"
    "Note\n"
    "----\n"
    "A range holds no decision variable.\n";

// Describes the Range class to RecordClass. The two text forms differ: for bounds 0 and 10, str
// uses the interval form "[0..10)" of display, while repr writes a pair in parentheses, built from
// the repr of each bound.
struct RangeSpec {
  using Record = PyRange;
  static constexpr const char* doc = kRangeDoc;
  static constexpr RecordField<PyRange> fields[] = {
      field_of<&PyRange::start, ExpressionConv>("start"),
      field_of<&PyRange::end, ExpressionConv>("end"),
  };
  static std::string str(const PyRange& r) { return display(r); }
  static std::string repr(const PyRange& r) {
    return "(" + protocol::print_record(r.start, PrintMode::Repr) + ", " +
           protocol::print_record(r.end, PrintMode::Repr) + ")";
  }
};

// ---- Element -------------------------------------------------------------

constexpr ClassId kId = ClassId::Element;

// The text before the "--" line is a signature that CPython splits off into __text_signature__. It
// is recognised only if the string starts with the class name and an opening parenthesis and the
// "--" line is followed by an empty one, so keep that layout when changing arguments.
constexpr const char* kDoc =
    "Element(name, belong_to, *, latex=None, description=None)\n--\n\n"
    "A class for creating an element\n\n"
    "An element is the index of a `SumOp` or a `ProdOp`, and the bound variable of\n"
    "a `Forall` of a constraint. It ranges over one of two kinds of set:\n\n"
    "- a half-open range: the lower bound is included, the upper bound excluded;\n"
    "- a `Placeholder`, `Element` or `Subscript` object with `ndim >= 1`: the\n"
    "  element runs over the entries along its first axis.\n\n"
    "A range is usually given as a `(start, end)` tuple; a single number or scalar\n"
    "object is taken as the end of a range that starts at zero.\n"
    "`[]` on an element with `ndim >= 1` returns a `Subscript` object.\n\n"
    "Attributes\n"
    "----------\n"
    "- `name` (`str`): The name of the element.\n"
    "- `ndim` (`int`): The number of dimensions: one less than that of the set.\n"
    "- `description` (`str | None`): A description of the element.\n"
    "- `belong_to` (`Range | Placeholder | Element | Subscript`): The set of the element.\n\n"
    "Args\n"
    "-----\n"
    "- `name` (`str`): The name of the element.\n"
    "- `belong_to`: The set: a `(start, end)` tuple, a number or scalar object (the end\n"
    "  of a range from 0), or a `Placeholder`, `Element` or `Subscript` with\n"
    "  `ndim >= 1`.\n"
    "- `latex` (`str`, optional): The LaTeX name shown in notebooks. Defaults to the\n"
    "  name.\n"
    "- `description` (`str`, optional): A description of the element.\n\n"
    "Examples\n"
    "--------\n"
    "A range given as a tuple:\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> i = qn.Element(\"i\", belong_to=(0, 10))\n"
    "```\n\n"
    "A single number is the end of a range from 0:\n\n"
    "```python\n"
    ">>> j = qn.Element(\"j\", belong_to=10)\n"
    ">>> qn.is_same(j, qn.Element(\"j\", belong_to=(0, 10)))\n"
    "True\n"
    "```\n\n"
    "A scalar placeholder as the end of the range:\n\n"
    "```python\n"
    ">>> N = qn.Placeholder(\"N\")\n"
    ">>> k = qn.Element(\"k\", belong_to=N)\n"
    "```\n\n"
    "The entries of a one-dimensional placeholder:\n\n"
    "```python\n"
    ">>> E = qn.Placeholder(\"E\", ndim=1)\n"
    ">>> e = qn.Element(\"e\", belong_to=E)\n"
    "```\n\n"
    "Subscripting an element over a two-dimensional placeholder:\n\n"
    "```python\n"
    ">>> a = qn.Placeholder(\"a\", ndim=2)\n"
    ">>> e = qn.Element(\"e\", belong_to=a)\n"
    ">>> e[123]\n"
    "Element(name='e', belong_to=Placeholder(name='a', ndim=2))[NumberLit(value=123)]\n"
    "```\n";

// Gives a reference into the expression held by the Python object, not a copy, so it must not be
// used after that object is gone. The getters and ArrayAccess all reach the element this way.
const PyElement& record(PyObject* self) {
  return held_expression(self).get<PyElement>();
}

// The order must match both the format string and the pointers passed to parse_args in construct;
// the null entry ends the list.
const char* kKwlist[] = {"name", "belong_to", "latex", "description", nullptr};

// The set of `belong_to`: every scalar is the end of a range from 0 (an
// integer, a pair of expressions as both bounds, any expression object),
// and an array object is its own set.
Set set_from_python(PyObject* obj) {
  // Kept as a variable because two branches below use it as the lower bound; each passes a copy.
  Expression zero = literal(std::int64_t{0});
  // Plain integers are taken first. The value 10 gives [0, 10), while 0 or a negative number
  // raises the ValueError of try_new, since the end would not lie above the start.
  if (auto n = read_i64(obj)) return PyRange::try_new(zero, literal(*n));
  // Only a tuple of exactly two items is read as bounds, so (3, 8) gives [3, 8). The second item
  // is tried only after the first has converted. If either fails, control falls through to the
  // later tests and finally to the TypeError, instead of reporting the item.
  if (PyTuple_Check(obj) && PyTuple_GET_SIZE(obj) == 2) {
    auto start = try_expression_from_python(PyTuple_GET_ITEM(obj, 0));
    auto end = start ? try_expression_from_python(PyTuple_GET_ITEM(obj, 1)) : std::nullopt;
    if (end) return PyRange::try_new(std::move(*start), std::move(*end));
  }
  // An empty result here means that the object is no scalar expression, which does not rule out an
  // array object; that is why the class tests come afterwards.
  if (auto e = try_expression_from_python(obj)) return PyRange::try_new(zero, std::move(*e));
  // Scalars were taken above, so these hold arrays and cannot fail.
  if (is_instance(obj, ClassId::Placeholder)) {
    // set_from takes its argument by value, so the new element keeps its own copy of the
    // placeholder and does not refer to the Python object.
    return set_from(held_expression(obj).get<PyPlaceholder>());
  }
  if (is_instance(obj, ClassId::Element)) return set_from(held_expression(obj).get<PyElement>());
  if (is_instance(obj, ClassId::Subscript)) {
    return set_from(held_expression(obj).get<PySubscript>());
  }
  raise(ErrorKind::TypeError, "failed to convert into a set");
}

// Arguments are converted in the order name, latex, description, belong_to, and this order decides
// which error the caller sees when several are bad. The set is built last, after the plain
// strings.
PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject *name = nullptr, *belong_to = nullptr, *latex = nullptr, *description = nullptr;
    // The "$" makes latex and description keyword-only. Python leaves the pointers of omitted
    // optional arguments untouched, so they must start as null for to_opt_string to see that
    // nothing was given.
    parse_args(args, kwargs, "OO|$OO:Element", kKwlist, &name, &belong_to, &latex, &description);
    auto n = convert_arg("name", [&] { return to_string(name); });
    auto l = convert_arg("latex", [&] { return to_opt_string(latex); });
    auto d = convert_arg("description", [&] { return to_opt_string(description); });
    Set set = set_from_python(belong_to);
    // try_new takes the description before the LaTeX name, the reverse of the Python signature.
    // Both have the same type, so swapping them would still compile.
    return to_python(PyElement::try_new(std::move(n), std::move(set), std::move(d), std::move(l)));
  });
}

// ---- attributes ----------------------------------------------------------

PyObject* get_name(PyObject* self, void*) {
  return guarded([&] { return to_str(record(self).name); });
}
// Needs no guarded wrapper for the conversion, because the C API call reports failure by returning
// null with the Python error set.
PyObject* get_ndim(PyObject* self, void*) {
  return PyLong_FromUnsignedLongLong(record(self).ndim);
}
PyObject* get_belong_to(PyObject* self, void*) {
  return guarded([&] { return set_to_python(record(self).belong_to); });
}
PyObject* get_description(PyObject* self, void*) {
  const auto& d = record(self).description;
  if (!d) Py_RETURN_NONE;
  return guarded([&] { return to_str(*d); });
}
// An element declares no lengths of its own, so each entry is a symbolic ArrayLength for its axis.
// With ndim 2 the tuple holds the lengths along axes 0 and 1; with ndim 0 it is empty.
PyObject* get_shape(PyObject* self, void*) {
  return guarded([&] {
    const PyElement& e = record(self);
    return tuple_of(e.ndim, [&](std::uint64_t axis) {
      return to_python(PyArrayLength::try_new(Array(e), axis, std::nullopt, std::nullopt));
    });
  });
}

// The null setters make the attributes read-only. The table has static storage because the Python
// type keeps pointing into it after creation.
PyGetSetDef kGetSet[] = {
    {"name", &get_name, nullptr, nullptr, nullptr},
    {"ndim", &get_ndim, nullptr, nullptr, nullptr},
    {"belong_to", &get_belong_to, nullptr, nullptr, nullptr},
    {"description", &get_description, nullptr, nullptr, nullptr},
    {"shape", &get_shape, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- methods and item access ---------------------------------------------

using Access = ArrayAccess<&record>;

}  // namespace

// Visits every alternative of Set, so adding one without a matching lambda here stops the build.
// The boxed element is unwrapped first, so Python receives an ordinary Element object.
PyObject* set_to_python(const Set& set) {
  return std::visit(Overloaded{
                        [](const PyRange& r) { return record_to_python(r); },
                        [](const PyPlaceholder& p) { return to_python(p); },
                        [](const Box<PyElement>& e) { return to_python(*e); },
                        [](const PySubscript& s) { return to_python(s); },
                    },
                    set);
}

void init_range() {
  RecordClass<RangeSpec>::init();
}

// The getters and the [] slot must be in place before expression_class runs, as the class is
// created from them. len_at is added afterwards because add_method needs the finished class.
void init_element() {
  Slots slots;
  Access::subscript_slot(slots.add(Py_tp_getset, kGetSet));
  auto cls = expression_class<kId>(kDoc, slots, &construct);
  add_method(cls, &Access::len_at_def);
}

}  // namespace quennic
