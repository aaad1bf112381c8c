// The detector's term language: the kinds of node (one list below), operators
// over child class ids and leaves with a datum, with the pattern words that name them, the
// node reader of the pattern parser, and the total order, equality and hash
// that the e-graph relies on.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "egraph/id.hpp"
#include "egraph/symbol.hpp"
#include "hints/number.hpp"
#include "model/expression/expression.hpp"

namespace quennic::hints {

using egraph::Id;
using egraph::Symbol;

// The one list of term kinds, in their fixed order (the first key of the term
// order): X(kind, pattern word, number of children (-1: any), record name of
// the diagnostic form). The enumeration, the count, the names and the pattern
// words are generated from it; a switch over the kinds lists every kind
// (QUENNIC_TERM_CASE writes the labels of a group), so adding a kind is a line
// here and a case wherever a kind is read.
//
// The list and the model's operands.
#define QUENNIC_TERM_OPERANDS(X)                  \
  X(List, "list", -1, "")                         \
  X(Placeholder, "placeholder", 5, "Placeholder") \
  X(Element, "elem", 3, "Element")                \
  X(Range, "range", 2, "Range")                   \
  X(Subscript, "subscript", 3, "Subscript")       \
  X(DecisionVar, "dv", 5, "DecisionVar")          \
  X(ArrayLength, "arr-len", 2, "ArrayLength")
// Arithmetic: the model's unary operators, negation and the reciprocal, the
// binary and commutative operators, the reductions.
#define QUENNIC_TERM_ARITHMETIC(X)  \
  X(Abs, "abs", 1, "")              \
  X(Ceil, "ceil", 1, "")            \
  X(Floor, "floor", 1, "")          \
  X(Ln, "ln", 1, "")                \
  X(Log10, "log10", 1, "")          \
  X(Log2, "log2", 1, "")            \
  X(Neg, "-", 1, "")                \
  X(Recip, "recip", 1, "")          \
  X(Pow, "**", 2, "BinOpArgs")      \
  X(Mod, "%", 2, "BinOpArgs")       \
  X(Add, "+", 2, "BinOpArgs")       \
  X(Mul, "*", 2, "BinOpArgs")       \
  X(Min, "min", 2, "BinOpArgs")     \
  X(Max, "max", 2, "BinOpArgs")     \
  X(Sum, "sum", 3, "ReductionArgs") \
  X(Prod, "prod", 3, "ReductionArgs")
// Conditions and the constraint.
#define QUENNIC_TERM_LOGIC(X)                   \
  X(ComparisonExpr, "cmp", 3, "ComparisonExpr") \
  X(Not, "!", 1, "")                            \
  X(And, "&&", 2, "BinOpArgs")                  \
  X(Or, "||", 2, "BinOpArgs")                   \
  X(Xor, "^", 2, "BinOpArgs")                   \
  X(Constraint, "constraint", 3, "Constraint")
// The leaves, with a datum and no children.
#define QUENNIC_TERM_LEAVES(X)   \
  X(Bool, "", 0, "")             \
  X(Float, "", 0, "")            \
  X(DataType, "", 0, "")         \
  X(DVarKind, "", 0, "")         \
  X(ComparisonOpKind, "", 0, "") \
  X(Nothing, "", 0, "")          \
  X(StringLit, "", 0, "")

#define QUENNIC_TERM_OPERATORS(X) \
  QUENNIC_TERM_OPERANDS(X) QUENNIC_TERM_ARITHMETIC(X) QUENNIC_TERM_LOGIC(X)
#define QUENNIC_TERM_KINDS(X) QUENNIC_TERM_OPERATORS(X) QUENNIC_TERM_LEAVES(X)

// The case label of a kind: `QUENNIC_TERM_LEAVES(QUENNIC_TERM_CASE)` labels
// every leaf.
#define QUENNIC_TERM_CASE(kind, word, arity, record) case TermKind::kind:

#define QUENNIC_TERM_ENUMERATOR(kind, word, arity, record) kind,
#define QUENNIC_TERM_COUNT(kind, word, arity, record) +1

enum class TermKind : std::uint8_t { QUENNIC_TERM_KINDS(QUENNIC_TERM_ENUMERATOR) };
inline constexpr std::size_t kTermKindCount = 0 QUENNIC_TERM_KINDS(QUENNIC_TERM_COUNT);
// The leaves follow the operators.
inline constexpr std::size_t kTermOperatorCount = 0 QUENNIC_TERM_OPERATORS(QUENNIC_TERM_COUNT);

// "Add", "StringLit", ...
std::string_view kind_name(TermKind k);
// The pattern word of an operator ("+", "list", "constraint"); empty for a
// leaf.
std::string_view operator_word(TermKind k);
// The number of children of an operator; nothing for a list (any number).
std::optional<std::size_t> operator_arity(TermKind k);
inline bool is_leaf(TermKind k) {
  return static_cast<std::size_t>(k) >= kTermOperatorCount;
}

// The model's operator kinds and the term kinds that write them, both ways;
// nothing for a term kind of another family.
TermKind term_kind(UnaryOpKind k);
TermKind term_kind(BinaryOpKind k);
TermKind term_kind(CommutativeOpKind k);
TermKind term_kind(ReductionOpKind k);
TermKind term_kind(LogicalOpKind k);
std::optional<UnaryOpKind> unary_kind(TermKind k);
std::optional<BinaryOpKind> binary_kind(TermKind k);
std::optional<CommutativeOpKind> commutative_kind(TermKind k);
std::optional<ReductionOpKind> reduction_kind(TermKind k);
std::optional<LogicalOpKind> logical_kind(TermKind k);

// A node: 40 bytes, its children inline unless it is a list of more than
// six entries.
class DetectorTerm {
 public:
  // An operator over `children`; std::logic_error when the count does not fit
  // the kind (a programming error: the reader checks counts first).
  static DetectorTerm op(TermKind kind, std::span<const Id> children);
  static DetectorTerm op(TermKind kind, std::initializer_list<Id> children) {
    return op(kind, std::span<const Id>(children.begin(), children.size()));
  }
  static DetectorTerm boolean(bool b);
  static DetectorTerm number(const Number& n);
  static DetectorTerm data_type(PyDataType t);
  static DetectorTerm dvar_kind(DecisionVarKind k);
  static DetectorTerm comparison(ComparisonOpKind k);
  static DetectorTerm nothing();
  static DetectorTerm string(Symbol s);

  DetectorTerm(const DetectorTerm& o);
  DetectorTerm(DetectorTerm&& o) noexcept = default;
  DetectorTerm& operator=(const DetectorTerm& o);
  DetectorTerm& operator=(DetectorTerm&& o) noexcept = default;
  ~DetectorTerm() = default;

  TermKind kind() const { return kind_; }
  std::span<const Id> children() const {
    return {heap_ ? heap_.get() : ids_.data(), is_leaf(kind_) ? 0 : size_};
  }
  std::span<Id> children_mut() {
    return {heap_ ? heap_.get() : ids_.data(), is_leaf(kind_) ? 0 : size_};
  }

  // Leaf data; each only for its own kind.
  bool as_bool() const { return small_ != 0; }
  Number as_number() const;
  PyDataType as_data_type() const { return static_cast<PyDataType>(small_); }
  DecisionVarKind as_dvar_kind() const { return static_cast<DecisionVarKind>(small_); }
  ComparisonOpKind as_comparison() const { return static_cast<ComparisonOpKind>(small_); }
  Symbol as_symbol() const { return Symbol::from_handle(symbol_); }

  std::uint32_t op_key() const { return static_cast<std::uint32_t>(kind_); }
  // Same kind and leaf datum, and for a list the same length; child ids are
  // not compared.
  bool matches(const DetectorTerm& o) const {
    if (kind_ != o.kind_) return false;
    return is_leaf(kind_) ? *this == o : size_ == o.size_;
  }
  // Kind first; then a list's ids lexicographically (a prefix first), a
  // record's ids pairwise, a leaf's datum (false before true, numbers by
  // value, enumerations by number, texts by text).
  friend std::strong_ordering operator<=>(const DetectorTerm& a, const DetectorTerm& b);
  friend bool operator==(const DetectorTerm& a, const DetectorTerm& b);
  std::size_t hash() const;
  // Add(BinOpArgs([3, 4])), Float(2.5), StringLit("x").
  std::string debug_text() const;

  // The node reader of the pattern parser: an operator word with its number
  // of children, else (without children) a leaf word; nothing otherwise.
  static std::optional<DetectorTerm> from_op(std::string_view word, std::vector<Id> children);

 private:
  static constexpr std::size_t kInline = 6;
  explicit DetectorTerm(TermKind kind) : kind_(kind) {}

  TermKind kind_;
  // A Bool, an enumeration, or whether a number is an integer.
  std::uint8_t small_ = 0;
  std::uint32_t size_ = 0;  // the number of children
  union {
    std::array<Id, kInline> ids_{};
    std::uint64_t bits_;  // a number: the integer or the double's bits
    const void* symbol_;  // a name: its symbol's handle
  };
  std::unique_ptr<Id[]> heap_;  // the entries of a list longer than kInline
};

// A term list: every child id is the index of an earlier node; the last node
// is the root.
using TermList = std::vector<DetectorTerm>;

// The leaf readers. Each gives its datum or the reason it refuses `text`.
std::optional<Number> read_float(std::string_view text);
// A single-quoted text with the escapes of a double-quoted literal.
std::variant<Symbol, std::string> read_string_lit(std::string_view text);
// Only "none".
std::variant<std::monostate, std::string> read_nothing(std::string_view text);

}  // namespace quennic::hints
