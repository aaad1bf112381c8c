// The expression tree: the one list of node kinds, the nodes behind the
// handles, and the services every record offers (equality, hash feed,
// diagnostic form).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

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

namespace quennic {

// The alternatives in the order of ExprKind.
using ExprRecord = std::variant<PyNumberLit, PyPlaceholder, PyElement, DecisionVar, PySubscript,
                                PyArrayLength, UnaryOp, BinaryOp, CommutativeOp, ReductionOp>;
using CondRecord = std::variant<ComparisonOp, LogicalOp>;

bool record_has_decision_var(const ExprRecord& r);
bool record_has_decision_var(const CondRecord& r);
// Whether a tree is known to equal itself structurally (no NaN literal where
// equality looks); false when unknown. Lets equality skip shared subtrees.
bool record_self_equal(const ExprRecord& r);
bool record_self_equal(const CondRecord& r);

struct ExprNode {
  explicit ExprNode(ExprRecord r)
      : rec(std::move(r)),
        has_dv(record_has_decision_var(rec)),
        self_equal(record_self_equal(rec)) {}
  // Builds the record in place: moving a whole ExprRecord here makes GCC 12
  // report a false -Wmaybe-uninitialized in some callers.
  template <class Record>
  ExprNode(std::in_place_type_t<Record> t, Record&& r)
      : rec(t, std::move(r)),
        has_dv(record_has_decision_var(rec)),
        self_equal(record_self_equal(rec)) {}
  void refresh() {
    has_dv = record_has_decision_var(rec);
    self_equal = record_self_equal(rec);
  }
  ExprRecord rec;
  bool has_dv;
  bool self_equal;
};

struct CondNode {
  explicit CondNode(CondRecord r)
      : rec(std::move(r)),
        has_dv(record_has_decision_var(rec)),
        self_equal(record_self_equal(rec)) {}
  void refresh() {
    has_dv = record_has_decision_var(rec);
    self_equal = record_self_equal(rec);
  }
  CondRecord rec;
  bool has_dv;
  bool self_equal;
};

template <ExprRecordType Record>
Expression::Expression(Record record)
    : node_(Rc<ExprNode>::make(std::in_place_type<Record>, std::move(record))) {}
inline ExprKind Expression::kind() const {
  return static_cast<ExprKind>(node_->rec.index());
}
inline bool Expression::has_decision_var() const {
  return node_->has_dv;
}
template <class Record>
const Record* Expression::get_if() const {
  return std::get_if<Record>(&node_->rec);
}
template <class Record>
const Record& Expression::get() const {
  return *std::get_if<Record>(&node_->rec);
}
template <class Record, class F>
void Expression::modify(F&& f) {
  ExprNode& n = node_.make_mut();
  f(*std::get_if<Record>(&n.rec));
  n.refresh();
}

template <CondRecordType Record>
ConditionalExpr::ConditionalExpr(Record record)
    : node_(Rc<CondNode>::make(CondRecord(std::in_place_type<Record>, std::move(record)))) {}
inline CondKind ConditionalExpr::kind() const {
  return static_cast<CondKind>(node_->rec.index());
}
inline bool ConditionalExpr::has_decision_var() const {
  return node_->has_dv;
}
template <class Record>
const Record* ConditionalExpr::get_if() const {
  return std::get_if<Record>(&node_->rec);
}
template <class Record>
const Record& ConditionalExpr::get() const {
  return *std::get_if<Record>(&node_->rec);
}
template <class Record, class F>
void ConditionalExpr::modify(F&& f) {
  CondNode& n = node_.make_mut();
  f(*std::get_if<Record>(&n.rec));
  n.refresh();
}

// A literal's value, or nothing.
inline const NumericValue* literal_value(const Expression& e) {
  auto* lit = e.get_if<PyNumberLit>();
  return lit ? &lit->value : nullptr;
}
inline Expression literal(NumericValue v) {
  return PyNumberLit{v};
}

// ---- structural equality -------------------------------------------------
bool operator==(const Expression& a, const Expression& b);
bool operator==(const ConditionalExpr& a, const ConditionalExpr& b);
bool operator==(const PyPlaceholder& a, const PyPlaceholder& b);
bool operator==(const PyElement& a, const PyElement& b);
bool operator==(const PyRange& a, const PyRange& b);
bool operator==(const PySubscript& a, const PySubscript& b);
bool operator==(const PyArrayLength& a, const PyArrayLength& b);
bool operator==(const DecisionVar& a, const DecisionVar& b);
bool operator==(const ReductionOp& a, const ReductionOp& b);

// ---- hash feed -----------------------------------------------------------
// Integers as 8 little-endian bytes, texts as their bytes and 0xFF. The hash
// function over the bytes is 64-bit FNV-1a.
class Hasher {
 public:
  void bytes(const void* p, std::size_t n);
  void u64(std::uint64_t v);
  void text(const std::string& s);
  std::uint64_t finish() const { return state_; }

 private:
  std::uint64_t state_ = 0xcbf29ce484222325ull;
};

void feed(Hasher& h, const Expression& e);
void feed(Hasher& h, const ConditionalExpr& c);
void feed(Hasher& h, const PyPlaceholder& p);
void feed(Hasher& h, const PyElement& e);
void feed(Hasher& h, const PySubscript& s);
void feed(Hasher& h, const PyArrayLength& a);
void feed(Hasher& h, const DecisionVar& d);
void feed(Hasher& h, const ReductionOp& r);

template <class T>
struct FeedHash {
  std::size_t operator()(const T& v) const {
    Hasher h;
    feed(h, v);
    return h.finish();
  }
};

// ---- diagnostic form -----------------------------------------------------
std::string debug_text(const Expression& e);
std::string debug_text(const ConditionalExpr& c);
std::string debug_text(const PyNumberLit& r);
std::string debug_text(const PyPlaceholder& r);
std::string debug_text(const PyElement& r);
std::string debug_text(const PySubscript& r);
std::string debug_text(const PyArrayLength& r);
std::string debug_text(const DecisionVar& r);
std::string debug_text(const UnaryOp& r);
std::string debug_text(const BinaryOp& r);
std::string debug_text(const CommutativeOp& r);
std::string debug_text(const ReductionOp& r);
std::string debug_text(const ComparisonOp& r);
std::string debug_text(const LogicalOp& r);
std::string debug_text(const PyRange& r);

// ---- arithmetic ----------------------------------------------------------
// They take their operands by value and reuse a sum's or product's term list.
Expression add(Expression lhs, Expression rhs);
Expression sub(Expression lhs, Expression rhs);
Expression mul(Expression lhs, Expression rhs);
Expression try_div(Expression lhs, Expression rhs);
Expression try_pow(Expression base, Expression exponent);
Expression try_mod(Expression lhs, Expression rhs);
// Unary minus: a literal negated, anything else -1 * e.
Expression negate(Expression e);
ConditionalExpr negate(ConditionalExpr c);

// ---- record conversions with the scalar rule -----------------------------
// Throws the dimensionality ModelingError when `e` is a placeholder, element,
// decision variable or subscript with dimensions.
void ensure_scalar(const Expression& e);
Expression expr_from(PyPlaceholder p);
Expression expr_from(PyElement e);
Expression expr_from(DecisionVar d);
Expression expr_from(PySubscript s);

}  // namespace quennic
