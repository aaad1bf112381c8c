// The operator records of the tree and their kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/expression/fields.hpp"
#include "model/expression/handles.hpp"
#include "model/expression/numeric.hpp"
#include "model/expression/operand/element.hpp"
#include "model/expression/term_list.hpp"

namespace quennic {

enum class UnaryOpKind : std::uint8_t { Abs, Ceil, Floor, Ln, Log10, Log2 };
enum class BinaryOpKind : std::uint8_t { Pow, Mod };
enum class CommutativeOpKind : std::uint8_t { Add, Mul, Min, Max };
enum class ReductionOpKind : std::uint8_t { Sum, Prod };
enum class ComparisonOpKind : std::uint8_t {
  Equal,
  NotEqual,
  LessThan,
  LessThanEqual,
  GreaterThan,
  GreaterThanEqual,
};
enum class LogicalOpKind : std::uint8_t { And, Or, Xor };

// The names of the kinds, in the order of their enumerations.
inline constexpr std::string_view kUnaryOpKindNames[] = {"Abs", "Ceil",  "Floor",
                                                         "Ln",  "Log10", "Log2"};
inline constexpr std::string_view kBinaryOpKindNames[] = {"Pow", "Mod"};
inline constexpr std::string_view kCommutativeOpKindNames[] = {"Add", "Mul", "Min", "Max"};
inline constexpr std::string_view kReductionOpKindNames[] = {"Sum", "Prod"};
inline constexpr std::string_view kComparisonOpKindNames[] = {
    "Equal", "NotEqual", "LessThan", "LessThanEqual", "GreaterThan", "GreaterThanEqual"};
inline constexpr std::string_view kLogicalOpKindNames[] = {"And", "Or", "Xor"};

constexpr std::string_view kind_name(UnaryOpKind k) {
  return kUnaryOpKindNames[static_cast<std::size_t>(k)];
}
constexpr std::string_view kind_name(BinaryOpKind k) {
  return kBinaryOpKindNames[static_cast<std::size_t>(k)];
}
constexpr std::string_view kind_name(CommutativeOpKind k) {
  return kCommutativeOpKindNames[static_cast<std::size_t>(k)];
}
constexpr std::string_view kind_name(ReductionOpKind k) {
  return kReductionOpKindNames[static_cast<std::size_t>(k)];
}
constexpr std::string_view kind_name(ComparisonOpKind k) {
  return kComparisonOpKindNames[static_cast<std::size_t>(k)];
}
constexpr std::string_view kind_name(LogicalOpKind k) {
  return kLogicalOpKindNames[static_cast<std::size_t>(k)];
}

// "[=]", "[!=]", "[<]", "[<=]", "[>]", "[>=]"; ValueError otherwise.
ComparisonOpKind parse_comparison_kind(std::string_view text);
std::string_view comparison_word(ComparisonOpKind k);

struct UnaryOp {
  UnaryOpKind kind;
  Expression operand;
  OptText custom_latex;

  // "the operand of the unary op contains a decision variable"
  static UnaryOp try_new(UnaryOpKind kind, Expression operand);
};

struct BinaryOp {
  BinaryOpKind kind;
  Expression left;
  Expression right;
  OptText custom_latex;
};

struct CommutativeOp {
  CommutativeOpKind kind;
  Terms terms;
  OptText custom_latex;

  // An addition with its literal terms summed into one last term (dropped
  // when zero).
  static CommutativeOp add(Terms terms);
  // A product with its literal factors multiplied into one first factor
  // (dropped when one).
  static CommutativeOp mul(Terms factors);
  // A minimum or maximum over the terms exactly as given (any number of
  // them): "the {i}-th term contains a decision variable" for the first term
  // that holds one.
  static CommutativeOp try_min_max(CommutativeOpKind kind, Terms terms);
};

struct ReductionOp {
  ReductionOpKind kind;
  PyElement index;
  std::optional<ConditionalExpr> condition;
  Expression operand;
  OptText custom_latex;

  // "the condition expression contains a decision variable"
  static ReductionOp try_new(ReductionOpKind kind, PyElement index,
                             std::optional<ConditionalExpr> condition, Expression operand);
};

struct ComparisonOp {
  ComparisonOpKind kind;
  Expression left;
  Expression right;
  OptText custom_latex;
};

struct LogicalOp {
  LogicalOpKind kind;
  std::vector<ConditionalExpr> terms;
  OptText custom_latex;
};

// The kinds count in equality but are not fed to the hash; a sum's terms and
// a logical operation's terms feed no count.
constexpr auto record_fields(const UnaryOp*) {
  return fields("UnaryOp", field<&UnaryOp::kind, kCompared>("kind"),
                field<&UnaryOp::operand, kCompared | kFed>("operand"),
                field<&UnaryOp::custom_latex>("custom_latex"));
}
constexpr auto record_fields(const BinaryOp*) {
  return fields("BinaryOp", field<&BinaryOp::kind, kCompared>("kind"),
                field<&BinaryOp::left, kCompared | kFed>("left"),
                field<&BinaryOp::right, kCompared | kFed>("right"),
                field<&BinaryOp::custom_latex>("custom_latex"));
}
constexpr auto record_fields(const CommutativeOp*) {
  return fields("CommutativeOp", field<&CommutativeOp::kind, kCompared>("kind"),
                field<&CommutativeOp::terms, kCompared | kFedItems>("terms"),
                field<&CommutativeOp::custom_latex>("custom_latex"));
}
constexpr auto record_fields(const ReductionOp*) {
  return fields("ReductionOp", field<&ReductionOp::kind, kCompared>("kind"),
                field<&ReductionOp::index, kCompared | kFed>("index"),
                field<&ReductionOp::condition, kCompared | kFed>("condition"),
                field<&ReductionOp::operand, kCompared | kFed>("operand"),
                field<&ReductionOp::custom_latex>("custom_latex"));
}
constexpr auto record_fields(const ComparisonOp*) {
  return fields("ComparisonOp", field<&ComparisonOp::kind, kCompared>("kind"),
                field<&ComparisonOp::left, kCompared | kFed>("left"),
                field<&ComparisonOp::right, kCompared | kFed>("right"),
                field<&ComparisonOp::custom_latex>("custom_latex"));
}
constexpr auto record_fields(const LogicalOp*) {
  return fields("LogicalOp", field<&LogicalOp::kind, kCompared>("kind"),
                field<&LogicalOp::terms, kCompared | kFedItems>("terms"),
                field<&LogicalOp::custom_latex>("custom_latex"));
}

// The index argument of `sum` and `prod`.
struct IndexItem {
  PyElement element;
  std::optional<ConditionalExpr> condition;
};
using Index = std::vector<IndexItem>;

// Nested reductions, the first item outermost. An empty index is refused.
Expression reduce(ReductionOpKind kind, Index index, Expression operand);

// The term-list operations of additions and products.
namespace add_terms {
std::optional<NumericValue> pop_literal_term(Terms& terms);
void insert_literal_term(Terms& terms, NumericValue value);
void insert_term(Terms& terms, Expression term);
void move_literal_term(Terms& terms);
}  // namespace add_terms
namespace mul_terms {
void mul_literal_term(Terms& factors, NumericValue value);
std::optional<NumericValue> pop_literal_term(Terms& factors);
void move_literal_term(Terms& factors);
}  // namespace mul_terms

}  // namespace quennic
