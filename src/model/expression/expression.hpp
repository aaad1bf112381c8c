// The expression tree: the nodes behind the handles, built from the records
// of the node kinds (model/expression/node_kinds.hpp), and the services every
// record offers: structural equality, the hash feed (structural.hpp), the
// diagnostic form and the arithmetic.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "model/expression/handles.hpp"
#include "model/expression/numeric.hpp"
#include "model/expression/operand/array_length.hpp"
#include "model/expression/operand/data_type.hpp"
#include "model/expression/operand/decision_var/decision_var.hpp"
#include "model/expression/operand/element.hpp"
#include "model/expression/operand/number_lit.hpp"
#include "model/expression/operand/placeholder.hpp"
#include "model/expression/operand/subscript.hpp"
#include "model/expression/operator/operators.hpp"
#include "model/expression/structural.hpp"

namespace quennic {

// A node holds a record inline when it is no larger than the small
// operators, and behind a shared box otherwise (placeholders, elements,
// decision variables, subscripts, array lengths, reductions). So every node
// stays small, and copying a large record, into a new node or into the
// subscript of a variable, costs a reference count.
inline constexpr std::size_t kInlineRecordBytes = 72;
template <class R>
using Held = std::conditional_t<(sizeof(R) > kInlineRecordBytes), Box<R>, R>;

// The record a node holds, as it holds it, with the alternatives in the
// order of ExprKind and CondKind.
using ExprRecord = ExprRecords::HeldVariant<Held>;
using CondRecord = CondRecords::HeldVariant<Held>;

namespace detail {
template <class R>
const R& unboxed(const R& r) {
  return r;
}
template <class R>
const R& unboxed(const Box<R>& b) {
  return *b;
}
template <class R>
R& unboxed_mut(R& r) {
  return r;
}
template <class R>
R& unboxed_mut(Box<R>& b) {
  return b.make_mut();
}
}  // namespace detail

// A node keeps two facts about its tree: whether it holds a decision
// variable, and whether it is known to equal itself (so that equality can
// skip shared subtrees).
template <class Held>
struct Node {
  // Builds the record in place: moving a whole record variant here makes GCC
  // 12 report a false -Wmaybe-uninitialized in some callers.
  template <class H, class A>
  Node(std::in_place_type_t<H> t, A&& a) : rec(t, std::forward<A>(a)) {
    refresh();
  }
  // Calls f with the record (never its box): an overload set with one case
  // per record kind.
  template <class F>
  decltype(auto) visit(F&& f) const {
    return std::visit([&](const auto& h) -> decltype(auto) { return f(detail::unboxed(h)); }, rec);
  }
  void refresh();
  Held rec;
  bool has_dv = false;
  bool self_equal = false;
};
struct ExprNode : Node<ExprRecord> {
  using Node::Node;
};
struct CondNode : Node<CondRecord> {
  using Node::Node;
};
static_assert(sizeof(ExprNode) <= 88 && sizeof(CondNode) <= 88, "a node stays small");

bool record_has_decision_var(const ExprNode& n);
bool record_has_decision_var(const CondNode& n);
// The invariants of a node that builders establish and the rest of the code
// relies on, checked in debug builds.
void check_node(const ExprNode& n);
void check_node(const CondNode& n);

template <class Held>
void Node<Held>::refresh() {
  using Self = std::conditional_t<std::is_same_v<Held, ExprRecord>, ExprNode, CondNode>;
  const Self& self = static_cast<const Self&>(*this);
#ifndef NDEBUG
  check_node(self);
#endif
  has_dv = record_has_decision_var(self);
  self_equal = visit([](const auto& r) { return quennic::self_equal(r); });
}

template <ExprRecordType Record>
Expression::Expression(Record record)
    : node_(Rc<ExprNode>::make(std::in_place_type<Held<Record>>, std::move(record))) {}
template <ExprRecordType Record>
Expression::Expression(Box<Record> record)
    : node_(Rc<ExprNode>::make(std::in_place_type<Box<Record>>, std::move(record))) {}
inline ExprKind Expression::kind() const {
  return static_cast<ExprKind>(node_->rec.index());
}
inline bool Expression::has_decision_var() const {
  return node_->has_dv;
}
template <class Record>
const Record* Expression::get_if() const {
  auto* h = std::get_if<Held<Record>>(&node_->rec);
  return h ? &detail::unboxed(*h) : nullptr;
}
template <class Record>
const Record& Expression::get() const {
  assert(std::holds_alternative<Held<Record>>(node_->rec));
  return detail::unboxed(*std::get_if<Held<Record>>(&node_->rec));
}
template <class Record>
const Box<Record>& Expression::get_box() const {
  static_assert(std::is_same_v<Held<Record>, Box<Record>>, "the record is held inline");
  assert(std::holds_alternative<Box<Record>>(node_->rec));
  return *std::get_if<Box<Record>>(&node_->rec);
}
template <class Record, class F>
void Expression::modify(F&& f) {
  ExprNode& n = node_.make_mut();
  f(detail::unboxed_mut(*std::get_if<Held<Record>>(&n.rec)));
  n.refresh();
}

template <CondRecordType Record>
ConditionalExpr::ConditionalExpr(Record record)
    : node_(Rc<CondNode>::make(std::in_place_type<Held<Record>>, std::move(record))) {}
inline CondKind ConditionalExpr::kind() const {
  return static_cast<CondKind>(node_->rec.index());
}
inline bool ConditionalExpr::has_decision_var() const {
  return node_->has_dv;
}
template <class Record>
const Record* ConditionalExpr::get_if() const {
  auto* h = std::get_if<Held<Record>>(&node_->rec);
  return h ? &detail::unboxed(*h) : nullptr;
}
template <class Record>
const Record& ConditionalExpr::get() const {
  assert(std::holds_alternative<Held<Record>>(node_->rec));
  return detail::unboxed(*std::get_if<Held<Record>>(&node_->rec));
}
template <class Record, class F>
void ConditionalExpr::modify(F&& f) {
  CondNode& n = node_.make_mut();
  f(detail::unboxed_mut(*std::get_if<Held<Record>>(&n.rec)));
  n.refresh();
}

// The number of dimensions of an operand record, for std::visit over the
// variants that hold them (sets, subscripted variables, arrays, bounds): a
// range has one, an expression bound none.
struct NdimOf {
  std::uint64_t operator()(const PyPlaceholder& p) const { return p.ndim; }
  std::uint64_t operator()(const PyElement& e) const { return e.ndim; }
  std::uint64_t operator()(const PySubscript& s) const { return s.ndim; }
  std::uint64_t operator()(const DecisionVar& d) const { return d.shape.size(); }
  std::uint64_t operator()(const PyRange&) const { return 1; }
  std::uint64_t operator()(const Expression&) const { return 0; }
  template <class T>
  std::uint64_t operator()(const Box<T>& b) const {
    return (*this)(*b);
  }
};

// A literal's value, or nothing.
inline const NumericValue* literal_value(const Expression& e) {
  auto* lit = e.get_if<PyNumberLit>();
  return lit ? &lit->value : nullptr;
}
inline Expression literal(NumericValue v) {
  return PyNumberLit{v};
}

// ---- diagnostic form -----------------------------------------------------
// Records as `Name { field: value, ... }`, alternatives as `Name(value)`.
template <class T>
requires(HasFields<T> || AnyOf<T, Expression, ConditionalExpr>) std::string debug_text(const T& v);

// ---- arithmetic ----------------------------------------------------------
// They take their operands by value and reuse a sum's or product's term list.
// A sum or product without custom LaTeX is plain: the operators flatten their
// operands into it, so each of its terms is one operand that they were given
// (or a literal that they folded).
bool is_plain(const Expression& e, CommutativeOpKind kind);
Expression add(Expression lhs, Expression rhs);
Expression sub(Expression lhs, Expression rhs);
Expression mul(Expression lhs, Expression rhs);
Expression try_div(Expression lhs, Expression rhs);
Expression try_pow(Expression base, Expression exponent);
Expression try_mod(Expression lhs, Expression rhs);
// Unary minus: a literal negated, anything else -1 * e.
Expression negate(Expression e);
ConditionalExpr negate(ConditionalExpr c);
// The sum and the product that the operators build from a non-empty list,
// operand by operand in its order: t0 + t1 + ... and f0 * f1 * .... A
// product listed in the shape the operators give one -- its only literal
// first, then a factor that is no product -- keeps that literal as its
// coefficient, as the operators keep a coefficient that their folding made
// 0.0 or 1 (`N * 1e-200 * 1e-200` is `0.0 * N`, `-(-N)` is `1 * N`); only
// the integer 0, which their folding never gives, makes the product 0.
Expression add_all(std::vector<Expression> terms);
Expression mul_all(std::vector<Expression> factors);

// ---- record conversions with the scalar rule -----------------------------
// Throws the dimensionality ModelingError when `e` is a placeholder, element,
// decision variable or subscript with dimensions.
void ensure_scalar(const Expression& e);
// The dimensions of a placeholder, element, decision variable or subscript
// node; 0 for every other node.
std::uint64_t operand_ndim(const Expression& e);
Expression expr_from(PyPlaceholder p);
Expression expr_from(PyElement e);
Expression expr_from(DecisionVar d);
// The same sharing the box of a record.
Expression expr_from(Box<DecisionVar> d);
Expression expr_from(PySubscript s);

}  // namespace quennic
