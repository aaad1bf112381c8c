/*
 * Turns Python objects into expression trees, conditions, numbers and sum/prod indices, and wraps
 * finished trees as Python objects. Inbound, an object of the package's own classes gives a copy
 * of the tree it holds, while a plain number becomes a literal. Outbound, expression_class or
 * condition_class derives a ClassId from the node's kind, and that id selects a wrapper built for
 * the matching payload type. The offsets and tables here depend on the order of the ClassId
 * enumerators, so a change to that enum must be carried over to them.
 */
#include "model/expression/expression_py.hpp"

#include <array>
#include <utility>

#include "model/expression/operand/dummy_indexed_var.hpp"

namespace quennic {

namespace {

// The caller must already know that obj is a DummyIndexedVar, since the payload is read as one
// without a test.
[[noreturn]] void refuse_dummy(PyObject* obj) {
  const DecisionVar& d = payload<PyDummyIndexedVar>(obj).decision_var;
  modeling_error("dummy indexed " + std::string(kind_text(d.kind)) + "Var with name '" + d.name +
                 "' must be called the `sum` or `prod` method to be converted into an "
                 "expression.");
}

// The package's own classes: a copy of the held tree when it is a scalar.
std::optional<Expression> own_class_expression(PyObject* obj, ClassId id) {
  // This test must come before held_expression, which reads the payload as an ExprHolder;
  // condition and dummy-variable objects hold something else.
  if (!is_expression_class(id)) return std::nullopt;
  const Expression& e = held_expression(obj);
  if (operand_ndim(e) != 0) return std::nullopt;
  // The copy shares its nodes with the Python object. Expression::modify copies a shared node
  // before changing it, so the object keeps its value.
  return e;
}

}  // namespace

std::optional<Expression> try_expression_from_python(PyObject* obj) {
  // The package's classes define neither __index__ nor __float__, so trying
  // them first gives what the number attempts would.
  if (auto id = class_of(obj)) return own_class_expression(obj, *id);
  // Integers are tried before floats so that 3 becomes an Integer literal and not the Float 3.0. A
  // number that read_i64 turns down still gets the float attempt.
  if (auto i = read_i64(obj)) return literal(*i);
  if (auto d = read_f64(obj)) return literal(*d);
  return std::nullopt;
}

Expression expression_from_python(PyObject* obj) {
  if (auto e = try_expression_from_python(obj)) return std::move(*e);
  // A dummy variable belongs to no expression class, so the attempt above yields nullopt for it.
  // Testing for it here gives the user the hint about `sum` and `prod` instead of the general
  // TypeError.
  if (is_instance(obj, ClassId::DummyIndexedVar)) refuse_dummy(obj);
  raise(ErrorKind::TypeError, "failed to convert into expression.");
}

NumericValue numeric_value_from_python(PyObject* obj) {
  ConvError not_int, not_float;
  if (auto i = read_i64(obj, &not_int)) return *i;
  if (auto d = read_f64(obj, &not_float)) return *d;
  // Both failures were kept, so the error can tell why each reading was refused.
  union_error("NumericValue", {{"Integer", field_error("NumericValue::Integer.0", not_int)},
                               {"Float", field_error("NumericValue::Float.0", not_float)}})
      .raise();
}

ConditionalExpr condition_from_python(PyObject* obj) {
  if (auto id = class_of(obj); id && is_condition_class(*id)) return held_condition(obj);
  raise(ErrorKind::TypeError, "failed to convert into a conditional expression.");
}

namespace {

using Wrap = PyObject* (*)(Expression&&);
using WrapCond = PyObject* (*)(ConditionalExpr&&);

template <ClassId Id>
PyObject* wrap(Expression&& e) {
  // The inner braces initialise the ExprHolder base of the aggregate.
  return new_instance(Id, ExprObject<Id>{{std::move(e)}});
}

template <ClassId Id>
PyObject* wrap_cond(ConditionalExpr&& c) {
  CondObject<Id> obj{{std::move(c)}};
  return new_instance(Id, std::move(obj));
}

}  // namespace

ClassId expression_class(const Expression& e) {
  switch (e.kind()) {
    case ExprKind::NumberLit:
      return ClassId::NumberLit;
    case ExprKind::Placeholder:
      return ClassId::Placeholder;
    case ExprKind::Element:
      return ClassId::Element;
    case ExprKind::DecisionVar:
      // Kind value 0 gives BinaryVar, 1 the class after it, and so on. This holds only while the
      // variable classes in ClassId are contiguous and in the order of the variable kinds.
      return static_cast<ClassId>(static_cast<int>(ClassId::BinaryVar) +
                                  static_cast<int>(e.get<DecisionVar>().kind));
    case ExprKind::Subscript:
      return ClassId::Subscript;
    case ExprKind::ArrayLength:
      return ClassId::ArrayLength;
    case ExprKind::UnaryOp:
      switch (e.get<UnaryOp>().kind) {
        case UnaryOpKind::Abs:
          return ClassId::AbsOp;
        case UnaryOpKind::Ceil:
          return ClassId::CeilOp;
        case UnaryOpKind::Floor:
          return ClassId::FloorOp;
        case UnaryOpKind::Ln:
          return ClassId::LnOp;
        case UnaryOpKind::Log10:
          return ClassId::Log10Op;
        case UnaryOpKind::Log2:
          return ClassId::Log2Op;
      }
      break;
    case ExprKind::BinaryOp:
      // Whatever is not Pow is taken for a modulo, so a new binary kind needs its own case here.
      return e.get<BinaryOp>().kind == BinaryOpKind::Pow ? ClassId::PowOp : ClassId::ModOp;
    case ExprKind::CommutativeOp:
      switch (e.get<CommutativeOp>().kind) {
        case CommutativeOpKind::Add:
          return ClassId::AddOp;
        case CommutativeOpKind::Mul:
          return ClassId::MulOp;
        case CommutativeOpKind::Min:
          return ClassId::MinOp;
        case CommutativeOpKind::Max:
          return ClassId::MaxOp;
      }
      break;
    case ExprKind::ReductionOp:
      return e.get<ReductionOp>().kind == ReductionOpKind::Sum ? ClassId::SumOp : ClassId::ProdOp;
  }
  // Reached only when a kind matches none of the cases above.
  return ClassId::NumberLit;
}

ClassId condition_class(const ConditionalExpr& c) {
  if (auto* cmp = c.get_if<ComparisonOp>()) {
    // The same offset scheme as for decision variables: the comparison classes must follow EqualOp
    // in the order of the comparison kinds, and the logical classes below must follow AndOp
    // likewise.
    return static_cast<ClassId>(static_cast<int>(ClassId::EqualOp) + static_cast<int>(cmp->kind));
  }
  return static_cast<ClassId>(static_cast<int>(ClassId::AndOp) +
                              static_cast<int>(c.get<LogicalOp>().kind));
}

namespace {

template <std::size_t I>
constexpr Wrap wrapper_for() {
  // Ids of other classes get a null slot instead of being left out, which keeps the array position
  // equal to the ClassId value.
  if constexpr (is_expression_class(static_cast<ClassId>(I))) {
    return &wrap<static_cast<ClassId>(I)>;
  } else {
    return nullptr;
  }
}

template <std::size_t... I>
constexpr auto make_wrappers(std::index_sequence<I...>) {
  return std::array<Wrap, sizeof...(I)>{wrapper_for<I>()...};
}

}  // namespace

PyObject* to_python(Expression e) {
  static const auto wrappers =
      make_wrappers(std::make_index_sequence<static_cast<std::size_t>(ClassId::Count)>());
  // std::move only binds a reference here, so expression_class still reads an intact tree; the
  // handle is moved from inside the wrapper.
  return wrappers[static_cast<std::size_t>(expression_class(e))](std::move(e));
}

PyObject* to_python(ConditionalExpr c) {
  // Listed in ClassId order from AndOp on, because the lookup subtracts AndOp from the id:
  // EqualOp, three places after AndOp, must be entry 3.
  static constexpr WrapCond wrappers[] = {
      &wrap_cond<ClassId::AndOp>,
      &wrap_cond<ClassId::OrOp>,
      &wrap_cond<ClassId::XorOp>,
      &wrap_cond<ClassId::EqualOp>,
      &wrap_cond<ClassId::NotEqualOp>,
      &wrap_cond<ClassId::LessThanOp>,
      &wrap_cond<ClassId::LessThanEqualOp>,
      &wrap_cond<ClassId::GreaterThanOp>,
      &wrap_cond<ClassId::GreaterThanEqualOp>,
  };
  ClassId id = condition_class(c);
  return wrappers[static_cast<int>(id) - static_cast<int>(ClassId::AndOp)](std::move(c));
}

// ---- the index of sum and prod -------------------------------------------

namespace {

// IndexItem: an Element, or a (Element, condition) tuple of exactly two.
std::optional<IndexItem> try_index_item(PyObject* obj, ConvError& error) {
  // Collects the reason each form was refused. `error` is written only when nullopt is returned.
  std::vector<Variant> variants;
  if (is_instance(obj, ClassId::Element)) {
    return IndexItem{held_expression(obj).get<PyElement>(), std::nullopt};
  }
  variants.push_back({"Element", field_error("IndexItem::Element.0", class_error(obj, "Element"))});
  ConvError pair_error;
  if (!PyTuple_Check(obj)) {
    pair_error = class_error(obj, "tuple");
  } else if (PyTuple_GET_SIZE(obj) != 2) {
    pair_error = ConvError{PyExc_ValueError,
                           "expected tuple of length 2, but got tuple of length " +
                               std::to_string(PyTuple_GET_SIZE(obj)),
                           nullptr};
  } else {
    PyObject* first = PyTuple_GET_ITEM(obj, 0);
    PyObject* second = PyTuple_GET_ITEM(obj, 1);
    // The first member is tested before the second, so a pair with two wrong members reports the
    // element.
    if (!is_instance(first, ClassId::Element)) {
      pair_error = field_error("IndexItem::ConditionalElement.0", class_error(first, "Element"));
    } else if (auto id = class_of(second); !id || !is_condition_class(*id)) {
      pair_error = field_error(
          "IndexItem::ConditionalElement.1",
          ConvError{PyExc_TypeError, "failed to convert into a conditional expression.", nullptr});
    } else {
      return IndexItem{held_expression(first).get<PyElement>(), held_condition(second)};
    }
  }
  variants.push_back({"ConditionalElement", std::move(pair_error)});
  error = union_error("IndexItem", variants);
  return std::nullopt;
}

}  // namespace

// The single form is tried first, so the tuple (element, condition) is one conditional item. A
// tuple of two elements fails as a pair, because its second member is no condition, and is then
// read as a sequence of two items. An empty sequence gives an empty Index.
Index index_from_python(PyObject* obj) {
  ConvError single_error;
  if (auto item = try_index_item(obj, single_error)) return Index{std::move(*item)};
  std::vector<Variant> variants;
  variants.push_back({"Single", field_error("Index::Single.0", std::move(single_error))});
  ConvError seq_error;
  // A str passes PySequence_Check and would be taken apart into characters, so it is refused
  // beforehand with a clearer message.
  if (PyUnicode_Check(obj)) {
    seq_error = ConvError{PyExc_TypeError, "a str cannot be read as a list", nullptr};
  } else if (!PySequence_Check(obj)) {
    seq_error = class_error(obj, "Sequence");
  } else {
    // `fast` owns the list or tuple that the loop borrows its items from, so it must outlive the
    // loop.
    nb::object fast = nb::steal(PySequence_Fast(obj, "expected a sequence"));
    if (!fast) {
      pass_unless_refusal(Refusal::Type);
      seq_error = fetch_conv_error();
    } else {
      Index index;
      Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.ptr());
      bool ok = true;
      // Stops at the first item that cannot be read; its error stands for the whole sequence and
      // the items gathered so far are dropped.
      for (Py_ssize_t i = 0; i < n && ok; ++i) {
        ConvError item_error;
        auto item = try_index_item(PySequence_Fast_GET_ITEM(fast.ptr(), i), item_error);
        if (item) {
          index.push_back(std::move(*item));
        } else {
          seq_error = std::move(item_error);
          ok = false;
        }
      }
      if (ok) return index;
    }
  }
  variants.push_back({"Sequence", field_error("Index::Sequence.0", std::move(seq_error))});
  union_error("Index", variants).raise();
}

}  // namespace quennic
