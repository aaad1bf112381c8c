// The one list of the tree's node kinds. The kind enums, the record variants,
// the record concepts, the kind names and the visitor's dispatch are all
// generated from it: adding a kind is one line here, and every std::visit
// over the records without a case for it stops compiling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

namespace quennic {

// The expression kinds in their fixed order (the order feeds the hash and
// orders every table of kinds): X(kind, record, visitor hook).
#define QUENNIC_EXPR_KINDS(X)                           \
  X(NumberLit, PyNumberLit, visit_number_lit)           \
  X(Placeholder, PyPlaceholder, visit_placeholder)      \
  X(Element, PyElement, visit_element)                  \
  X(DecisionVar, DecisionVar, visit_decision_var)       \
  X(Subscript, PySubscript, visit_subscript)            \
  X(ArrayLength, PyArrayLength, visit_array_length)     \
  X(UnaryOp, UnaryOp, visit_unary_op)                   \
  X(BinaryOp, BinaryOp, visit_binary_op)                \
  X(CommutativeOp, CommutativeOp, visit_commutative_op) \
  X(ReductionOp, ReductionOp, visit_reduction_op)

// The condition kinds, likewise.
#define QUENNIC_COND_KINDS(X)                        \
  X(ComparisonOp, ComparisonOp, visit_comparison_op) \
  X(LogicalOp, LogicalOp, visit_logical_op)

#define QUENNIC_KIND_ENUMERATOR(kind, record, hook) kind,
#define QUENNIC_KIND_NAME(kind, record, hook) #kind,
#define QUENNIC_KIND_RECORD(kind, record, hook) , record
#define QUENNIC_KIND_DECLARE(kind, record, hook) struct record;

QUENNIC_EXPR_KINDS(QUENNIC_KIND_DECLARE)
QUENNIC_COND_KINDS(QUENNIC_KIND_DECLARE)

enum class ExprKind : std::uint8_t { QUENNIC_EXPR_KINDS(QUENNIC_KIND_ENUMERATOR) };
enum class CondKind : std::uint8_t { QUENNIC_COND_KINDS(QUENNIC_KIND_ENUMERATOR) };

// "NumberLit", ..., "ReductionOp"; "ComparisonOp", "LogicalOp".
inline constexpr std::string_view kExprKindNames[] = {QUENNIC_EXPR_KINDS(QUENNIC_KIND_NAME)};
inline constexpr std::string_view kCondKindNames[] = {QUENNIC_COND_KINDS(QUENNIC_KIND_NAME)};

// The records of each kind list as a type list, in kind order.
template <class... T>
struct TypeList {
  static constexpr std::size_t size = sizeof...(T);
  template <class U>
  static constexpr bool contains = (std::is_same_v<U, T> || ...);
  // The position of U (size when absent).
  template <class U>
  static constexpr std::size_t index_of = [] {
    std::size_t i = 0;
    static_cast<void>((... && (std::is_same_v<U, T> ? false : (++i, true))));
    return i;
  }();
  using Variant = std::variant<T...>;
  // A variant of the types as `Hold` holds them.
  template <template <class> class Hold>
  using HeldVariant = std::variant<Hold<T>...>;
};
namespace detail {
template <class Void, class... T>
struct DropVoid {
  using type = TypeList<T...>;
};
}  // namespace detail
using ExprRecords = detail::DropVoid<void QUENNIC_EXPR_KINDS(QUENNIC_KIND_RECORD)>::type;
using CondRecords = detail::DropVoid<void QUENNIC_COND_KINDS(QUENNIC_KIND_RECORD)>::type;

template <class R>
concept ExprRecordType = ExprRecords::contains<R>;
template <class R>
concept CondRecordType = CondRecords::contains<R>;

// One of the listed types, for an overload of std::visit that serves several
// kinds by name (never a catch-all).
template <class T, class... U>
concept AnyOf = (std::is_same_v<std::remove_cvref_t<T>, U> || ...);

// A set of lambdas as one callable for std::visit: a variant alternative
// without a matching lambda is a compile error.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace quennic
