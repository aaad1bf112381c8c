// Arithmetic on expressions: literal folding, neutral terms, and flattening
// of sums (one literal, last) and products (one literal, first).
#include <algorithm>
#include <cassert>
#include <cmath>

#include "error/error.hpp"
#include "model/expression/expression.hpp"
#include "util/stack_guard.hpp"

namespace quennic {

// A node with custom LaTeX does not count as plain. The operators then treat it as one closed
// term, since merging its terms into another node would lose that LaTeX.
bool is_plain(const Expression& e, CommutativeOpKind kind) {
  auto* c = e.get_if<CommutativeOp>();
  return c && c->kind == kind && !c->custom_latex;
}

namespace {

// Powers with custom LaTeX are left out for the same reason: mul would otherwise merge them away.
bool is_plain_pow(const Expression& e) {
  auto* b = e.get_if<BinaryOp>();
  return b && b->kind == BinaryOpKind::Pow && !b->custom_latex;
}
bool is_zero_literal(const Expression& e) {
  auto* v = literal_value(e);
  return v && is_zero(*v);
}

// Leaves the expression without its terms, so it may only be used on an operand that is_plain has
// accepted and that is not needed afterwards.
Terms take_terms(Expression&& e) {
  Terms out;
  e.modify<CommutativeOp>([&](CommutativeOp& c) { out = std::move(c.terms); });
  return out;
}

// Adding literals can cancel them, as 3 and -3 do, and a sum must not keep the resulting zero.
void remove_zero_literals(Terms& terms) {
  while (auto i = terms.first(TermFact::ZeroLiteral)) terms.erase(*i);
}

// A sum left with one term is that term.
Expression single_or_self(Expression sum) {
  auto& terms = sum.get<CommutativeOp>().terms;
  if (terms.size() == 1) return Expression(terms.front());
  return sum;
}

// Adding -3 to x + 3 turns the literal into 0, which is removed, and the single term left is
// returned as x instead of as a sum of one term.
Expression add_literal_into(Expression sum, NumericValue c) {
  sum.modify<CommutativeOp>([&](CommutativeOp& s) {
    add_terms::insert_literal_term(s.terms, c);
    remove_zero_literals(s.terms);
  });
  return single_or_self(std::move(sum));
}

bool positive_literal(const Expression& e) {
  auto* v = literal_value(e);
  if (!v) return false;
  if (is_integer(*v)) return std::get<0>(*v) > 0;
  double f = std::get<1>(*v);
  return !std::signbit(f) && f != 0.0;
}

// An integer and not -1.0, so that negating an integer coefficient can stay in integers.
Expression minus_one() {
  return literal(std::int64_t{-1});
}

}  // namespace

// Goes from the most special case to the general one: two literals fold, a zero disappears, sums
// are merged, and only then is a new sum made. Each later case relies on the earlier ones having
// returned. The pointers a and b look into the operands, so they must not be read once their
// operand is moved from.
Expression add(Expression lhs, Expression rhs) {
  const NumericValue* a = literal_value(lhs);
  const NumericValue* b = literal_value(rhs);
  if (a && b) return literal(numeric_add(*a, *b));
  if (a && is_zero(*a)) return rhs;
  if (b && is_zero(*b)) return lhs;
  bool plain_l = is_plain(lhs, CommutativeOpKind::Add);
  bool plain_r = is_plain(rhs, CommutativeOpKind::Add);
  if (a && plain_r) return add_literal_into(std::move(rhs), *a);
  if (plain_l && b) return add_literal_into(std::move(lhs), *b);
  // Both literals are taken out before the terms are joined, so that one literal can go back at
  // the end. For (x + 2) + (y + 3) the terms become x, y and then 5; for (x + 2) + (y + -2) the
  // zero is removed and x + y is left.
  if (plain_l && plain_r) {
    Terms right = take_terms(std::move(rhs));
    auto rc = add_terms::pop_literal_term(right);
    lhs.modify<CommutativeOp>([&](CommutativeOp& s) {
      auto lc = add_terms::pop_literal_term(s.terms);
      s.terms.append(right);
      if (lc || rc) {
        NumericValue sum = lc && rc ? numeric_add(*lc, *rc) : (lc ? *lc : *rc);
        s.terms.push_back(literal(sum));
      }
      remove_zero_literals(s.terms);
    });
    return single_or_self(std::move(lhs));
  }
  // Here rhs is neither a literal nor a plain sum, so it enters as a single term.
  if (plain_l) {
    lhs.modify<CommutativeOp>(
        [&](CommutativeOp& s) { add_terms::insert_term(s.terms, std::move(rhs)); });
    return lhs;
  }
  // The existing sum on the right takes in lhs, which avoids a sum nested in a sum.
  if (plain_r) {
    rhs.modify<CommutativeOp>(
        [&](CommutativeOp& s) { add_terms::insert_term(s.terms, std::move(lhs)); });
    return rhs;
  }
  std::vector<Expression> terms;
  // A literal goes last in a sum, so 2 + x is stored as x + 2.
  if (a) {
    terms = {std::move(rhs), std::move(lhs)};
  } else {
    terms = {std::move(lhs), std::move(rhs)};
  }
  return CommutativeOp::add(std::move(terms));
}

// Follows the same plan as add, with zero and one as the special literals and with the literal
// kept first instead of last.
Expression mul(Expression lhs, Expression rhs) {
  const NumericValue* a = literal_value(lhs);
  const NumericValue* b = literal_value(rhs);
  if (a && b) return literal(numeric_mul(*a, *b));
  // Zero wins over everything, including symbols and decision variables, and the result is the
  // integer 0.
  if ((a && is_zero(*a)) || (b && is_zero(*b))) return literal(std::int64_t{0});
  if (b && is_one(*b)) return lhs;
  if (a && is_one(*a)) return rhs;
  bool plain_l = is_plain(lhs, CommutativeOpKind::Mul);
  bool plain_r = is_plain(rhs, CommutativeOpKind::Mul);
  if (a && plain_r) {
    NumericValue c = *a;
    rhs.modify<CommutativeOp>([&](CommutativeOp& p) { mul_terms::mul_literal_term(p.terms, c); });
    return rhs;
  }
  // Two powers of an equal base become one: x ** 2 times x ** 3 gives x ** 5. Only the two
  // operands themselves are compared, so a power that is already a factor inside a product is not
  // merged with a new one.
  if (is_plain_pow(lhs) && is_plain_pow(rhs)) {
    auto& p = lhs.get<BinaryOp>();
    auto& q = rhs.get<BinaryOp>();
    if (p.left == q.left) {
      return BinaryOp{BinaryOpKind::Pow, p.left, add(p.right, q.right), std::nullopt};
    }
  }
  if (plain_l && b) {
    NumericValue c = *b;
    lhs.modify<CommutativeOp>([&](CommutativeOp& p) { mul_terms::mul_literal_term(p.terms, c); });
    return lhs;
  }
  // The right literal is folded into the left coefficient before the other factors are appended,
  // which keeps one literal at the front: (2 * x) * (3 * y) becomes 6 * x * y.
  if (plain_l && plain_r) {
    Terms right = take_terms(std::move(rhs));
    auto c = mul_terms::pop_literal_term(right);
    lhs.modify<CommutativeOp>([&](CommutativeOp& p) {
      if (c) mul_terms::mul_literal_term(p.terms, *c);
      p.terms.append(right);
    });
    return lhs;
  }
  if (plain_l) {
    lhs.modify<CommutativeOp>([&](CommutativeOp& p) { p.terms.push_back(std::move(rhs)); });
    return lhs;
  }
  // The left operand is appended to the right product, so x * (y * z) is stored as y * z * x.
  if (plain_r) {
    rhs.modify<CommutativeOp>([&](CommutativeOp& p) { p.terms.push_back(std::move(lhs)); });
    return rhs;
  }
  std::vector<Expression> factors;
  // A literal goes first in a product, so x * 3 is stored as 3 * x.
  if (b) {
    factors = {std::move(rhs), std::move(lhs)};
  } else {
    factors = {std::move(lhs), std::move(rhs)};
  }
  return CommutativeOp::mul(std::move(factors));
}

// There is no node for subtraction: x - y becomes x + -1 * y. With a literal on the right the
// product folds at once, so x - 3 becomes x + -3.
Expression sub(Expression lhs, Expression rhs) {
  if (is_zero_literal(rhs)) {
    if (is_zero_literal(lhs)) return literal(std::int64_t{0});
    return lhs;
  }
  if (is_zero_literal(lhs)) return mul(minus_one(), std::move(rhs));
  const NumericValue* a = literal_value(lhs);
  const NumericValue* b = literal_value(rhs);
  if (a && b) return literal(numeric_sub(*a, *b));
  return add(std::move(lhs), mul(minus_one(), std::move(rhs)));
}

// There is no node for division either: x / y becomes x * y ** -1. As the exponent is -1, try_pow
// refuses a divisor that holds a decision variable.
Expression try_div(Expression lhs, Expression rhs) {
  // Tested before try_pow, which would report the same case as a zero raised to a negative power.
  if (is_zero_literal(rhs)) raise(ErrorKind::ZeroDivisionError, "division by zero");
  Expression p = try_pow(std::move(rhs), minus_one());
  return mul(std::move(lhs), std::move(p));
}

Expression try_pow(Expression base, Expression exponent) {
  if (exponent.has_decision_var()) modeling_error("the exponent contains a decision variable");
  // A symbolic exponent is refused for a decision variable as well, because only a literal can be
  // shown to be positive.
  if (base.has_decision_var() && !positive_literal(exponent)) {
    modeling_error("a decision variable can be raised to only a positive power");
  }
  // Only a literal exponent can be tested here; zero to a symbolic power passes, as its sign is
  // not known yet.
  if (is_zero_literal(base)) {
    if (auto* e = literal_value(exponent); e && sign_bit(*e)) {
      raise(ErrorKind::ZeroDivisionError, "zero cannot be raised to a negative power");
    }
  }
  // Literals are not folded, so 2 ** 3 stays a power.
  return BinaryOp{BinaryOpKind::Pow, std::move(base), std::move(exponent), std::nullopt};
}

Expression try_mod(Expression lhs, Expression rhs) {
  if (lhs.has_decision_var() || rhs.has_decision_var()) {
    modeling_error("the modulo op contains a decision variable");
  }
  if (is_zero_literal(rhs)) raise(ErrorKind::ZeroDivisionError, "modulo by zero");
  return BinaryOp{BinaryOpKind::Mod, std::move(lhs), std::move(rhs), std::nullopt};
}

// For a product the -1 is folded into its coefficient, so the negation of 2 * x is -2 * x.
Expression negate(Expression e) {
  if (auto* v = literal_value(e)) return literal(numeric_neg(*v));
  return mul(minus_one(), std::move(e));
}

// A list that the operators would leave as it is -- the shape they keep -- is
// taken at once (a model's sums of a million terms); any other list is
// combined operand by operand.
Expression add_all(std::vector<Expression> terms) {
  // The list must not be empty, as its first element is read below.
  assert(!terms.empty());
  // No nested sum, and no literal but a non-zero last one.
  bool kept = terms.size() > 1;
  // The list x, y, 3 passes and is taken whole. The list x, 3, y fails at the 3, which is not
  // last, and the loop of add calls then gives x + y + 3.
  for (std::size_t k = 0; kept && k < terms.size(); ++k) {
    const NumericValue* c = literal_value(terms[k]);
    kept = c ? k + 1 == terms.size() && !is_zero(*c) : !is_plain(terms[k], CommutativeOpKind::Add);
  }
  if (kept) return CommutativeOp{CommutativeOpKind::Add, Terms(std::move(terms)), std::nullopt};
  Expression sum = std::move(terms.front());
  for (std::size_t k = 1; k < terms.size(); ++k) sum = add(std::move(sum), std::move(terms[k]));
  return sum;
}

Expression mul_all(std::vector<Expression> factors) {
  assert(!factors.empty());
  const std::size_t n = factors.size();
  bool later_literal = false, later_product = false;
  // Starts at 1 because a literal or a product in the first place is judged separately below.
  for (std::size_t k = 1; k < n; ++k) {
    later_literal = later_literal || literal_value(factors[k]);
    later_product = later_product || is_plain(factors[k], CommutativeOpKind::Mul);
  }
  // The operators fold non-zero literals into a product's coefficient,
  // which gives any value but the integer 0 (an integer product that would
  // wrap around becomes a float): a literal first, before a factor that is
  // no product and no other literal, is such a coefficient.
  const NumericValue* c = literal_value(factors.front());
  // An integer 0 in front is no coefficient, so that list goes to the loop, where mul reduces it
  // to 0.
  const bool coefficient = c && !(is_integer(*c) && is_zero(*c)) && n > 1 && !later_literal &&
                           !is_plain(factors[1], CommutativeOpKind::Mul);
  // Without a coefficient, the shape they keep has no literal, no nested
  // product and no first two powers of one base, which they would merge.
  const bool plain = !c && n > 1 && !later_literal && !later_product &&
                     !is_plain(factors[0], CommutativeOpKind::Mul) &&
                     !(is_plain_pow(factors[0]) && is_plain_pow(factors[1]) &&
                       factors[0].get<BinaryOp>().left == factors[1].get<BinaryOp>().left);
  if ((coefficient && !later_product) || plain) {
    return CommutativeOp{CommutativeOpKind::Mul, Terms(std::move(factors)), std::nullopt};
  }
  Expression product = std::move(factors.front());
  std::size_t k = 1;
  // Reached when a nested product follows the coefficient, as in 2, x, y * z. The start 2 * x is
  // built directly, as the shape test has already accepted these two, and the loop goes on from
  // the third factor to give 2 * x * y * z.
  if (coefficient) {
    product = CommutativeOp{CommutativeOpKind::Mul, Terms{product, factors[1]}, std::nullopt};
    k = 2;
  }
  for (; k < n; ++k) product = mul(std::move(product), std::move(factors[k]));
  return product;
}

namespace {

// Gives the exact complement, so < becomes >= and not >. Applying it twice returns the first kind.
ComparisonOpKind negated(ComparisonOpKind k) {
  switch (k) {
    case ComparisonOpKind::Equal:
      return ComparisonOpKind::NotEqual;
    case ComparisonOpKind::NotEqual:
      return ComparisonOpKind::Equal;
    case ComparisonOpKind::LessThan:
      return ComparisonOpKind::GreaterThanEqual;
    case ComparisonOpKind::LessThanEqual:
      return ComparisonOpKind::GreaterThan;
    case ComparisonOpKind::GreaterThan:
      return ComparisonOpKind::LessThanEqual;
    case ComparisonOpKind::GreaterThanEqual:
      return ComparisonOpKind::LessThan;
  }
  return k;
}

}  // namespace

// Pushes the negation down to the comparisons, so the result has no node for "not". It recurses
// with the nesting of the condition, hence the stack check on entry. Custom LaTeX is dropped on
// the rebuilt nodes, since it described the condition before negation.
ConditionalExpr negate(ConditionalExpr c) {
  check_stack();
  if (auto* cmp = c.get_if<ComparisonOp>()) {
    return ComparisonOp{negated(cmp->kind), cmp->left, cmp->right, std::nullopt};
  }
  const LogicalOp& l = c.get<LogicalOp>();
  // De Morgan's rule: the negation of "a and b" is "not a or not b", and the same with the two
  // swapped.
  if (l.kind != LogicalOpKind::Xor) {
    std::vector<ConditionalExpr> terms;
    terms.reserve(l.terms.size());
    for (auto& t : l.terms) terms.push_back(negate(t));
    LogicalOpKind kind = l.kind == LogicalOpKind::And ? LogicalOpKind::Or : LogicalOpKind::And;
    return LogicalOp{kind, std::move(terms), std::nullopt};
  }
  // Not xor: an even number of the terms hold. One clause per even-sized set
  // of positions, by size, then lexicographically.
  std::size_t n = l.terms.size();
  std::vector<ConditionalExpr> negations;
  negations.reserve(n);
  // Each negation is made once here and copied into the clauses that need it.
  for (auto& t : l.terms) negations.push_back(negate(t));
  std::vector<ConditionalExpr> clauses;
  // For three terms, size 0 gives one clause with all terms negated and size 2 gives three, for
  // the positions 01, 02 and 12. In general n terms give 2 to the power n - 1 clauses, so the
  // result grows fast.
  for (std::size_t k = 0; k <= n; k += 2) {
    std::vector<std::size_t> pick(k);
    for (std::size_t i = 0; i < k; ++i) pick[i] = i;
    while (true) {
      std::vector<ConditionalExpr> clause;
      clause.reserve(n);
      std::size_t j = 0;
      // A picked position keeps its term and any other takes the negation, so each clause fixes
      // the truth of all n terms.
      for (std::size_t i = 0; i < n; ++i) {
        if (j < k && pick[j] == i) {
          clause.push_back(l.terms[i]);
          ++j;
        } else {
          clause.push_back(negations[i]);
        }
      }
      clauses.push_back(LogicalOp{LogicalOpKind::And, std::move(clause), std::nullopt});
      // next combination of k positions out of n
      std::size_t i = k;
      while (i > 0 && pick[i - 1] == n - k + i - 1) --i;
      // All positions stand at their highest value, so this size is done. For size 0 this happens
      // right after its single clause.
      if (i == 0) break;
      // With n = 4 and k = 2, the pick 0, 3 cannot raise its 3, so the 0 becomes 1 and the
      // position after it restarts at 2, giving 1, 2.
      ++pick[i - 1];
      for (std::size_t m = i; m < k; ++m) pick[m] = pick[m - 1] + 1;
    }
  }
  return LogicalOp{LogicalOpKind::Or, std::move(clauses), std::nullopt};
}

}  // namespace quennic
