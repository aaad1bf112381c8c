/*
 * Builds the operator records, refusing decision variables where a node cannot hold them and
 * putting literal terms into a fixed form. An addition ends up with at most one literal, placed
 * last, and a product with at most one, placed first. The term-list helpers rely on those
 * positions when they add to or take from a list. Reductions over several indices become nested
 * single-index nodes.
 */
#include "model/expression/operator/operators.hpp"

#include <algorithm>

#include "error/error.hpp"
#include "model/expression/expression.hpp"
#include "util/text.hpp"

namespace quennic {

std::string_view comparison_word(ComparisonOpKind k) {
  // The order must match ComparisonOpKind, whose value is the index: LessThanEqual is 3 and gives
  // "[<=]".
  static constexpr std::string_view texts[] = {"[=]", "[!=]", "[<]", "[<=]", "[>]", "[>=]"};
  return texts[static_cast<int>(k)];
}

// Searching through comparison_word keeps both directions on one table. The match is exact, so
// "<=" without brackets is refused. The bound 6 must follow the number of kinds.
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

CommutativeOp CommutativeOp::add(Terms terms) {
  add_terms::move_literal_term(terms);
  return CommutativeOp{CommutativeOpKind::Add, std::move(terms), std::nullopt};
}

CommutativeOp CommutativeOp::mul(Terms factors) {
  mul_terms::move_literal_term(factors);
  return CommutativeOp{CommutativeOpKind::Mul, std::move(factors), std::nullopt};
}

CommutativeOp CommutativeOp::try_min_max(CommutativeOpKind kind, Terms terms) {
  if (auto i = terms.first(TermFact::DecisionVar)) {
    // The position is an index into the list, so a decision variable in the first term is reported
    // as the 0-th.
    modeling_error("the " + std::to_string(*i) + "-th term contains a decision variable");
  }
  return CommutativeOp{kind, std::move(terms), std::nullopt};
}

ReductionOp ReductionOp::try_new(ReductionOpKind kind, PyElement index,
                                 std::optional<ConditionalExpr> condition, Expression operand) {
  // Only the condition is restricted; the operand may hold decision variables.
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
  // Wrapping starts from the last item so that the first ends up outermost: for [i, j] the operand
  // is wrapped in j, then that node in i.
  for (auto it = index.rbegin(); it != index.rend(); ++it) {
    current = ReductionOp::try_new(kind, std::move(it->element), std::move(it->condition),
                                   std::move(current));
  }
  return current;
}

namespace {

// Removes the term at i by moving the last term into its place.
void swap_remove(Terms& terms, std::size_t i) {
  // The order of terms is not kept: removing index 0 from [2, x, y] leaves [y, x]. The last term
  // needs no move, just the pop.
  if (i + 1 < terms.size()) terms.set(i, terms.back());
  terms.pop_back();
}

// Removes every literal term and combines their values with `combine`,
// starting from `neutral`; nothing when there was none.
template <class Combine>
std::optional<NumericValue> take_literals(Terms& terms, NumericValue neutral, Combine combine) {
  // An empty result means there were no literals, which differs from literals that combine to the
  // neutral value.
  if (terms.count(TermFact::Literal) == 0) return std::nullopt;
  std::vector<Expression> kept;
  kept.reserve(terms.size());
  NumericValue value = neutral;
  for (const Expression& t : terms) {
    if (auto* v = literal_value(t)) {
      value = combine(value, *v);
    } else {
      kept.push_back(t);
    }
  }
  terms = std::move(kept);
  return value;
}

}  // namespace

namespace add_terms {

// Finds the first literal wherever it stands: [x, 3, y] gives 3 and leaves [x, y].
std::optional<NumericValue> pop_literal_term(Terms& terms) {
  auto i = terms.first(TermFact::Literal);
  if (!i) return std::nullopt;
  // The value is copied before the removal overwrites or drops its term.
  NumericValue value = *literal_value(terms[*i]);
  swap_remove(terms, *i);
  return value;
}

// Looks at the last term only. Adding 4 to [x, 3] gives [x, 7]; a sum of zero is stored, not
// dropped.
void insert_literal_term(Terms& terms, NumericValue value) {
  if (!terms.empty()) {
    if (auto* last = literal_value(terms.back())) {
      terms.set(terms.size() - 1, literal(numeric_add(*last, value)));
      return;
    }
  }
  terms.push_back(literal(value));
}

void insert_term(Terms& terms, Expression term) {
  if (auto* v = literal_value(term)) {
    insert_literal_term(terms, *v);
  } else if (!terms.empty() && literal_value(terms.back())) {
    // Goes in before the closing literal to keep it last: y into [x, 3] gives [x, y, 3].
    terms.insert(terms.size() - 1, std::move(term));
  } else {
    terms.push_back(std::move(term));
  }
}

void move_literal_term(Terms& terms) {
  // A list that keeps its one literal, last, as it is (lists read back from
  // bytes, mostly) is left alone.
  if (terms.count(TermFact::Literal) == 1) {
    auto* last = literal_value(terms.back());
    if (last && !is_zero(*last)) return;
  }
  // [2, x, 3] becomes [x, 5], while [2, x, -2] sums to zero and becomes [x].
  auto sum = take_literals(terms, std::int64_t{0}, numeric_add);
  if (sum && !is_zero(*sum)) terms.push_back(literal(*sum));
}

}  // namespace add_terms

namespace mul_terms {

// Looks at the first factor only: [3, x] times 2 gives [6, x], and [x] times 2 gives [2, x].
void mul_literal_term(Terms& factors, NumericValue value) {
  if (!factors.empty()) {
    if (auto* first = literal_value(factors.front())) {
      factors.set(0, literal(numeric_mul(*first, value)));
      return;
    }
  }
  factors.insert(0, literal(value));
}

// Unlike the addition's version, this finds a literal only at the front. The last factor takes its
// place, so [3, x, y] gives 3 and leaves [y, x].
std::optional<NumericValue> pop_literal_term(Terms& factors) {
  if (factors.empty()) return std::nullopt;
  auto* v = literal_value(factors.front());
  if (!v) return std::nullopt;
  NumericValue value = *v;
  swap_remove(factors, 0);
  return value;
}

void move_literal_term(Terms& factors) {
  // A list that keeps its one literal, first, as it is is left alone.
  if (factors.count(TermFact::Literal) == 1) {
    auto* first = literal_value(factors.front());
    if (first && !is_one(*first)) return;
  }
  // [x, 2, 3] becomes [6, x]. A zero product stays as a factor: [x, 0] becomes [0, x].
  auto product = take_literals(factors, std::int64_t{1}, numeric_mul);
  if (product && !is_one(*product)) factors.insert(0, literal(*product));
}

}  // namespace mul_terms

}  // namespace quennic
