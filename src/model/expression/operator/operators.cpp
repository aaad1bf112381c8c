#include "model/expression/operator/operators.hpp"

#include <algorithm>

#include "error/error.hpp"
#include "model/expression/expression.hpp"
#include "util/text.hpp"

namespace quennic {

std::string_view kind_name(UnaryOpKind k) {
  static constexpr std::string_view n[] = {"Abs", "Ceil", "Floor", "Ln", "Log10", "Log2"};
  return n[static_cast<int>(k)];
}
std::string_view kind_name(BinaryOpKind k) {
  return k == BinaryOpKind::Pow ? "Pow" : "Mod";
}
std::string_view kind_name(CommutativeOpKind k) {
  static constexpr std::string_view n[] = {"Add", "Mul", "Min", "Max"};
  return n[static_cast<int>(k)];
}
std::string_view kind_name(ReductionOpKind k) {
  return k == ReductionOpKind::Sum ? "Sum" : "Prod";
}
std::string_view kind_name(ComparisonOpKind k) {
  static constexpr std::string_view n[] = {"Equal",         "NotEqual",    "LessThan",
                                           "LessThanEqual", "GreaterThan", "GreaterThanEqual"};
  return n[static_cast<int>(k)];
}
std::string_view kind_name(LogicalOpKind k) {
  static constexpr std::string_view n[] = {"And", "Or", "Xor"};
  return n[static_cast<int>(k)];
}

std::string_view comparison_word(ComparisonOpKind k) {
  static constexpr std::string_view texts[] = {"[=]", "[!=]", "[<]", "[<=]", "[>]", "[>=]"};
  return texts[static_cast<int>(k)];
}

ComparisonOpKind parse_comparison_kind(std::string_view text) {
  for (int k = 0; k < 6; ++k) {
    if (text == comparison_word(static_cast<ComparisonOpKind>(k))) {
      return static_cast<ComparisonOpKind>(k);
    }
  }
  raise(ErrorKind::ValueError, "Could not parse: " + quoted(text) +
                                   "; expected: " + quoted("[=], [!=], [<], [<=], [>], [>=]"));
}

UnaryOp UnaryOp::try_new(UnaryOpKind kind, Expression operand) {
  if (operand.has_decision_var()) {
    modeling_error("the operand of the unary op contains a decision variable");
  }
  return UnaryOp{kind, std::move(operand), std::nullopt};
}

CommutativeOp CommutativeOp::add(std::vector<Expression> terms) {
  add_terms::move_literal_term(terms);
  return CommutativeOp{CommutativeOpKind::Add, std::move(terms), std::nullopt};
}

CommutativeOp CommutativeOp::mul(std::vector<Expression> factors) {
  mul_terms::move_literal_term(factors);
  return CommutativeOp{CommutativeOpKind::Mul, std::move(factors), std::nullopt};
}

ReductionOp ReductionOp::try_new(ReductionOpKind kind, PyElement index,
                                 std::optional<ConditionalExpr> condition, Expression operand) {
  if (condition && condition->has_decision_var()) {
    modeling_error("the condition expression contains a decision variable");
  }
  return ReductionOp{kind, std::move(index), std::move(condition), std::move(operand),
                     std::nullopt};
}

Expression reduce(ReductionOpKind kind, Index index, Expression operand) {
  if (index.empty()) {
    modeling_error("the index of a sum or product is empty: it needs at least one element");
  }
  Expression current = std::move(operand);
  for (auto it = index.rbegin(); it != index.rend(); ++it) {
    current = ReductionOp::try_new(kind, std::move(it->element), std::move(it->condition),
                                   std::move(current));
  }
  return current;
}

namespace add_terms {

std::optional<NumericValue> pop_literal_term(std::vector<Expression>& terms) {
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (auto* v = literal_value(terms[i])) {
      NumericValue value = *v;
      terms[i] = std::move(terms.back());
      terms.pop_back();
      return value;
    }
  }
  return std::nullopt;
}

void insert_literal_term(std::vector<Expression>& terms, NumericValue value) {
  if (!terms.empty()) {
    if (auto* last = literal_value(terms.back())) {
      terms.back() = literal(numeric_add(*last, value));
      return;
    }
  }
  terms.push_back(literal(value));
}

void insert_term(std::vector<Expression>& terms, Expression term) {
  if (auto* v = literal_value(term)) {
    insert_literal_term(terms, *v);
  } else if (!terms.empty() && literal_value(terms.back())) {
    terms.insert(terms.end() - 1, std::move(term));
  } else {
    terms.push_back(std::move(term));
  }
}

void move_literal_term(std::vector<Expression>& terms) {
  NumericValue sum = std::int64_t{0};
  bool any = false;
  auto kept = std::remove_if(terms.begin(), terms.end(), [&](const Expression& t) {
    auto* v = literal_value(t);
    if (!v) return false;
    sum = numeric_add(sum, *v);
    any = true;
    return true;
  });
  terms.erase(kept, terms.end());
  if (any && !is_zero(sum)) terms.push_back(literal(sum));
}

}  // namespace add_terms

namespace mul_terms {

void mul_literal_term(std::vector<Expression>& factors, NumericValue value) {
  if (!factors.empty()) {
    if (auto* first = literal_value(factors.front())) {
      factors.front() = literal(numeric_mul(*first, value));
      return;
    }
  }
  factors.insert(factors.begin(), literal(value));
}

std::optional<NumericValue> pop_literal_term(std::vector<Expression>& factors) {
  if (factors.empty()) return std::nullopt;
  auto* v = literal_value(factors.front());
  if (!v) return std::nullopt;
  NumericValue value = *v;
  factors.front() = std::move(factors.back());
  factors.pop_back();
  return value;
}

void move_literal_term(std::vector<Expression>& factors) {
  NumericValue product = std::int64_t{1};
  bool any = false;
  auto kept = std::remove_if(factors.begin(), factors.end(), [&](const Expression& t) {
    auto* v = literal_value(t);
    if (!v) return false;
    product = numeric_mul(product, *v);
    any = true;
    return true;
  });
  factors.erase(kept, factors.end());
  if (any && !is_one(product)) factors.insert(factors.begin(), literal(product));
}

}  // namespace mul_terms

}  // namespace quennic
