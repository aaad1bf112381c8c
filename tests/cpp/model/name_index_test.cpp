/*
 * Tests that operands sharing a name within a problem must agree, and that a clash raises a
 * modeling error listing the names. Tables of small cases pin down single rules, and further tests
 * cover very deep expressions and copied problems. The last test sends random additions both
 * through a problem's own index and through a slow reference that gathers the whole problem's
 * names afresh at each step, then compares the two messages. The reference's table points at
 * decision variables inside the problem, so each expected message is worked out before the problem
 * is changed.
 */
#include "model/problem/name_index.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "error/error.hpp"
#include "model/problem/problem.hpp"
#include "model/visitor.hpp"
#include "model_builders.hpp"

namespace quennic {
namespace {

using namespace build;

// Clashing names follow this prefix, joined by ", " in the order they were found, so two clashes
// end in "a, b".
const std::string kDuplicated = "Duplicated name -- different variables share the same name(s): ";

// The error message of a check, or "" when it passes.
std::string check_message(const std::function<void()>& check) {
  // Other exception types are not caught here and fail the calling test. The kind is tested with a
  // non-fatal EXPECT, so the message still reaches the caller for its own comparison.
  try {
    check();
  } catch (const Error& err) {
    EXPECT_EQ(err.kind(), ErrorKind::ModelingError);
    return err.message();
  }
  return "";
}

// `added` checked against the names of `known`, entered as objective terms
// in order.
void check_against(const std::vector<Expression>& known, const Expression& added) {
  // The known expressions go in through collect, without a check, so they may contradict each
  // other. One case relies on this by entering w with bound 10 and then w with bound 5.
  NameIndex index;
  for (const Expression& e : known) index.add_to_objective(NameIndex::collect({&e}), false);
  index.check(Part{PartKind::Objective, {}}, {&added});
}

TEST(NameCheck, ComparesEachOperandWithTheFirstOfItsName) {
  // a_n and a_m differ in shape, data type and description, but each shape has one entry. Both are
  // therefore one-dimensional, which is all that has to match between placeholders of one name.
  PyPlaceholder a_n =
      PyPlaceholder::make("a", std::nullopt, std::vector{std::optional(scalar("n"))}, std::nullopt,
                          false, std::nullopt, std::nullopt);
  PyPlaceholder a_m =
      PyPlaceholder::make("a", std::nullopt, std::vector{std::optional(scalar("m"))},
                          PyDataType::INTEGER, false, "other", std::nullopt);
  DecisionVar x_described = binary_var("x");
  x_described.description = "described";
  x_described.custom_latex = R"(\chi)";
  auto integer = [](std::string name, std::int64_t upper) {
    return Expression(
        bounded_var(DecisionVarKind::Integer, std::move(name), {}, lit(0), lit(upper)));
  };
  // The variable w mentions two placeholders only indirectly: n in its shape and the
  // one-dimensional U in its upper bound. A later scalar U must clash even though U was never an
  // operand by itself.
  DecisionVar w_bounded = bounded_var(DecisionVarKind::Integer, "w", {scalar("n")}, lit(0),
                                      bound_from_placeholder(placeholder("U", 1)));
  // NaN compares unequal to itself, so these two records differ by value although they are built
  // alike. nan_var can match its own earlier use only because it is the same record, while
  // nan_twin has to clash.
  Expression nan_var =
      Expression(bounded_var(DecisionVarKind::Integer, "v", {}, flt(std::nan("")), lit(1)));
  Expression nan_twin =
      Expression(bounded_var(DecisionVarKind::Integer, "v", {}, flt(std::nan("")), lit(1)));

  // Each case enters `known` in order and then checks `added` against it. Clashes inside `added`
  // count too, which is why some cases leave `known` empty.
  struct Case {
    std::string name;
    std::vector<Expression> known;
    Expression added;
    std::string duplicated;  // "" when the check passes
  };
  const Case cases[] = {
      {"placeholder with the same ndim but another shape and description",
       {at(a_n, {lit(0)})},
       at(a_m, {lit(1)}),
       ""},
      {"scalar placeholder under a one-dimensional name", {at(a_n, {lit(0)})}, scalar("a"), "a"},
      {"decision variable under a placeholder's name",
       {at(a_n, {lit(0)})},
       Expression(binary_var("a")),
       "a"},
      {"placeholder under a decision variable's name",
       {Expression(binary_var("a"))},
       scalar("a"),
       "a"},
      {"binary x and integer x in one new expression",
       {},
       sum_of({Expression(binary_var("x")), integer("x", 5)}),
       "x"},
      {"two equal binary variables",
       {},
       sum_of({Expression(binary_var("x")), Expression(binary_var("x"))}),
       ""},
      {"decision variables that differ in bounds", {integer("w", 10)}, integer("w", 5), "w"},
      {"decision variable that differs only in description and LaTeX",
       {Expression(binary_var("x"))},
       Expression(x_described),
       ""},
      {"an element and a placeholder share a name",
       {scalar("n")},
       sum_over(element("n", lit(0), lit(3)), scalar("n")),
       ""},
      {"two different elements named i",
       {},
       sum_of({Expression(element("i", lit(0), scalar("n"))),
               Expression(element("i", lit(0), scalar("m")))}),
       "i"},
      {"placeholder collected through an element's range",
       {Expression(element("k", lit(0), scalar("N")))},
       at(placeholder("N", 1), {lit(0)}),
       "N"},
      {"placeholder collected through a decision variable's shape and bound",
       {Expression(w_bounded)},
       sum_of({scalar("n"), scalar("U")}),
       "U"},
      {"a record with a NaN bound is itself", {nan_var}, sum_of({nan_var, lit(1)}), ""},
      {"another record with a NaN bound is not", {nan_var}, nan_twin, "v"},
      {"the first operand of a name is the one compared",
       {integer("w", 10), integer("w", 5)},
       integer("w", 10),
       ""},
  };
  // The whole message is compared, so an extra or missing name fails the case as well as a wrong
  // verdict.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string msg = check_message([&] { check_against(c.known, c.added); });
    EXPECT_EQ(msg, c.duplicated.empty() ? "" : kDuplicated + c.duplicated);
  }
}

// Here a is both a scalar and a one-dimensional placeholder, and b is both a placeholder and a
// binary variable. The check has to go on after the first clash to report both.
TEST(NameCheck, EveryDuplicatedNameIsListed) {
  Expression added = sum_of(
      {scalar("a"), at(placeholder("a", 1), {lit(0)}), scalar("b"), Expression(binary_var("b"))});
  EXPECT_EQ(check_message([&] { check_against({}, added); }), kDuplicated + "a, b");
  // In the order the walk finds them, each once, whatever their hashes.
  Expression reversed = sum_of({scalar("b"), Expression(binary_var("b")), scalar("a"),
                                at(placeholder("a", 1), {lit(0)}), Expression(binary_var("b"))});
  EXPECT_EQ(check_message([&] { check_against({}, reversed); }), kDuplicated + "b, a");
}

// The two sides are checked in turn and a clash on the left ends the check, so two_b goes
// unreported when two_a stands on the left. Names from the left stay known while the right is
// walked, which makes c clash across the sides.
TEST(NameCheck, ConstraintChecksTheLeftSideFirst) {
  Expression two_a = sum_of({scalar("a"), at(placeholder("a", 1), {lit(0)})});
  Expression two_b =
      sum_of({Expression(binary_var("b")),
              Expression(bounded_var(DecisionVarKind::Integer, "b", {}, lit(0), lit(3)))});
  struct Case {
    std::string name;
    Expression left, right;
    std::string duplicated;
  };
  const Case cases[] = {
      {"both sides clash: only the left is reported", two_a, two_b, "a"},
      {"only the right side clashes", scalar("x"), two_b, "b"},
      {"the right side clashes with the left", scalar("c"), Expression(binary_var("c")), "c"},
      {"no clash", scalar("x"), scalar("x"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string msg = check_message([&] {
      // A fresh index for every case means that a clash can come only from the two sides
      // themselves.
      NameIndex{}.check(Part{PartKind::Constraint, "c"}, {&c.left, &c.right});
    });
    EXPECT_EQ(msg, c.duplicated.empty() ? "" : kDuplicated + c.duplicated);
  }
}

// A chain of 100,000 sums and products: the check keeps its own stack.
TEST(NameCheck, DeepTreesAreWalkedWithoutRecursion) {
  Expression e = Expression(binary_var("x"));
  // Additions and multiplications alternate, so neighbouring levels have different operators and
  // the chain cannot collapse into one flat sum. The variable x ends up at the very bottom.
  for (int k = 0; k < 100000; ++k) e = k % 2 == 0 ? add(e, lit(1)) : mul(e, lit(2));
  NameIndex index;
  // The result of check is handed straight to add_to_objective. The clash expected below shows
  // that x was found at full depth and recorded.
  index.add_to_objective(index.check(Part{PartKind::Objective, {}}, {&e}), false);
  Expression clash = scalar("x");
  EXPECT_EQ(check_message([&] {
              index.check(Part{PartKind::Objective, {}}, {&clash});
            }),
            kDuplicated + "x");
}

// A copy shares the index of the problem until either changes; each then
// checks against its own parts only. The index of a problem made whole at
// once is made by its first addition.
TEST(NameCheck, CopiesOfAProblemChangeApart) {
  // With `assembled` false, the addition of n makes p build its index before the copy is taken.
  // With true, the copy is taken before either problem has had an addition.
  for (bool assembled : {false, true}) {
    SCOPED_TRACE(assembled);
    PyProblem p = PyProblem::assemble("p", PyProblemSense::Minimize, Expression(binary_var("x")),
                                      {}, {}, true);
    if (!assembled) p.add_to_objective(scalar("n"));
    PyProblem q = p;
    auto uses = [](const char* key, Expression e) {
      return PyConstraint::try_new(key, PyConstraintSense::Equal, Expression(binary_var("x")),
                                   std::move(e), {});
    };
    // q now knows m as a scalar, while p learns it as one-dimensional on the next line. If the
    // copies still shared an index after changing, one of these two additions would be refused.
    q.add_constraint(uses("c", scalar("m")));
    p.add_constraint(uses("d", at(placeholder("m", 1), {lit(0)})));
    // The keys are swapped on purpose: q holds only "c" and is offered "d", and p the reverse. No
    // constraint is replaced, so the old use of m still counts and both additions must fail,
    // leaving one constraint in each problem.
    EXPECT_EQ(
        check_message([&] { q.add_constraint(uses("d", at(placeholder("m", 1), {lit(0)}))); }),
        kDuplicated + "m");
    EXPECT_EQ(check_message([&] { p.add_constraint(uses("c", scalar("m"))); }), kDuplicated + "m");
    EXPECT_EQ(p.constraints().size(), 1u);
    EXPECT_EQ(q.constraints().size(), 1u);
  }
}

// ---- the check of whole problems, as it was before the index ------------------
//
// Every addition collects the names of the whole problem (less the part of
// the added one's key) in the order objective, constraints, penalty terms,
// and walks the added part against them; a decision-variable record is
// itself. The index must give the same verdict and message at every step.

namespace reference {

using Known = std::variant<PyPlaceholder, const DecisionVar*>;
using Table = std::unordered_map<std::string, Known>;

// try_emplace keeps the first operand seen under a name, so the visiting order decides what later
// operands are compared with. Placeholders are copied into the table, but decision variables are
// kept as pointers so that identity can be tested. The table must not outlive the expressions it
// was collected from.
class Collect : public Visitor<Collect> {
 public:
  void visit_placeholder(const PyPlaceholder& p) { table.try_emplace(p.name, p); }
  void visit_decision_var(const DecisionVar& d) {
    table.try_emplace(d.name, &d);
    Visitor::visit_decision_var(d);
  }
  Table table;
};

// Walks an added part against a table of known names. New names join the table during the walk, so
// operands of the same part are also compared with each other. Clashes are gathered first and
// thrown only by ensure, which lets one message list several names. Elements have a table of their
// own and may therefore share a name with a placeholder.
class Check : public Visitor<Check> {
 public:
  explicit Check(Table table) : names_(std::move(table)) {}

  void visit_placeholder(const PyPlaceholder& p) {
    auto [it, inserted] = names_.try_emplace(p.name, p);
    if (inserted) return;
    // get_if gives null when the name belongs to a decision variable, which is a clash whatever
    // the dimensions. The known entry is not replaced after a clash, so later operands still meet
    // the first one.
    auto* known = std::get_if<PyPlaceholder>(&it->second);
    if (known == nullptr || known->ndim != p.ndim) duplicated(p.name);
  }
  void visit_decision_var(const DecisionVar& d) {
    // A record already met, by address, is skipped together with everything below it.
    if (!checked_.insert(&d).second) return;
    auto [it, inserted] = names_.try_emplace(d.name, &d);
    if (!inserted) {
      auto* known = std::get_if<const DecisionVar*>(&it->second);
      // Addresses are compared before values because a record with a NaN bound is not equal to
      // itself by value. Two separate records pass only if they compare equal.
      if (known == nullptr || (*known != &d && !(**known == d))) duplicated(d.name);
    }
    Visitor::visit_decision_var(d);
  }
  void visit_element(const PyElement& e) {
    // The base visit comes first, so clashes found below the element are listed ahead of a clash
    // of the element's own name.
    Visitor::visit_element(e);
    auto [it, inserted] = elements_.try_emplace(e.name, e);
    if (!inserted && !(it->second == e)) duplicated(e.name);
  }
  void ensure() const {
    if (duplicated_.empty()) return;
    std::string msg = kDuplicated;
    for (std::size_t k = 0; k < duplicated_.size(); ++k) {
      msg += (k == 0 ? "" : ", ") + duplicated_[k];
    }
    modeling_error(std::move(msg));
  }
  // Callable only on an expiring object, since it moves the table out and leaves the checker
  // without its names.
  Table take() && { return std::move(names_); }
  // Elements met from here on are compared among themselves only.
  void forget_elements() { elements_.clear(); }

 private:
  void duplicated(const std::string& name) {
    // A linear search keeps the names in the order found and lists each once. A set would lose
    // that order, which is part of the expected message.
    if (std::find(duplicated_.begin(), duplicated_.end(), name) == duplicated_.end()) {
      duplicated_.push_back(name);
    }
  }
  Table names_;
  std::unordered_map<std::string, PyElement> elements_;
  std::vector<std::string> duplicated_;
  std::unordered_set<const DecisionVar*> checked_;
};

// A null key skips nothing. Otherwise the part stored under that key is left out, because the
// addition is going to replace it and its names must not count against the replacement.
Table names_of(const PyProblem& p, const std::string* skip_constraint,
               const std::string* skip_term) {
  Collect c;
  c.visit_expression(p.objective());
  for (const auto& [key, x] : p.constraints()) {
    if (skip_constraint && key == *skip_constraint) continue;
    c.visit_expression(x.left);
    c.visit_expression(x.right);
  }
  for (const auto& [key, t] : p.custom_penalty_terms()) {
    if (skip_term && key == *skip_term) continue;
    c.visit_expression(t.expression);
  }
  // The table is a member of a local object, so without std::move it would be copied on return.
  return std::move(c.table);
}

void check(Table table, std::initializer_list<const Expression*> sides) {
  Check c(std::move(table));
  // One checker serves all sides, so the right side is compared with the left. Calling ensure
  // after each side makes a clash on the left hide those on the right.
  for (const Expression* side : sides) {
    c.visit_expression(*side);
    c.ensure();
  }
}

// The check of a problem read whole: each part against those before it, the
// elements of the objective within each term of its sum.
void check_whole(const PyProblem& p) {
  Table table;
  auto part = [&](std::initializer_list<const Expression*> sides) {
    // Each part gets a new checker with the table of names carried over. Names thus stay known
    // across the problem, while elements are compared only within one part. If ensure throws, the
    // table has been moved away, but the exception also leaves check_whole.
    Check c(std::move(table));
    for (const Expression* side : sides) {
      // Comparing addresses singles out the objective, so a plain sum in a constraint or penalty
      // term keeps one scope of elements for all its terms. Names and gathered clashes still carry
      // over between the objective's terms.
      if (is_plain(*side, CommutativeOpKind::Add) && side == &p.objective()) {
        for (const Expression& term : side->get<CommutativeOp>().terms) {
          c.forget_elements();
          c.visit_expression(term);
        }
      } else {
        c.visit_expression(*side);
      }
      c.ensure();
    }
    table = std::move(c).take();
  };
  part({&p.objective()});
  for (const auto& [key, c] : p.constraints()) part({&c.left, &c.right});
  for (const auto& [key, t] : p.custom_penalty_terms()) part({&t.expression});
}

}  // namespace reference

// Random parts over a few names. Each problem draws, per name, the few
// operands it may stand for from a pool: placeholders of 0 to 2 dimensions,
// decision variables of several kinds, bounds (2^53 + 1, 2^53 and 2.0^53,
// equal two by two but not all three; NaN, which equals nothing) and
// shapes, records equal to others and records of their own; and elements
// over different ranges.
class RandomParts {
 public:
  // The seed fixes all draws, so a failing seed can be run again. The standard leaves the
  // algorithms of shuffle and the distributions to the library, so another standard library may
  // build different problems from the same seed.
  explicit RandomParts(unsigned seed) : rng_(seed) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Doubles cannot hold 2^53 + 1: 9007199254740993 rounds to 9007199254740992. The double bound
    // therefore equals both integer bounds after conversion, while the two integers differ from
    // each other.
    const std::int64_t big = std::int64_t{1} << 53;
    auto integer = [](std::string name, Expression lower, Expression upper) {
      return Expression(bounded_var(DecisionVarKind::Integer, std::move(name), {}, std::move(lower),
                                    std::move(upper)));
    };
    // Positions 2 to 4 are taken by index below and must remain the three records with bounds
    // around 2^53. The first two entries are separate but equal, and the two with a NaN lower
    // bound are separate and unequal.
    std::vector<Expression> x_pool = {
        Expression(binary_var("x")),        Expression(binary_var("x")),
        integer("x", lit(0), lit(big + 1)), integer("x", lit(0), flt(static_cast<double>(big))),
        integer("x", lit(0), lit(big)),     integer("x", flt(nan), lit(1)),
        integer("x", flt(nan), lit(1)),     integer("x", lit(0), add(scalar("n"), flt(nan))),
    };
    // The second entry is a decision variable named a, which clashes with any placeholder a in the
    // same problem.
    std::vector<Expression> y_pool = {Expression(binary_var("y")), Expression(binary_var("a"))};
    std::vector<Expression> z_pool = {
        Expression(binary_var("z", {scalar("n")})),
        Expression(binary_var("z", {scalar("n")})),
        Expression(binary_var("z", {scalar("m")})),
        Expression(
            bounded_var(DecisionVarKind::Continuous, "z", {scalar("n")}, flt(nan), flt(1.0))),
    };
    // Half of the problems use the three records of which two are equal
    // in each pair but the third not: the verdict depends on which of them
    // a name is compared with.
    scalars_ = pick(2) == 0 ? draw({x_pool[2], x_pool[3], x_pool[4]}, 2 + pick(2))
                            : draw(x_pool, 1 + pick(3));
    for (Expression& y : draw(y_pool, 1)) scalars_.push_back(std::move(y));
    arrays_ = draw(z_pool, 1 + pick(2));
    // Each name gets 0, 1 or 2 dimensions. Since n is also used as a scalar in shapes and ranges,
    // drawing it with 1 or 2 dimensions sets up a clash.
    for (const char* name : {"a", "n", "m"}) ndims_.emplace_back(name, pick(3));
    // A second entry for a lets one problem use that name with two dimensions, for instance 1 and
    // 2. The two draws may also agree, and then nothing clashes.
    if (pick(2) == 0) ndims_.emplace_back("a", pick(3));
    ranges_ = {"n"};
    if (pick(2) == 0) ranges_.push_back(pick(2) == 0 ? "m" : "a");
  }

  // A part holding a decision variable.
  Expression part() {
    // The variable goes in first and up to two operands follow, so every part has one wherever the
    // shuffle puts it. The first switch case returns the variable alone and drops the other
    // operands.
    Expression v = variable();
    std::vector<Expression> terms{v};
    for (int k = pick(3); k > 0; --k) terms.push_back(operand());
    std::shuffle(terms.begin(), terms.end(), rng_);
    switch (pick(4)) {
      case 0:
        return v;
      case 1:
        return sum_of(std::move(terms), "s");  // a sum the objective adds as one term
      case 2:
        return product_of(std::move(terms));
      default:
        return sum_of(std::move(terms));
    }
  }

  // Gives 0 to n - 1, so n must be at least 1. With 0 the distribution would have its bounds the
  // wrong way round.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

 private:
  // The pool is taken by value, so shuffling and cutting it leaves the caller's vector alone. n
  // must not exceed the pool's size, or the erase would start past the end.
  std::vector<Expression> draw(std::vector<Expression> pool, int n) {
    std::shuffle(pool.begin(), pool.end(), rng_);
    pool.erase(pool.begin() + n, pool.end());
    return pool;
  }
  template <class T>
  const T& one_of(const std::vector<T>& v) {
    return v[static_cast<std::size_t>(pick(static_cast<int>(v.size())))];
  }

  Expression variable() {
    if (pick(2) == 0) return one_of(scalars_);
    return at(one_of(arrays_).get_box<DecisionVar>(), {index()});
  }
  // Elements are always named i, but their upper bound is drawn from ranges_. Two of them clash
  // when they meet in one scope with different bounds.
  Expression index() {
    if (pick(2) == 0) return lit(pick(3));
    return Expression(element("i", lit(0), scalar(one_of(ranges_))));
  }
  Expression operand() {
    const auto& [name, ndim] = one_of(ndims_);
    switch (pick(3)) {
      case 0: {
        // The same element serves as the summation index and as the subscript, so the two cannot
        // disagree. Drawing the subscript separately could give it another range.
        PyElement i = element("i", lit(0), scalar(one_of(ranges_)));
        return sum_over(i, at(one_of(arrays_).get_box<DecisionVar>(), {Expression(i)}));
      }
      default:
        if (ndim == 0) return scalar(name);
        if (ndim == 1) return at(placeholder(name, 1), {index()});
        return at(placeholder(name, 2), {lit(0), index()});
    }
  }

  std::mt19937 rng_;
  std::vector<Expression> scalars_;
  std::vector<Expression> arrays_;
  std::vector<std::pair<std::string, int>> ndims_;
  std::vector<std::string> ranges_;
};

// Used to compare a problem before and after a refused addition. It joins the objective's text,
// each constraint's key and left side, and each penalty term's key.
std::string text_of(const PyProblem& p) {
  std::string out = debug_text(p.objective());
  for (const auto& [key, c] : p.constraints()) out += "|" + key + ":" + debug_text(c.left);
  for (const auto& [key, t] : p.custom_penalty_terms()) out += "|" + key;
  return out;
}

TEST(NameCheck, RandomAdditionsGetTheVerdictOfTheWholeProblem) {
  // There are few keys for 40 steps, so additions often reuse one and replace the part stored
  // there. This tests that names of a replaced part stop counting.
  const char* constraint_keys[] = {"c0", "c1", "c2", "c3"};
  const char* term_keys[] = {"p0", "p1", "p2"};
  int refused = 0, accepted = 0;
  for (unsigned seed = 1; seed <= 1000; ++seed) {
    RandomParts parts(seed);
    PyProblem p;
    // Half of the problems start from parts taken as they are, which may
    // already disagree among themselves.
    if (seed % 2 == 0) {
      PyProblem::Constraints constraints;
      for (const char* key : {"c1", "c3"}) {
        constraints.emplace(key, PyConstraint::try_new(key, PyConstraintSense::Equal, parts.part(),
                                                       parts.part(), {}));
      }
      PyProblem::PenaltyTerms terms;
      terms.emplace("p1", PyCustomPenaltyTerm::try_new("p1", parts.part(), {}));
      p = PyProblem::assemble("p", PyProblemSense::Minimize, parts.part(), std::move(constraints),
                              std::move(terms), false);
      // The parts were assembled without a check, so they may clash. Assembling the same parts
      // again with the check on must give the reference's message, or "" when they agree.
      std::string whole = check_message([&] { reference::check_whole(p); });
      std::string read = check_message([&] {
        PyProblem::assemble("p", p.sense, p.objective(), p.constraints(), p.custom_penalty_terms(),
                            true);
      });
      EXPECT_EQ(read, whole) << "seed " << seed;
    }
    for (int step = 0; step < 40; ++step) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
      std::string before = text_of(p);
      std::string expected, got;
      switch (parts.pick(3)) {
        case 0: {
          Expression e = parts.part();
          // Both keys are null because adding to the objective replaces nothing. The expected
          // message is computed first, since a successful addition would otherwise put e among the
          // known names.
          expected = check_message(
              [&] { reference::check(reference::names_of(p, nullptr, nullptr), {&e}); });
          got = check_message([&] { p.add_to_objective(e); });
          break;
        }
        case 1: {
          std::string key = constraint_keys[parts.pick(4)];
          PyConstraint c =
              PyConstraint::try_new(key, PyConstraintSense::Equal, parts.part(), parts.part(), {});
          // Passing the key leaves out the constraint about to be replaced, so a new c1 may
          // contradict the old c1 but not the rest of the problem.
          expected = check_message([&] {
            reference::check(reference::names_of(p, &key, nullptr), {&c.left, &c.right});
          });
          got = check_message([&] { p.add_constraint(c); });
          break;
        }
        default: {
          std::string key = term_keys[parts.pick(3)];
          PyCustomPenaltyTerm t = PyCustomPenaltyTerm::try_new(key, parts.part(), {});
          expected = check_message(
              [&] { reference::check(reference::names_of(p, nullptr, &key), {&t.expression}); });
          got = check_message([&] { p.add_custom_penalty_term(t); });
          break;
        }
      }
      // A fatal assertion, because the problem carries over from step to step and results after a
      // wrong verdict would say little.
      ASSERT_EQ(got, expected);
      if (got.empty()) {
        ++accepted;
      } else {
        ++refused;
        // A refused addition must leave the problem as it was. The next step builds on it, and the
        // reference reads its names from it.
        ASSERT_EQ(text_of(p), before);
      }
    }
  }
  // Both verdicts are common enough to be tested.
  EXPECT_GT(accepted, 1000);
  // Up to 40,000 additions are made, so more than 1000 of each outcome keeps the comparison from
  // passing on a single kind of verdict.
  EXPECT_GT(refused, 1000);
}

}  // namespace
}  // namespace quennic
