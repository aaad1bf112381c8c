/*
 * Turns a table of rewrite rules, written as pattern text, into parsed rewrites, and supplies the
 * run-time tests that guard some of them. The first call of rules() walks the table, parses both
 * sides of a row and calls its condition function, if it has one, to build the guard; later calls
 * return the same vector. A guard holds a copy of its test and is run against a match: it looks up
 * the class bound to a variable and reads the analysis data stored there, either the folded
 * constant or the type hint. Rows keep their table order, and a duplicate name or a pattern error
 * ends the build with a RuntimeError.
 */
#include "hints/rules.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "error/error.hpp"

namespace quennic::hints {

namespace {

using P = FloatTest::Predicate;
constexpr double kInf = std::numeric_limits<double>::infinity();

// One rule: its name, its sides and the condition that guards it.
struct Rule {
  std::string_view name;
  std::string_view lhs;
  std::string_view rhs;
  // A plain function pointer, so a row holds no built condition; build_rules calls it. Null means
  // the rule applies to whatever its left side matches.
  std::optional<TermCondition> (*condition)() = nullptr;
};

// A factor that the equality may cancel, in an equality whose classes all
// agree in real arithmetic: cancelling is sound for real numbers only, and
// a class that rounding has joined to another value would let it equate
// sides that differ.
std::optional<TermCondition> cancellable_c() {
  // Wraps the Factor test on ?c with a second demand, on the matched class itself: FloatTest
  // ignores the class id it is handed, so the exactness of the equality has to be asked for here.
  // With ?c folded to an exact 2 the cancellation still waits for eclass to be exact.
  TermCondition factor = FloatTest("?c", P::Factor).condition();
  return TermCondition{factor.vars, [test = std::move(factor.check)](
                                        const TermEGraph& eg, Id eclass, const egraph::Subst& s) {
                         return eg[eclass].data.exact && test(eg, eclass, s);
                       }};
}
// Without this guard, recip-cancel would equate 0 * recip(0) with 1, and pow-zero-r would settle 0
// ** 0 as 1.
std::optional<TermCondition> nonzero_a() {
  return FloatTest("?a", P::NonZero).condition();
}
// Both factors need a folded number, so the reciprocal of a product with an unfolded factor stays
// whole.
std::optional<TermCondition> nonzero_ab() {
  return (FloatTest("?a", P::NonZero) & FloatTest("?b", P::NonZero)).condition();
}
// Power laws fail for a negative base: ((-1) ** 2) ** 0.5 is 1, but (-1) ** (2 * 0.5) is -1. In
// pow-zero-l the tested ?a is the exponent instead, which keeps 0 ** 0 from becoming 0.
std::optional<TermCondition> positive_a() {
  return FloatTest("?a", P::Positive).condition();
}
// Both bases must be positive: (-1 * -1) ** 0.5 is 1, while (-1) ** 0.5 has no real value to
// multiply.
std::optional<TermCondition> positive_ab() {
  return (FloatTest("?a", P::Positive) & FloatTest("?b", P::Positive)).condition();
}
// Zero may pass here, since abs(0) is 0, unlike in the guards for powers and reciprocals.
std::optional<TermCondition> nonnegative_a() {
  return FloatTest("?a", P::NonNegative).condition();
}
// Positive infinity is the neutral element of min. The rule tests the left operand alone; min-comm
// brings an infinity on the right into that place.
std::optional<TermCondition> plus_inf_a() {
  return FloatTest("?a", P::Equal, kInf).condition();
}
// The mirror case for max, whose neutral element is negative infinity.
std::optional<TermCondition> minus_inf_a() {
  return FloatTest("?a", P::Equal, -kInf).condition();
}
// Guards rules whose left side is a bare ?a. Such a pattern matches any class, so without the type
// test a zero would be added to booleans, lists and the like.
std::optional<TermCondition> scalar_a() {
  return is_of_type("?a", TypeHint::Scalar);
}
// The same restriction for the bare ?a rules of logic, so that && and || are wrapped around
// boolean classes alone.
std::optional<TermCondition> bool_a() {
  return is_of_type("?a", TypeHint::Bool);
}

// clang-format off
const Rule kRules[] = {
    // Constraints
    {"constr-eq-symm", "(constraint [=] ?a ?b)", "(constraint [=] ?b ?a)"},
    {"constr-le-ge", "(constraint [<=] ?a ?b)", "(constraint [>=] ?b ?a)"},
    {"constr-ge-le", "(constraint [>=] ?a ?b)", "(constraint [<=] ?b ?a)"},
    {"constr-trans", "(constraint ?p (+ ?a ?b) ?c)", "(constraint ?p ?a (+ ?c (- ?b)))"},
    {"constr-cancel-add", "(constraint ?p (+ ?a ?c) (+ ?b ?c))", "(constraint ?p ?a ?b)"},
    {"constr-cancel-mul-eq", "(constraint [=] (* ?a ?c) (* ?b ?c))", "(constraint [=] ?a ?b)", cancellable_c},
    // Comparisons
    {"comp-eq-symm", "(cmp [=] ?a ?b)", "(cmp [=] ?b ?a)"},
    {"comp-not-le", "(! (cmp [<=] ?a ?b))", "(cmp [>] ?a ?b)"},
    {"comp-not-ge", "(! (cmp [>=] ?a ?b))", "(cmp [<] ?a ?b)"},
    {"comp-not-lt", "(! (cmp [<] ?a ?b))", "(cmp [>=] ?a ?b)"},
    {"comp-not-gt", "(! (cmp [>] ?a ?b))", "(cmp [<=] ?a ?b)"},
    {"comp-le-ge", "(cmp [<=] ?a ?b)", "(cmp [>=] ?b ?a)"},
    {"comp-lt-gt", "(cmp [<] ?a ?b)", "(cmp [>] ?b ?a)"},
    {"comp-ge-le", "(cmp [>=] ?a ?b)", "(cmp [<=] ?b ?a)"},
    {"comp-gt-lt", "(cmp [>] ?a ?b)", "(cmp [<] ?b ?a)"},
    {"comp-trans", "(cmp ?p (+ ?a ?b) ?c)", "(cmp ?p ?a (+ ?c (- ?b)))"},
    {"comp-cancel", "(cmp ?p (+ ?a ?c) (+ ?b ?c))", "(cmp ?p ?a ?b)"},
    // Addition and negation
    {"add-comm", "(+ ?a ?b)", "(+ ?b ?a)"},
    {"add-assoc-r", "(+ (+ ?a ?b) ?c)", "(+ ?a (+ ?b ?c))"},
    {"add-assoc-l", "(+ ?a (+ ?b ?c))", "(+ (+ ?a ?b) ?c)"},
    {"add-zero-r", "(+ ?a 0)", "?a"},
    {"add-zero-l", "(+ 0 ?a)", "?a"},
    {"add-zero-rev", "?a", "(+ ?a 0)", scalar_a},
    {"add-neg-cancel", "(+ ?a (- ?a))", "0"},
    {"add-neg-cancel-r", "(+ (- ?a) ?a)", "0"},
    {"neg-involutive", "(- (- ?a))", "?a"},
    {"neg-add", "(- (+ ?a ?b))", "(+ (- ?a) (- ?b))"},
    // Multiplication, doubling, squaring and reciprocal
    {"mul-comm", "(* ?a ?b)", "(* ?b ?a)"},
    {"mul-assoc-r", "(* (* ?a ?b) ?c)", "(* ?a (* ?b ?c))"},
    {"mul-assoc-l", "(* ?a (* ?b ?c))", "(* (* ?a ?b) ?c)"},
    {"mul-one-r", "(* ?a 1)", "?a"},
    {"mul-one-l", "(* 1 ?a)", "?a"},
    {"mul-one-rev", "?a", "(* 1 ?a)", scalar_a},
    {"mul-minus-one-l", "(* -1 ?a)", "(- ?a)"},
    {"mul-minus-one-l-rev", "(- ?a)", "(* -1 ?a)"},
    {"mul-minus-one-r", "(* ?a -1)", "(- ?a)"},
    {"mul-minus-one-r-rev", "(- ?a)", "(* ?a -1)"},
    {"mul-zero-r", "(* ?a 0)", "0"},
    {"mul-zero-l", "(* 0 ?a)", "0"},
    {"mul-add-r", "(* (+ ?a ?b) ?c)", "(+ (* ?a ?c) (* ?b ?c))"},
    {"mul-add-l", "(* ?a (+ ?b ?c))", "(+ (* ?a ?b) (* ?a ?c))"},
    {"mul-add-rev", "(+ (* ?a ?b) (* ?a ?c))", "(* ?a (+ ?b ?c))"},
    {"mul-neg", "(* ?a (- ?b))", "(- (* ?a ?b))"},
    {"double-add", "(+ ?a ?a)", "(* 2 ?a)"},
    {"square-pow", "(* ?a ?a)", "(** ?a 2)"},
    {"recip-mul", "(recip (* ?a ?b))", "(* (recip ?a) (recip ?b))", nonzero_ab},
    {"recip-cancel", "(* ?a (recip ?a))", "1", nonzero_a},
    {"recip-involutive", "(recip (recip ?a))", "?a", nonzero_a},
    {"recip-pow", "(recip ?a)", "(** ?a -1)"},
    {"recip-pow-rev", "(** ?a -1)", "(recip ?a)"},
    // Sums and products over an index
    {"mul-sum", "(* ?c (sum ?i ?p ?x))", "(sum ?i ?p (* ?c ?x))"},
    {"mul-sum-rev", "(sum ?i ?p (* ?c ?x))", "(* ?c (sum ?i ?p ?x))"},
    {"sum-zero", "(sum ?i ?p 0)", "0"},
    {"prod-one", "(prod ?i ?p 1)", "1"},
    {"pow-prod", "(** (prod ?i ?p ?x) ?n)", "(prod ?i ?p (** ?x ?n))"},
    {"pow-prod-rev", "(prod ?i ?p (** ?x ?n))", "(** (prod ?i ?p ?x) ?n)"},
    // Powers
    {"pow-one-r", "(** ?a 1)", "?a"},
    {"pow-one-l", "(** 1 ?x)", "1"},
    {"pow-zero-l", "(** 0 ?a)", "0", positive_a},
    {"pow-add", "(** ?a (+ ?b ?c))", "(* (** ?a ?b) (** ?a ?c))", positive_a},
    {"pow-add-rev", "(* (** ?a ?b) (** ?a ?c))", "(** ?a (+ ?b ?c))", positive_a},
    {"pow-assoc", "(** (** ?a ?b) ?c)", "(** ?a (* ?b ?c))", positive_a},
    {"pow-assoc-rev", "(** ?a (* ?b ?c))", "(** (** ?a ?b) ?c)", positive_a},
    {"pow-mul", "(** (* ?a ?b) ?c)", "(* (** ?a ?c) (** ?b ?c))", positive_ab},
    {"pow-mul-rev", "(* (** ?a ?c) (** ?b ?c))", "(** (* ?a ?b) ?c)", positive_ab},
    {"pow-zero-r", "(** ?a 0)", "1", nonzero_a},
    // Absolute value, ceiling and floor
    {"abs-idemp", "(abs (abs ?a))", "(abs ?a)"},
    {"abs-positive", "(abs ?a)", "?a", nonnegative_a},
    {"abs-neg", "(abs (- ?a))", "(abs ?a)"},
    {"ceil-idemp", "(ceil (ceil ?a))", "(ceil ?a)"},
    {"floor-idemp", "(floor (floor ?a))", "(floor ?a)"},
    // Minimum and maximum
    {"min-unit", "(min ?a ?b)", "?b", plus_inf_a},
    {"min-comm", "(min ?a ?b)", "(min ?b ?a)"},
    {"min-assoc-r", "(min (min ?a ?b) ?c)", "(min ?a (min ?b ?c))"},
    {"min-assoc-l", "(min ?a (min ?b ?c))", "(min (min ?a ?b) ?c)"},
    {"min-idemp", "(min ?a ?a)", "?a"},
    {"max-unit", "(max ?a ?b)", "?b", minus_inf_a},
    {"max-comm", "(max ?a ?b)", "(max ?b ?a)"},
    {"max-assoc-r", "(max (max ?a ?b) ?c)", "(max ?a (max ?b ?c))"},
    {"max-assoc-l", "(max ?a (max ?b ?c))", "(max (max ?a ?b) ?c)"},
    {"max-idemp", "(max ?a ?a)", "?a"},
    {"min-max", "(min ?a (max ?b ?c))", "(max (min ?a ?b) (min ?a ?c))"},
    {"min-max-rev", "(max (min ?a ?b) (min ?a ?c))", "(min ?a (max ?b ?c))"},
    {"max-min", "(max ?a (min ?b ?c))", "(min (max ?a ?b) (max ?a ?c))"},
    {"max-min-rev", "(min (max ?a ?b) (max ?a ?c))", "(max ?a (min ?b ?c))"},
    {"max-min-absorb", "(max ?a (min ?a ?b))", "?a"},
    {"min-max-absorb", "(min ?a (max ?a ?b))", "?a"},
    // Logic
    {"and-unit", "(&& ?a true)", "?a"},
    {"and-false", "(&& ?a false)", "false"},
    {"and-unit-rev", "?a", "(&& ?a true)", bool_a},
    {"and-comm", "(&& ?a ?b)", "(&& ?b ?a)"},
    {"and-assoc-r", "(&& (&& ?a ?b) ?c)", "(&& ?a (&& ?b ?c))"},
    {"and-assoc-l", "(&& ?a (&& ?b ?c))", "(&& (&& ?a ?b) ?c)"},
    {"and-idemp", "(&& ?a ?a)", "?a"},
    {"or-unit", "(|| ?a false)", "?a"},
    {"or-true", "(|| ?a true)", "true"},
    {"or-unit-rev", "?a", "(|| ?a false)", bool_a},
    {"or-comm", "(|| ?a ?b)", "(|| ?b ?a)"},
    {"or-assoc-r", "(|| (|| ?a ?b) ?c)", "(|| ?a (|| ?b ?c))"},
    {"or-assoc-l", "(|| ?a (|| ?b ?c))", "(|| (|| ?a ?b) ?c)"},
    {"or-idemp", "(|| ?a ?a)", "?a"},
    {"and-or", "(&& ?a (|| ?b ?c))", "(|| (&& ?a ?b) (&& ?a ?c))"},
    {"or-and", "(|| ?a (&& ?b ?c))", "(&& (|| ?a ?b) (|| ?a ?c))"},
    {"and-or-absorb", "(&& ?a (|| ?a ?b))", "?a"},
    {"or-and-absorb", "(|| ?a (&& ?a ?b))", "?a"},
    {"xor-unit", "(^ ?a false)", "?a"},
    {"xor-order-2", "(^ ?a ?a)", "false"},
    {"xor-comm", "(^ ?a ?b)", "(^ ?b ?a)"},
    {"xor-assoc", "(^ (^ ?a ?b) ?c)", "(^ ?a (^ ?b ?c))"},
    {"lem", "(|| ?a (! ?a))", "true"},
    {"contradiction", "(&& ?a (! ?a))", "false"},
    {"not-involutive", "(! (! ?a))", "?a"},
    {"de-morgan-and", "(! (&& ?a ?b))", "(|| (! ?a) (! ?b))"},
    {"de-morgan-or", "(! (|| ?a ?b))", "(&& (! ?a) (! ?b))"},
};
// clang-format on

std::vector<TermRewrite> build_rules() {
  std::vector<TermRewrite> out;
  out.reserve(std::size(kRules));
  std::set<std::string_view> names;
  // The try block spans the condition functions as well as the patterns, because those parse
  // variable names too.
  try {
    for (const Rule& r : kRules) {
      // insert reports false in second when the name is already in the set.
      if (!names.insert(r.name).second) {
        // Thrown as a PatternError so that the handler below gives it the same prefix and error
        // kind as an unreadable pattern.
        throw egraph::PatternError("rule " + std::string(r.name) + " named twice");
      }
      out.emplace_back(std::string(r.name), TermPattern::parse(r.lhs), TermPattern::parse(r.rhs),
                       r.condition ? r.condition() : std::nullopt);
    }
  } catch (const egraph::PatternError& e) {
    raise(ErrorKind::RuntimeError, std::string("constraint-hint rules: ") + e.what());
  }
  return out;
}

}  // namespace

// Starts a conjunction of one test. The number c is read by Equal alone; the other predicates
// ignore it.
FloatTest::FloatTest(std::string_view var, Predicate p, double c)
    : tests_{Test{egraph::Var::parse(var), p, c}} {}

// Takes a by value and appends to that copy, so neither operand of the caller changes and the
// tests of the left side stay in front.
FloatTest operator&(FloatTest a, FloatTest b) {
  a.tests_.insert(a.tests_.end(), b.tests_.begin(), b.tests_.end());
  return a;
}

// Succeeds when every test in the list holds and stops at the first that does not. Each variable
// must be bound in s.
bool FloatTest::check(const TermEGraph& eg, const egraph::Subst& s) const {
  for (const Test& t : tests_) {
    const AnalysisData& data = eg[s[t.var]].data;
    const Value* v = constant_of(data);
    // Two cases end up null here: a class with no constant, and one whose constant is not a
    // number, such as a boolean.
    const Number* n = v ? std::get_if<Number>(&v->v) : nullptr;
    if (!n) return false;
    const double x = n->to_double();
    bool holds = false;
    switch (t.predicate) {
      case Predicate::NonNegative:
        // A NaN compares false with 0 and so fails without a check of its own.
        holds = x >= 0;
        break;
      case Predicate::NonZero:
        // isfinite is needed because NaN != 0 and inf != 0 are both true; inf * recip(inf) is not
        // 1.
        holds = std::isfinite(x) && x != 0;
        break;
      case Predicate::Positive:
        // The comparison already rejects NaN; isfinite is there for +inf, where splitting inf **
        // (1 + -1) would give inf * 0.
        holds = std::isfinite(x) && x > 0;
        break;
      case Predicate::Equal:
        holds = x == t.c;
        break;
      case Predicate::Factor:
        // The sign does not matter and the bound is strict: -0.5 passes, while 1e-17 and epsilon
        // itself, about 2.2e-16, fail.
        holds = data.exact && std::fabs(x) > std::numeric_limits<double>::epsilon();
        break;
    }
    if (!holds) return false;
  }
  return true;
}

// Pairs the check with the variables it reads, listed once per test, so two tests on one variable
// name it twice.
TermCondition FloatTest::condition() const {
  std::vector<egraph::Var> vars;
  for (const Test& t : tests_) vars.push_back(t.var);
  // Captures a copy of the whole test. The callers above build the FloatTest as a temporary, so a
  // captured this pointer would dangle once they return.
  return {std::move(vars), [test = *this](const TermEGraph& eg, Id, const egraph::Subst& s) {
            return test.check(eg, s);
          }};
}

// Reads the type hint rather than a folded number, so it can hold for classes that contain
// decision variables. The variable and the type are captured by value, as the condition outlives
// this call.
TermCondition is_of_type(std::string_view var, TypeHint t) {
  const egraph::Var v = egraph::Var::parse(var);
  return {{v}, [v, t](const TermEGraph& eg, Id, const egraph::Subst& s) {
            return eg[s[v]].data.type_hint == t;
          }};
}

const std::vector<TermRewrite>& rules() {
  // Initialising a local static is thread-safe, and if build_rules throws, the static stays unset
  // and the next call builds again.
  static const std::vector<TermRewrite> built = build_rules();
  return built;
}

}  // namespace quennic::hints
