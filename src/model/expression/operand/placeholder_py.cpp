/*
 * Exposes placeholders to Python. The constructor converts each argument to its C++ form and
 * leaves it to PyPlaceholder::make to reconcile ndim with shape. Getters read the stored record
 * through record(), and the shape getter fills undeclared axes with symbolic lengths and checks
 * each entry as it is read. Item access and len_at come from the shared ArrayAccess template,
 * which uses the same record() function.
 */
#include "model/expression/classes_py.hpp"
#include "model/expression/operand/data_type_py.hpp"
#include "model/expression/operand/operand_classes_py.hpp"

namespace quennic {
namespace {

constexpr ClassId kId = ClassId::Placeholder;

// The lines up to "--" form the signature that CPython shows as __text_signature__. Keep it in
// step with the format string and defaults in construct, since nothing ties them together at build
// time.
constexpr const char* kDoc =
    "Placeholder(name, *, ndim=None, shape=None, dtype=None, jagged=False, latex=None, "
    "description=None)\n--\n\n"
    "A class for creating a placeholder\n\n"
    "A placeholder is a symbol that is replaced by a numerical value when the\n"
    "optimization problem is solved. `[]` on a placeholder with `ndim >= 1`\n"
    "returns a `Subscript` object.\n\n"
    "Attributes\n"
    "----------\n"
    "- `name` (`str`): The name of the placeholder.\n"
    "- `ndim` (`int`): The number of dimensions of the placeholder.\n"
    "- `shape` (`tuple`): The (partial) shape of the placeholder: one expression per\n"
    "  dimension; an undeclared axis reads as its `ArrayLength`.\n"
    "- `dtype` (`DataType | None`): `DataType.INTEGER` or `DataType.FLOAT`.\n"
    "- `jagged` (`bool`): Whether random data generation makes a jagged array.\n"
    "  Defaults to `False`.\n"
    "- `description` (`str | None`): A description of the placeholder.\n\n"
    "Args\n"
    "-----\n"
    "- `name` (`str`): The name of the placeholder.\n"
    "- `ndim` (`int`, optional): The number of dimensions. Defaults to 0, or to the\n"
    "  length of `shape` when it is given; both must agree when both are given.\n"
    "- `shape` (`list`, optional): The (partial) shape, one length or `None` per\n"
    "  dimension. Used by random data generation.\n"
    "- `dtype` (`DataType`, optional): The data type of the values. Used by random\n"
    "  data generation.\n"
    "- `jagged` (`bool`, optional): Whether random data generation makes a jagged\n"
    "  array. Defaults to `False`.\n"
    "- `latex` (`str`, optional): The LaTeX name shown in notebooks. Defaults to the\n"
    "  name.\n"
    "- `description` (`str`, optional): A description of the placeholder.\n\n"
    "Raises\n"
    "------\n"
    "- `TypeError`: If `ndim` is a float.\n"
    "- `OverflowError`: If `ndim` is negative.\n\n"
    "Examples\n"
    "--------\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> a = qn.Placeholder(\"a\")\n"
    ">>> a.ndim\n"
    "0\n"
    ">>> m = qn.Placeholder(\"m\", ndim=2)\n"
    ">>> m.ndim\n"
    "2\n"
    ">>> a = qn.Placeholder(\"a\", ndim=2)\n"
    ">>> a[123]\n"
    "Placeholder(name='a', ndim=2)[NumberLit(value=123)]\n"
    "```\n";

// Returns a reference into the expression held by the Python object, valid only while that object
// lives. It is also the template argument of ArrayAccess, so [] and len_at read the placeholder
// through it.
const PyPlaceholder& record(PyObject* self) {
  return held_expression(self).get<PyPlaceholder>();
}

// Names stand in the order of the pointers given to parse_args, and the null entry marks the end.
const char* kKwlist[] = {"name",   "ndim",  "shape",       "dtype",
                         "jagged", "latex", "description", nullptr};

// An absent argument gives no shape at all, while an empty sequence gives a present shape with no
// entries, from which make derives ndim 0. The sequence [None, 3] gives two entries, the first
// empty, and so ndim 2 when ndim is not passed.
std::optional<std::vector<std::optional<Expression>>> read_shape(PyObject* obj) {
  if (absent(obj)) return std::nullopt;
  nb::object seq = to_sequence(obj);
  std::vector<std::optional<Expression>> shape;
  // A converted item may run Python code that changes a list given here:
  // the size is read again for every item and each item is held.
  for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(seq.ptr()); ++k) {
    nb::object item = nb::borrow(PySequence_Fast_GET_ITEM(seq.ptr(), k));
    if (item.is_none()) {
      // Adds an empty optional, not a default expression, so the axis still counts as a dimension
      // but has no declared length.
      shape.emplace_back();
    } else {
      shape.emplace_back(expression_from_python(item.ptr()));
    }
  }
  return shape;
}

// Conversions run in signature order, so the first bad argument in that order determines the
// error. The agreement of ndim and shape is checked only after all of them have converted.
PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    PyObject *name = nullptr, *ndim = nullptr, *shape = nullptr, *dtype = nullptr,
             *jagged = nullptr, *latex = nullptr, *description = nullptr;
    // Only name may be positional, as everything after "$" is keyword-only. Omitted arguments
    // leave their pointers null, which the conversions below rely on.
    parse_args(args, kwargs, "O|$OOOOOO:Placeholder", kKwlist, &name, &ndim, &shape, &dtype,
               &jagged, &latex, &description);
    auto n = convert_arg("name", [&] { return to_string(name); });
    // The return type is spelled out because the two returns have different types, nullopt and an
    // integer, and a lambda cannot deduce a common one.
    auto d = convert_arg("ndim", [&]() -> std::optional<std::uint64_t> {
      if (absent(ndim)) return std::nullopt;
      return to_u64(ndim);
    });
    auto s = convert_arg("shape", [&] { return read_shape(shape); });
    auto t = convert_arg("dtype", [&]() -> std::optional<PyDataType> {
      if (absent(dtype)) return std::nullopt;
      return data_type_from_python(dtype);
    });
    // The null test comes first so that an omitted argument gives false without calling to_bool.
    // Any passed value, None included, goes through to_bool.
    bool j = jagged != nullptr && convert_arg("jagged", [&] { return to_bool(jagged); });
    auto l = convert_arg("latex", [&] { return to_opt_string(latex); });
    auto desc = convert_arg("description", [&] { return to_opt_string(description); });
    // make expects the description before the LaTeX name, unlike the Python signature; both are
    // optional strings, so the compiler would not notice a swap.
    return to_python(
        PyPlaceholder::make(std::move(n), d, std::move(s), t, j, std::move(desc), std::move(l)));
  });
}

// ---- attributes ----------------------------------------------------------

PyObject* get_name(PyObject* self, void*) {
  return guarded([&] { return to_str(record(self).name); });
}
PyObject* get_ndim(PyObject* self, void*) {
  return PyLong_FromUnsignedLongLong(record(self).ndim);
}
// An unset data type reads as None; otherwise the stored value is turned back into its Python
// object.
PyObject* get_dtype(PyObject* self, void*) {
  const auto& t = record(self).dtype;
  if (!t) Py_RETURN_NONE;
  return guarded([&] { return data_type_to_python(*t); });
}
PyObject* get_jagged(PyObject* self, void*) {
  return PyBool_FromLong(record(self).jagged);
}
PyObject* get_description(PyObject* self, void*) {
  const auto& d = record(self).description;
  if (!d) Py_RETURN_NONE;
  return guarded([&] { return to_str(*d); });
}

// One entry per axis: the declared length, else the placeholder's length
// along the axis; each must be a valid dimension.
PyObject* get_shape(PyObject* self, void*) {
  return guarded([&] {
    const PyPlaceholder& p = record(self);
    return tuple_of(p.ndim, [&](std::uint64_t axis) {
      std::optional<Expression> entry;
      // The entry is copied, so the stored shape stays as declared. The size test guards the index
      // even though make keeps the shape as long as ndim.
      if (p.shape && axis < p.shape->size()) entry = (*p.shape)[axis];
      // Reached when there is no shape or the axis was given as None. For ndim 2 and shape [None,
      // 3], the attribute reads as the symbolic length along axis 0, followed by 3.
      if (!entry) entry = Expression(p.length_at(axis));
      // make stores declared lengths without this check, so an entry with a decision variable or
      // with dimensions raises its error here, when the attribute is read.
      check_dim_expr(*entry);
      return to_python(std::move(*entry));
    });
  });
}

// Every setter is null, so the attributes cannot be assigned from Python. The table must outlive
// the class, which keeps a pointer to it.
PyGetSetDef kGetSet[] = {
    {"name", &get_name, nullptr, nullptr, nullptr},
    {"ndim", &get_ndim, nullptr, nullptr, nullptr},
    {"shape", &get_shape, nullptr, nullptr, nullptr},
    {"dtype", &get_dtype, nullptr, nullptr, nullptr},
    {"jagged", &get_jagged, nullptr, nullptr, nullptr},
    {"description", &get_description, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- methods and item access ---------------------------------------------

using Access = ArrayAccess<&record>;

}  // namespace

// The slots are filled before the class is created from them, and len_at is attached to the
// finished class.
void init_placeholder() {
  Slots slots;
  Access::subscript_slot(slots.add(Py_tp_getset, kGetSet));
  auto cls = expression_class<kId>(kDoc, slots, &construct);
  add_method(cls, &Access::len_at_def);
}

}  // namespace quennic
