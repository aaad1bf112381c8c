// The plain reading of one-hot forms: a constraint that the rules would only
// have to find as written is read without running them, and gives exactly
// what the run gives, on the forms a loop writes one row at a time and on a
// seeded corpus around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "hints/lower.hpp"
#include "hints/one_hot.hpp"
#include "model_builders.hpp"

namespace quennic::hints {
namespace {

using namespace build;

// A detection as text, to compare two of them whole (NaN literals included).
std::string text_of(const std::optional<OneHotParams>& p) {
  if (!p) return "none";
  std::string out = p->name;
  auto line = [&](const std::string& text) {
    out += '\n';
    out += text;
  };
  for (const Forall& f : p->forall) line(debug_text(f.element));
  for (const Vars& v : p->vars) {
    const auto& f = std::get<SubscriptedVars>(v);
    line(debug_text(f.variable));
    for (const Expression& s : f.subscripts) line(debug_text(s));
    for (const PyElement& e : f.indices) line(debug_text(e));
    line(f.condition ? debug_text(*f.condition) : std::string("no condition"));
  }
  return out;
}

std::optional<OneHotParams> run(const PyConstraint& c) {
  return run_one_hot_detection(c).params;
}

PyConstraint equal(std::string name, Expression left, Expression right, ForallList forall = {}) {
  return PyConstraint{std::move(name), PyConstraintSense::Equal, std::move(left), std::move(right),
                      std::move(forall)};
}

// The rows of a model built in a loop, one constraint per row k: the plain
// ones are read without the run, the others are left to it, and each gives
// the run's answer.
TEST(PlainOneHot, LoopRowsGiveTheRunsAnswer) {
  const PyPlaceholder c = placeholder("c", 2);
  const Expression rows = Expression(PyArrayLength{Array(c), 0, std::nullopt, std::nullopt});
  const Expression width = Expression(PyArrayLength{Array(c), 1, std::nullopt, std::nullopt});
  const PyElement i = element("i", lit(0), width);
  const DecisionVar x = binary_var("x", {rows, width});
  const DecisionVar z = bounded_var(DecisionVarKind::Integer, "z", {rows, width}, lit(0), lit(1));
  for (std::int64_t k : {std::int64_t{0}, std::int64_t{1}, std::int64_t{2}, std::int64_t{7},
                         std::int64_t{-1}, std::numeric_limits<std::int64_t>::max()}) {
    const Expression xk = at(x, {lit(k), Expression(i)});
    const Expression sum = sum_over(i, xk);
    const auto not_k = compare(ComparisonOpKind::NotEqual, Expression(i), lit(k));
    struct Row {
      std::string form;
      PyConstraint constraint;
      bool plain, one_hot;
    };
    const Row forms[] = {
        {"sum(i, x[k, i]) == 1", equal("r", sum, lit(1)), true, true},
        {"1 == sum(i, x[k, i])", equal("r", lit(1), sum), true, true},
        {"sum(i, x[k, i]) == 1.0", equal("r", sum, flt(1.0)), true, true},
        {"sum(i, x[k, c[k, i]]) == 1",
         equal("r", sum_over(i, at(x, {lit(k), at(c, {lit(k), Expression(i)})})), lit(1)), true,
         true},
        {"sum((i, i != k), x[k, i]) == 1", equal("r", sum_over(i, xk, not_k), lit(1)), false, true},
        {"2 * sum(i, x[k, i]) == 2", equal("r", mul(lit(2), sum), lit(2)), false, true},
        {"sum(i, x[k, i]) - 1 == 0", equal("r", sub(sum, lit(1)), lit(0)), false, true},
        {"sum(i, x[k, i + 1]) == 1",
         equal("r", sum_over(i, at(x, {lit(k), sum_of({Expression(i), lit(1)})})), lit(1)), false,
         true},
        {"sum(i, x[k, i]) == 2", equal("r", sum, lit(2)), false, false},
        {"sum(i, z[k, i]) == 1", equal("r", sum_over(i, at(z, {lit(k), Expression(i)})), lit(1)),
         false, false},
    };
    for (const Row& r : forms) {
      const std::string where = r.form + " with k = " + std::to_string(k);
      const auto full = run(r.constraint);
      EXPECT_EQ(full.has_value(), r.one_hot) << where;
      EXPECT_EQ(plain_one_hot(constraint_terms(r.constraint)).has_value(), r.plain) << where;
      EXPECT_EQ(text_of(detect_one_hot(r.constraint)), text_of(full)) << where;
    }
  }
}

// A seeded corpus of rows: plain forms with every kind of literal in their
// subscripts, ranges, shapes and bounds (huge, fractional, negative, NaN,
// infinite, -0.0, equal to the right side), placeholders, array lengths and
// nested subscripts, and the forms around them that the run must decide
// (conditions, factors, moved or different right sides, other variable
// kinds, sums of a scalar variable, partial subscripts).
class Corpus {
 public:
  explicit Corpus(unsigned seed) : rng_(seed) {}

  PyConstraint next(std::size_t k) {
    const PyElement index = pick({i_, i_constant_, i_placeholder_, i_row_, i_odd_});
    Expression sum = sum_over(index, body(index), condition(index));
    Expression one = chance(0.8) ? pick({lit(1), flt(1.0)}) : pick({lit(2), flt(0.5), lit(0)});
    if (chance(0.15)) sum = mul(pick({lit(2), flt(0.5), lit(-1), flt(1e-300)}), std::move(sum));
    if (chance(0.1)) {
      sum = sub(std::move(sum), lit(1));
      one = lit(0);
    }
    ForallList forall;
    if (chance(0.3)) forall.push_back(Forall{j_, std::nullopt});
    const PyConstraintSense sense =
        chance(0.05) ? PyConstraintSense::LessThanEq : PyConstraintSense::Equal;
    const bool swapped = chance(0.4);
    return PyConstraint{"row" + std::to_string(k), sense, swapped ? one : sum, swapped ? sum : one,
                        std::move(forall)};
  }

 private:
  bool chance(double p) { return std::uniform_real_distribution<>(0, 1)(rng_) < p; }
  template <class T>
  T pick(std::initializer_list<T> items) {
    std::uniform_int_distribution<std::size_t> d(0, items.size() - 1);
    return *(items.begin() + static_cast<std::ptrdiff_t>(d(rng_)));
  }

  Expression literal_value() {
    const double doubles[] = {0.5,  1.0,      2.0,       -0.0, 1e300, -1e300, 5e-324, NAN,
                              -NAN, INFINITY, -INFINITY, 0.1,  1e16,  0x1p63, 3.0,    -2.0};
    const std::int64_t ints[] = {0,
                                 1,
                                 2,
                                 -1,
                                 7,
                                 -3,
                                 4,
                                 std::int64_t{1} << 53,
                                 std::numeric_limits<std::int64_t>::max(),
                                 std::numeric_limits<std::int64_t>::min(),
                                 123456789};
    if (chance(0.6)) return lit(ints[rng_() % std::size(ints)]);
    return flt(doubles[rng_() % std::size(doubles)]);
  }

  // A subscript of the summed variable that is not the index.
  Expression row(const PyElement& index, int depth = 0) {
    switch (rng_() % (depth > 1 ? 4 : 9)) {
      case 0:
      case 1:
        return literal_value();
      case 2:
        return n_;
      case 3:
        return Expression(j_);
      case 4:
        return at(a_, {row(index, depth + 1)});
      case 5:
        return at(b_, {row(index, depth + 1), Expression(index)});
      case 6:
        return Expression(PyArrayLength{Array(a_), 0, std::nullopt, std::nullopt});
      case 7:
        return add(row(index, depth + 1), literal_value());
      default:
        return modulo(add(Expression(index), row(index, depth + 1)), n_);
    }
  }

  Expression body(const PyElement& index) {
    const Expression i = Expression(index);
    switch (rng_() % 16) {
      case 0:
        return at(y_, {i});  // a free dimension
      case 1:
        return at(z_, {row(index), i});
      case 2:
        return Expression(s_);
      case 3:
        return mul(pick({lit(2), flt(0.5)}), at(x_, {row(index), i}));
      case 4:
        return at(u_, {i, row(index)});
      case 5:
        return at(w_, {row(index), i});
      default:
        return chance(0.5) ? at(x_, {row(index), i}) : at(x_, {i, row(index)});
    }
  }

  std::optional<ConditionalExpr> condition(const PyElement& index) {
    if (!chance(0.2)) return std::nullopt;
    const auto kind = pick({ComparisonOpKind::NotEqual, ComparisonOpKind::Equal,
                            ComparisonOpKind::LessThan, ComparisonOpKind::GreaterThanEqual});
    return compare(kind, Expression(index), row(index));
  }

  std::mt19937 rng_;
  Expression n_ = scalar("N");
  PyPlaceholder a_ = PyPlaceholder::make("A", 1, std::nullopt, PyDataType::INTEGER, false,
                                         std::string("an array"), std::string("A_{0}"));
  PyPlaceholder b_ =
      PyPlaceholder::make("B", 2, std::nullopt, std::nullopt, true, std::nullopt, std::nullopt);
  PyElement i_ = element("i", lit(0), n_);
  PyElement i_constant_ = element("i", flt(0.5), lit(4));
  PyElement i_placeholder_ = element("i", Set(a_));
  PyElement i_row_ = element("i", Set(subscript_record(subscripted_variable(b_), {lit(3)})));
  PyElement i_odd_ = element("i", flt(-0.0), flt(1e300));
  PyElement j_ = element("j", lit(0), n_);
  DecisionVar x_ = DecisionVar::try_new(DecisionVarKind::Binary, "x", {n_, n_}, lit(0), lit(1),
                                        std::string("x_{k}"), std::string("rows"));
  DecisionVar y_ = binary_var("y", {n_, n_});
  DecisionVar z_ = bounded_var(DecisionVarKind::Integer, "z", {n_, n_}, lit(0), lit(1));
  DecisionVar s_ = binary_var("s");
  DecisionVar u_ = binary_var(
      "u", {Expression(PyArrayLength{Array(a_), 0, std::nullopt, std::nullopt}), lit(5)});
  DecisionVar w_ = bounded_var(DecisionVarKind::Binary, "w", {flt(3.0), n_}, flt(-0.0), n_);
};

TEST(PlainOneHot, SameAnswerAsTheRunOverACorpus) {
  Corpus corpus(20240611);
  std::size_t plain = 0, run_only = 0, none = 0;
  for (std::size_t k = 0; k < 1200; ++k) {
    std::optional<PyConstraint> made;
    try {
      made = corpus.next(k);
    } catch (const Error&) {
      continue;  // a tree the model refuses
    }
    const PyConstraint& c = *made;
    const auto full = run(c);
    const auto read = plain_one_hot(constraint_terms(c));
    if (read) {
      ASSERT_TRUE(full) << text_of(OneHotParams{c.name, {*read}, c.forall});
      EXPECT_EQ(text_of(OneHotParams{c.name, {*read}, c.forall}), text_of(full));
    }
    EXPECT_EQ(text_of(detect_one_hot(c)), text_of(full)) << c.name;
    plain += read.has_value();
    run_only += full && !read;
    none += !full;
  }
  // Each way is taken often.
  EXPECT_GT(plain, 250u);
  EXPECT_GT(run_only, 200u);
  EXPECT_GT(none, 400u);
}

// What the plain reading relies on: no rule looks into or writes a node of
// the kinds it lets through, and only the rules that move a factor into or
// out of a sum write one.
TEST(PlainOneHot, NoRuleLooksIntoWhatThePlainFormHolds) {
  auto words = [](const std::string& text) {
    std::set<std::string> out;
    std::string word;
    for (char ch : text + " ") {
      if (ch == ' ' || ch == '(' || ch == ')') {
        if (!word.empty()) out.insert(word);
        word.clear();
      } else {
        word += ch;
      }
    }
    return out;
  };
  for (const TermRewrite& rule : rules()) {
    for (const auto& side : {words(rule.lhs().text()), words(rule.rhs().text())}) {
      for (const char* w : {"list", "placeholder", "elem", "range", "subscript", "dv", "arr-len"}) {
        EXPECT_FALSE(side.count(w)) << rule.name() << " names " << w;
      }
    }
    if (words(rule.rhs().text()).count("sum")) {
      EXPECT_TRUE(rule.name() == "mul-sum" || rule.name() == "mul-sum-rev") << rule.name();
    }
  }
}

// Above the sum, the run of a plain form holds the constants -1, 0, 1 and 2
// only, and never two different ones in a class, whatever the number under
// the sum; that number keeps its class and its value.
TEST(PlainOneHot, ConstantsAboveTheSumAreSmallAndExact) {
  const Expression n = scalar("N");
  const PyElement i = element("i", lit(0), n);
  const DecisionVar x = binary_var("x", {n, n});
  const double inner[] = {7, 0, 1, 2, -1, 4, NAN, INFINITY, -INFINITY, 5e-324, 1e300, 0.5};
  for (double k : inner) {
    const Expression sum = sum_over(i, at(x, {flt(k), Expression(i)}));
    for (const PyConstraint& c : {equal("c", sum, lit(1)), equal("c", lit(1), sum)}) {
      TermEGraph eg;
      eg.add_expr(constraint_terms(c));
      TermRunner runner(std::move(eg));
      runner.with_limits(detection_limits()).with_scheduler(detection_scheduler());
      ASSERT_EQ(runner.run(rules()), egraph::StopReason::Saturated) << k;
      const TermEGraph& g = runner.egraph();
      const Number own(k);
      for (Id id : g.class_ids()) {
        EXPECT_FALSE(g[id].data.settled) << k;
        const Value* v = constant_of(g[id].data);
        const Number* number = v ? std::get_if<Number>(&v->v) : nullptr;
        if (!number) continue;
        const bool small =
            number->is_integer() && number->integer() >= -1 && number->integer() <= 2;
        EXPECT_TRUE(small || *number == own) << number->text() << " with " << k;
      }
      const auto leaf = g.lookup(DetectorTerm::number(own));
      ASSERT_TRUE(leaf) << k;
      const Value* kept = constant_of(g[*leaf].data);
      ASSERT_TRUE(kept && std::holds_alternative<Number>(kept->v)) << k;
      EXPECT_EQ(std::get<Number>(kept->v), own) << k;
    }
  }
}

}  // namespace
}  // namespace quennic::hints
