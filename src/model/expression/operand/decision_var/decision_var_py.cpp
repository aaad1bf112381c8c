/*
 * Implements the Python side that the five decision-variable classes share: argument parsing,
 * division, subscripting and read-only attributes. The templates take a ClassId, from which
 * kind_of derives the variable kind, and init_decision_var_class picks the instance for a kind
 * given at run time. A constructor call parses its arguments, converts them one by one, builds a
 * DecisionVar and stores it in the new object as an Expression. The operators and attributes later
 * read the record back from there, and indexing yields either a subscript or, when a slice is
 * present, a dummy-indexed variable.
 */
#include "model/expression/operand/decision_var/decision_var_py.hpp"

#include <string>

#include "model/expression/classes_py.hpp"

namespace quennic {

DecisionVarBound bound_from_python(PyObject* obj) {
  // Whatever converts to an expression is taken as such; the class tests below serve the objects
  // that do not, such as array placeholders.
  if (auto e = try_expression_from_python(obj)) return std::move(*e);
  try {
    if (is_instance(obj, ClassId::Placeholder)) {
      if (auto* p = held_expression(obj).get_if<PyPlaceholder>()) return bound_from_placeholder(*p);
    } else if (is_instance(obj, ClassId::Subscript)) {
      if (auto* s = held_expression(obj).get_if<PySubscript>()) return bound_from_subscript(*s);
    }
  } catch (const Error&) {
    // Every refusal reads as the one message below.
  }
  modeling_error("the input object is not used as the bound of a decision variable");
}

PyObject* bound_to_python(const DecisionVarBound& bound) {
  if (auto* e = std::get_if<Expression>(&bound)) return to_python(*e);
  // The placeholder is wrapped in a bare Expression without a scalar check, since an array bound
  // has dimensions.
  if (auto* p = std::get_if<PyPlaceholder>(&bound)) return to_python(Expression(*p));
  return to_python(Expression(*std::get<Box<PySubscript>>(bound)));
}

namespace {

constexpr DecisionVarKind kind_of(ClassId id) {
  // Relies on the five ClassId values being consecutive from BinaryVar and in the order of
  // DecisionVarKind. BinaryVar gives 0, Binary; the id three places later gives 3, SemiInteger. An
  // id inserted between them would shift the kinds.
  return static_cast<DecisionVarKind>(static_cast<int>(id) - static_cast<int>(ClassId::BinaryVar));
}

const DecisionVar& record(PyObject* self) {
  return held_expression(self).get<DecisionVar>();
}

// ---- constructor -----------------------------------------------------------

const char* kBinaryKwlist[] = {"name", "shape", "latex", "description", nullptr};
// The order must match the pointers handed to parse_args in construct, because the parser pairs
// names and targets by position.
const char* kBoundedKwlist[] = {"name",  "shape",       "lower_bound", "upper_bound",
                                "latex", "description", nullptr};

// CPython's wording for required keyword-only arguments left out of a call.
void require_bounds(const char* cls, PyObject* lower, PyObject* upper) {
  // A null pointer means the argument was left out. An explicit None is not null, so it passes
  // here and is judged by bound_from_python instead.
  if (lower && upper) return;
  std::string msg = std::string(cls) + "() missing ";
  if (!lower && !upper) {
    msg += "2 required keyword-only arguments: 'lower_bound' and 'upper_bound'";
  } else {
    // With just lower_bound given, the message names upper_bound, and the other way round.
    msg += std::string("1 required keyword-only argument: '") +
           (lower ? "upper_bound" : "lower_bound") + "'";
  }
  raise(ErrorKind::TypeError, std::move(msg));
}

std::vector<Expression> shape_from_python(PyObject* shape) {
  std::vector<Expression> out;
  // A shape that was not given leaves the vector empty, which makes the variable a scalar with
  // ndim 0.
  if (absent(shape)) return out;
  nb::object fast = to_sequence(shape);
  Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.ptr());
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    // The item is a borrowed reference; `fast` has to stay alive until the loop ends.
    out.push_back(expression_from_python(PySequence_Fast_GET_ITEM(fast.ptr(), i)));
  }
  return out;
}

template <ClassId Id>
PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    constexpr DecisionVarKind kind = kind_of(Id);
    constexpr bool bounded = kind != DecisionVarKind::Binary;
    PyObject *name = nullptr, *shape = nullptr, *lower = nullptr, *upper = nullptr,
             *latex = nullptr, *description = nullptr;
    if constexpr (bounded) {
      // Arguments after `|` are optional and those after `$` keyword-only, so the parser itself
      // cannot demand the bounds, and require_bounds does it afterwards. The text after the colon
      // is the name used in the parser's errors. The string is static, so each class builds it
      // once.
      static const std::string format = std::string("O|$OOOOO:") + class_name(Id);
      parse_args(args, kwargs, format.c_str(), kBoundedKwlist, &name, &shape, &lower, &upper,
                 &latex, &description);
      // Runs before any conversion, so a missing bound is reported ahead of a bad name or shape.
      require_bounds(class_name(Id), lower, upper);
    } else {
      static const std::string format = std::string("O|$OOO:") + class_name(Id);
      parse_args(args, kwargs, format.c_str(), kBinaryKwlist, &name, &shape, &latex, &description);
    }
    // Conversions run one at a time in keyword order, which decides the error a call with several
    // bad arguments reports. The dimension check in try_new comes after all of them.
    std::string n = convert_arg("name", [&] { return to_string(name); });
    std::vector<Expression> s = convert_arg("shape", [&] { return shape_from_python(shape); });
    std::optional<DecisionVar> d;
    if constexpr (bounded) {
      DecisionVarBound lo = convert_arg("lower_bound", [&] { return bound_from_python(lower); });
      DecisionVarBound up = convert_arg("upper_bound", [&] { return bound_from_python(upper); });
      OptText l = convert_arg("latex", [&] { return to_opt_string(latex); });
      OptText desc = convert_arg("description", [&] { return to_opt_string(description); });
      d = DecisionVar::try_new(kind, std::move(n), std::move(s), std::move(lo), std::move(up),
                               std::move(l), std::move(desc));
    } else {
      OptText l = convert_arg("latex", [&] { return to_opt_string(latex); });
      OptText desc = convert_arg("description", [&] { return to_opt_string(description); });
      // The binary factory takes no texts, so the two optional ones are stored in the record
      // afterwards.
      d = DecisionVar::binary(std::move(n), std::move(s));
      d->custom_latex = std::move(l);
      d->description = std::move(desc);
    }
    return new_instance(Id, ExprObject<Id>{{Expression(std::move(*d))}});
  });
}

// ---- operators ---------------------------------------------------------------

// `/`: the divisor is converted before the variable is looked at; a variable
// is never a divisor.
template <ClassId Id>
PyObject* true_divide(PyObject* a, PyObject* b) {
  return guarded([&]() -> PyObject* {
    // Python calls this slot with the variable on either side. The left side is tested first, so
    // `x / y` with two variables of this class goes to try_div, which refuses y as a divisor.
    if (is_instance(a, Id)) {
      Expression divisor = expression_from_python(b);
      return to_python(record(a).try_div(std::move(divisor)));
    }
    if (is_instance(b, Id)) {
      Expression dividend = expression_from_python(a);
      // Reached for calls such as `2 / x`. err_rdiv always throws, so control does not go on to
      // the NotImplemented return.
      record(b).err_rdiv(dividend);
    }
    Py_RETURN_NOTIMPLEMENTED;
  });
}

// `[]`: a subscript, or a dummy-indexed variable when the index holds a slice.
PyObject* subscript(PyObject* self, PyObject* index) {
  return guarded([&]() -> PyObject* {
    // Converted before the record is read, so an unreadable index raises IndexError whatever the
    // variable's shape.
    DecisionVarIndex converted = decision_var_index_from_python(index);
    const DecisionVar& d = record(self);
    // `x[:, j]` holds a slice and takes this branch; `x[i, j]` gives plain subscripts and
    // continues below.
    if (auto* items = std::get_if<std::vector<Item>>(&converted)) {
      return new_instance(ClassId::DummyIndexedVar,
                          PyDummyIndexedVar::try_new(d, std::move(*items)));
    }
    // Here the variable is examined before the subscript list is built, the reverse of
    // DecisionVar::try_index, so a scalar variable is refused before a bad list is.
    SubscriptedVariable variable =
        subscripted_variable(held_expression(self).get_box<DecisionVar>());
    SubscriptList list = SubscriptList::try_from(std::get<std::vector<Expression>>(converted));
    return to_python(Expression(PySubscript::try_new(std::move(variable), std::move(list))));
  });
}

// ---- the class ---------------------------------------------------------------

const DecisionVar& var(PyObject* self) {
  return held_expression(self).get<DecisionVar>();
}

PyObject* name(PyObject* self) {
  return to_str(var(self).name);
}
PyObject* description(PyObject* self) {
  // A variable without a description reads as an empty string, so Python sees no difference
  // between an unset and an empty one.
  return to_str(var(self).description.value_or(""));
}
PyObject* ndim(PyObject* self) {
  return PyLong_FromUnsignedLongLong(var(self).ndim());
}
PyObject* shape(PyObject* self) {
  const std::vector<Expression>& shape = var(self).shape;
  // A new tuple starts with null slots, which its destructor accepts. If converting a later item
  // fails, `out` therefore releases the half-filled tuple correctly.
  nb::object out = nb::steal(PyTuple_New(static_cast<Py_ssize_t>(shape.size())));
  if (!out) throw nb::python_error();
  for (std::size_t i = 0; i < shape.size(); ++i) {
    PyObject* item = to_python(shape[i]);
    if (!item) throw nb::python_error();
    // Takes over the reference to item, so item must not be released here.
    PyTuple_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), item);
  }
  return out.release().ptr();
}
PyObject* lower_bound(PyObject* self) {
  return bound_to_python(var(self).lower_bound);
}
PyObject* upper_bound(PyObject* self) {
  return bound_to_python(var(self).upper_bound);
}

// Python's attribute descriptors point into this table, so it must live as long as the class. The
// all-null entry ends it.
PyGetSetDef binary_getters[] = {
    attribute<&name>("name"),
    attribute<&description>("description"),
    attribute<&ndim>("ndim"),
    attribute<&shape>("shape"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyGetSetDef bounded_getters[] = {
    attribute<&name>("name"),
    attribute<&description>("description"),
    attribute<&ndim>("ndim"),
    attribute<&shape>("shape"),
    attribute<&lower_bound>("lower_bound"),
    attribute<&upper_bound>("upper_bound"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

template <ClassId Id>
void init_class(const char* doc) {
  // Type slots hold void pointers, so functions of different signatures are cast to one type.
  auto fn = [](auto f) { return reinterpret_cast<void*>(f); };
  Slots slots;
  slots.add(Py_nb_true_divide, fn(&true_divide<Id>))
      .add(Py_mp_subscript, fn(&subscript))
      .add(Py_tp_getset, kind_of(Id) == DecisionVarKind::Binary ? binary_getters : bounded_getters);
  expression_class<Id>(doc, slots, &construct<Id>, /*with_mod=*/false);
}

}  // namespace

void init_decision_var_class(DecisionVarKind kind, const char* doc) {
  // The kind is a run-time value but the constructor and division are templates, hence one case
  // per class. Each pairing must agree with kind_of, or an object would be built with another
  // kind. There is no default, so a new kind without a case would create no class.
  switch (kind) {
    case DecisionVarKind::Binary:
      return init_class<ClassId::BinaryVar>(doc);
    case DecisionVarKind::Integer:
      return init_class<ClassId::IntegerVar>(doc);
    case DecisionVarKind::Continuous:
      return init_class<ClassId::ContinuousVar>(doc);
    case DecisionVarKind::SemiInteger:
      return init_class<ClassId::SemiIntegerVar>(doc);
    case DecisionVarKind::SemiContinuous:
      return init_class<ClassId::SemiContinuousVar>(doc);
  }
}

}  // namespace quennic
