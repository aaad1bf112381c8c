// The rewrite rules, each run alone through the engine on a tiny term where
// a wrong rule would show, and the float tests that guard the conditional
// ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "egraph/runner.hpp"
#include "hints_helpers.hpp"

namespace quennic::hints {
namespace {

using namespace testing;

// Scalar operands, conditions, a sum's index and a binary variable.
const std::string A = "(placeholder 'a' none false 0 none)";
// The three placeholders differ only in their name, so they start in separate classes, and none
// has a value to fold. A row that equates two terms built from them therefore shows the work of a
// rule, not of constant folding.
const std::string B = "(placeholder 'b' none false 0 none)";
const std::string C = "(placeholder 'c' none false 0 none)";
// Conditions are kept apart from the scalars because some rules look at the kind of term they
// wrap. In the table below, and-unit-rev fires on P but not on A, and mul-one-rev fires on A but
// not on P.
const std::string P = "(cmp [<] " + A + " 1)";
const std::string Q = "(cmp [<] " + B + " 1)";
const std::string R = "(cmp [<] " + C + " 1)";
// The index is written as a one-element list, the form in which the sums and products below take
// it. The body X does not mention 'i', which is enough for rules that only move a factor or a
// power across the sum or product.
const std::string I = "(list (elem 'i' 0 (range 0 3)))";
const std::string X = "(dv 'x' (list) Binary 0 1)";

// Looks a rule up by its exact name. The reference points into the vector that rules() returns,
// which stays valid because that vector is shared and not rebuilt on each call.
const TermRewrite& rule(std::string_view name) {
  const auto& all = rules();
  auto it =
      std::find_if(all.begin(), all.end(), [&](const TermRewrite& r) { return r.name() == name; });
  // A misspelt name throws here. Without this, a row that expects no effect could pass simply
  // because its rule was not found.
  if (it == all.end()) throw std::invalid_argument("no rule " + std::string(name));
  return *it;
}

// Whether running the named rules on `start` puts `equal` in its class.
bool makes_equal(std::vector<std::string_view> names, const std::string& start,
                 const std::string& equal) {
  // The start term goes in first and its id is kept. The named rules are then run over the graph,
  // and the expected term is looked up afterwards. It is not added beforehand, so a row passes
  // only if folding or the rules produced that term and merged it with the start.
  TermEGraph eg;
  const Id root = add_text(eg, start);
  std::vector<TermRewrite> chosen;
  // The rules are copied into a fresh vector, so the run sees just the named ones and the shared
  // set stays untouched.
  for (std::string_view n : names) chosen.push_back(rule(n));
  // The graph is moved into the runner, so from here on it must be read through runner.egraph().
  TermRunner runner(std::move(eg));
  // Small limits keep a rule that goes on adding nodes from running away. The stop reason is not
  // checked, so reaching a limit is no failure in itself: only the equality found within four
  // iterations counts.
  runner.with_limits({.iterations = 4, .nodes = 10'000, .time = std::chrono::seconds(10)});
  runner.run(chosen);
  auto found = look(runner.egraph(), equal);
  // A term that is not in the graph gives an empty result and counts as not equal. The root goes
  // through find() because a merge may have given its class another representative since it was
  // added.
  return found && *found == runner.egraph().find(root);
}

// One line of the table: a rule, the term it starts from and the term that should join the same
// class. With fires set to false the row claims the opposite, that the rule run alone must not
// equate the two. The flag comes last and defaults to true so that ordinary rows can leave it out.
struct Row {
  std::string_view rule;
  std::string start;
  std::string equal;
  bool fires = true;
};

TEST(Rules, TheSetIsComplete) {
  const auto& all = rules();
  // Adding or removing a rule means changing this count, and a rule placed first or last also
  // changes the names checked below. The table in the next test needs a row for each new rule as
  // well.
  ASSERT_EQ(all.size(), 114u);
  EXPECT_EQ(all.front().name(), "constr-eq-symm");
  EXPECT_EQ(all.back().name(), "de-morgan-or");
  EXPECT_EQ(&rules(), &all);  // built once and shared
}

// Each row runs its rule alone, so a pass cannot come from another rule's help. The rows marked
// false matter as much as the others: they fix the direction of a one-way rule and the conditions
// under which a rule must hold back.
TEST(Rules, EachRuleFiresWhereItShould) {
  // Constants made by a rule are expected in folded form: constr-trans turns A + 2 = 1 into A =
  // -1, since 1 - 2 is -1. Cancelling a factor needs a known, usable number: 2 cancels, but 0 does
  // not, because A * 0 = B * 0 says nothing about A and B, and neither does the placeholder C,
  // whose value is unknown. The power rules are guarded in the same way: pow-add accepts the base
  // 2 and refuses -2, infinity and a placeholder.
  const Row rows[] = {
      // Constraints
      {"constr-eq-symm", "(constraint [=] " + A + " " + B + ")",
       "(constraint [=] " + B + " " + A + ")"},
      {"constr-le-ge", "(constraint [<=] " + A + " " + B + ")",
       "(constraint [>=] " + B + " " + A + ")"},
      {"constr-ge-le", "(constraint [>=] " + A + " " + B + ")",
       "(constraint [<=] " + B + " " + A + ")"},
      {"constr-le-ge", "(constraint [>=] " + A + " " + B + ")",
       "(constraint [<=] " + B + " " + A + ")", false},
      {"constr-trans", "(constraint [=] (+ " + A + " 2) 1)", "(constraint [=] " + A + " -1)"},
      {"constr-trans", "(constraint [=] (+ " + A + " -1) 0)", "(constraint [=] " + A + " 1)"},
      {"constr-cancel-add", "(constraint [<=] (+ " + A + " " + C + ") (+ " + B + " " + C + "))",
       "(constraint [<=] " + A + " " + B + ")"},
      {"constr-cancel-mul-eq", "(constraint [=] (* " + A + " 2) (* " + B + " 2))",
       "(constraint [=] " + A + " " + B + ")"},
      {"constr-cancel-mul-eq", "(constraint [<=] (* " + A + " 2) (* " + B + " 2))",
       "(constraint [<=] " + A + " " + B + ")", false},
      {"constr-cancel-mul-eq", "(constraint [=] (* " + A + " 0) (* " + B + " 0))",
       "(constraint [=] " + A + " " + B + ")", false},
      {"constr-cancel-mul-eq", "(constraint [=] (* " + A + " " + C + ") (* " + B + " " + C + "))",
       "(constraint [=] " + A + " " + B + ")", false},
      // Cancelling an infinite or NaN factor would equate unequal sides.
      {"constr-cancel-mul-eq", "(constraint [=] (* " + A + " inf) (* " + B + " inf))",
       "(constraint [=] " + A + " " + B + ")", false},
      {"constr-cancel-mul-eq", "(constraint [=] (* " + A + " nan) (* " + B + " nan))",
       "(constraint [=] " + A + " " + B + ")", false},
      // Nor a factor of the size that the compiled instance clears.
      {"constr-cancel-mul-eq", "(constraint [=] (* " + A + " 1e-300) (* " + B + " 1e-300))",
       "(constraint [=] " + A + " " + B + ")", false},
      // Comparisons
      {"comp-eq-symm", "(cmp [=] " + A + " " + B + ")", "(cmp [=] " + B + " " + A + ")"},
      {"comp-not-le", "(! (cmp [<=] " + A + " " + B + "))", "(cmp [>] " + A + " " + B + ")"},
      {"comp-not-ge", "(! (cmp [>=] " + A + " " + B + "))", "(cmp [<] " + A + " " + B + ")"},
      {"comp-not-lt", "(! (cmp [<] " + A + " " + B + "))", "(cmp [>=] " + A + " " + B + ")"},
      {"comp-not-gt", "(! (cmp [>] " + A + " " + B + "))", "(cmp [<=] " + A + " " + B + ")"},
      {"comp-le-ge", "(cmp [<=] " + A + " " + B + ")", "(cmp [>=] " + B + " " + A + ")"},
      {"comp-lt-gt", "(cmp [<] " + A + " " + B + ")", "(cmp [>] " + B + " " + A + ")"},
      {"comp-ge-le", "(cmp [>=] " + A + " " + B + ")", "(cmp [<=] " + B + " " + A + ")"},
      {"comp-gt-lt", "(cmp [>] " + A + " " + B + ")", "(cmp [<] " + B + " " + A + ")"},
      {"comp-trans", "(cmp [<] (+ " + A + " 2) 1)", "(cmp [<] " + A + " -1)"},
      {"comp-cancel", "(cmp [<] (+ " + A + " " + C + ") (+ " + B + " " + C + "))",
       "(cmp [<] " + A + " " + B + ")"},
      // Addition and negation
      {"add-comm", "(+ " + A + " " + B + ")", "(+ " + B + " " + A + ")"},
      {"add-assoc-r", "(+ (+ " + A + " " + B + ") " + C + ")",
       "(+ " + A + " (+ " + B + " " + C + "))"},
      {"add-assoc-l", "(+ " + A + " (+ " + B + " " + C + "))",
       "(+ (+ " + A + " " + B + ") " + C + ")"},
      {"add-zero-r", "(+ " + A + " 0)", A},
      {"add-zero-l", "(+ 0 " + A + ")", A},
      {"add-zero-rev", A, "(+ " + A + " 0)"},
      {"add-zero-rev", "'a'", "(+ 'a' 0)", false},
      {"add-zero-rev", "(constraint [=] " + A + " 1)", "(+ (constraint [=] " + A + " 1) 0)", false},
      {"add-neg-cancel", "(+ " + A + " (- " + A + "))", "0"},
      {"add-neg-cancel", "(+ " + A + " (- " + B + "))", "0", false},
      {"add-neg-cancel-r", "(+ (- " + A + ") " + A + ")", "0"},
      {"neg-involutive", "(- (- " + A + "))", A},
      {"neg-add", "(- (+ " + A + " " + B + "))", "(+ (- " + A + ") (- " + B + "))"},
      // Multiplication, doubling, squaring and reciprocal
      {"mul-comm", "(* " + A + " " + B + ")", "(* " + B + " " + A + ")"},
      {"mul-assoc-r", "(* (* " + A + " " + B + ") " + C + ")",
       "(* " + A + " (* " + B + " " + C + "))"},
      {"mul-assoc-l", "(* " + A + " (* " + B + " " + C + "))",
       "(* (* " + A + " " + B + ") " + C + ")"},
      {"mul-one-r", "(* " + A + " 1)", A},
      {"mul-one-l", "(* 1 " + A + ")", A},
      {"mul-one-rev", A, "(* 1 " + A + ")"},
      {"mul-one-rev", P, "(* 1 " + P + ")", false},
      {"mul-minus-one-l", "(* -1 " + A + ")", "(- " + A + ")"},
      {"mul-minus-one-l-rev", "(- " + A + ")", "(* -1 " + A + ")"},
      {"mul-minus-one-r", "(* " + A + " -1)", "(- " + A + ")"},
      {"mul-minus-one-r-rev", "(- " + A + ")", "(* " + A + " -1)"},
      {"mul-zero-r", "(* " + A + " 0)", "0"},
      {"mul-zero-l", "(* 0 " + A + ")", "0"},
      {"mul-add-r", "(* (+ " + A + " " + B + ") " + C + ")",
       "(+ (* " + A + " " + C + ") (* " + B + " " + C + "))"},
      {"mul-add-l", "(* " + A + " (+ " + B + " " + C + "))",
       "(+ (* " + A + " " + B + ") (* " + A + " " + C + "))"},
      {"mul-add-rev", "(+ (* " + A + " " + B + ") (* " + A + " " + C + "))",
       "(* " + A + " (+ " + B + " " + C + "))"},
      {"mul-neg", "(* " + A + " (- " + B + "))", "(- (* " + A + " " + B + "))"},
      {"double-add", "(+ " + A + " " + A + ")", "(* 2 " + A + ")"},
      {"square-pow", "(* " + A + " " + A + ")", "(** " + A + " 2)"},
      {"recip-pow", "(recip " + A + ")", "(** " + A + " -1)"},
      {"recip-pow-rev", "(** " + A + " -1)", "(recip " + A + ")"},
      {"recip-cancel", "(* " + A + " (recip " + A + "))", "1", false},
      {"recip-involutive", "(recip (recip " + A + "))", A, false},
      {"recip-mul", "(recip (* " + A + " " + B + "))", "(* (recip " + A + ") (recip " + B + "))",
       false},
      // Sums and products over an index
      {"mul-sum", "(* 2 (sum " + I + " none " + X + "))", "(sum " + I + " none (* 2 " + X + "))"},
      {"mul-sum-rev", "(sum " + I + " none (* 2 " + X + "))",
       "(* 2 (sum " + I + " none " + X + "))"},
      {"sum-zero", "(sum " + I + " " + P + " 0)", "0"},
      {"prod-one", "(prod " + I + " none 1)", "1"},
      {"pow-prod", "(** (prod " + I + " none " + X + ") 3)",
       "(prod " + I + " none (** " + X + " 3))"},
      {"pow-prod-rev", "(prod " + I + " none (** " + X + " 3))",
       "(** (prod " + I + " none " + X + ") 3)"},
      // Powers
      {"pow-one-r", "(** " + A + " 1)", A},
      {"pow-one-l", "(** 1 " + A + ")", "1"},
      {"pow-zero-l", "(** 0 " + A + ")", "0", false},
      {"pow-zero-r", "(** " + A + " 0)", "1", false},
      {"pow-add", "(** 2 (+ " + A + " " + B + "))", "(* (** 2 " + A + ") (** 2 " + B + "))"},
      {"pow-add", "(** " + C + " (+ " + A + " " + B + "))",
       "(* (** " + C + " " + A + ") (** " + C + " " + B + "))", false},
      {"pow-add", "(** -2 (+ " + A + " " + B + "))", "(* (** -2 " + A + ") (** -2 " + B + "))",
       false},
      {"pow-add", "(** inf (+ " + A + " " + B + "))", "(* (** inf " + A + ") (** inf " + B + "))",
       false},
      {"pow-add-rev", "(* (** 2 " + A + ") (** 2 " + B + "))", "(** 2 (+ " + A + " " + B + "))"},
      {"pow-assoc", "(** (** 2 " + A + ") " + B + ")", "(** 2 (* " + A + " " + B + "))"},
      {"pow-assoc-rev", "(** 2 (* " + A + " " + B + "))", "(** (** 2 " + A + ") " + B + ")"},
      {"pow-mul-rev", "(* (** 2 " + C + ") (** 3 " + C + "))", "(** (* 2 3) " + C + ")"},
      {"pow-mul-rev", "(* (** 2 " + C + ") (** -3 " + C + "))", "(** (* 2 -3) " + C + ")", false},
      {"pow-mul", "(** (* " + A + " " + B + ") " + C + ")",
       "(* (** " + A + " " + C + ") (** " + B + " " + C + "))", false},
      // Absolute value, ceiling and floor
      {"abs-idemp", "(abs (abs " + A + "))", "(abs " + A + ")"},
      {"abs-positive", "(abs " + A + ")", A, false},
      {"abs-neg", "(abs (- " + A + "))", "(abs " + A + ")"},
      {"ceil-idemp", "(ceil (ceil " + A + "))", "(ceil " + A + ")"},
      {"floor-idemp", "(floor (floor " + A + "))", "(floor " + A + ")"},
      // Minimum and maximum
      {"min-unit", "(min inf " + A + ")", A},
      {"min-unit", "(min 1.7976931348623157e308 " + A + ")", A, false},
      {"min-unit", "(min -inf " + A + ")", A, false},
      {"min-comm", "(min " + A + " " + B + ")", "(min " + B + " " + A + ")"},
      {"min-assoc-r", "(min (min " + A + " " + B + ") " + C + ")",
       "(min " + A + " (min " + B + " " + C + "))"},
      {"min-assoc-l", "(min " + A + " (min " + B + " " + C + "))",
       "(min (min " + A + " " + B + ") " + C + ")"},
      {"min-idemp", "(min " + A + " " + A + ")", A},
      {"max-unit", "(max -inf " + A + ")", A},
      {"max-unit", "(max inf " + A + ")", A, false},
      {"max-comm", "(max " + A + " " + B + ")", "(max " + B + " " + A + ")"},
      {"max-assoc-r", "(max (max " + A + " " + B + ") " + C + ")",
       "(max " + A + " (max " + B + " " + C + "))"},
      {"max-assoc-l", "(max " + A + " (max " + B + " " + C + "))",
       "(max (max " + A + " " + B + ") " + C + ")"},
      {"max-idemp", "(max " + A + " " + A + ")", A},
      {"min-max", "(min " + A + " (max " + B + " " + C + "))",
       "(max (min " + A + " " + B + ") (min " + A + " " + C + "))"},
      {"min-max-rev", "(max (min " + A + " " + B + ") (min " + A + " " + C + "))",
       "(min " + A + " (max " + B + " " + C + "))"},
      {"max-min", "(max " + A + " (min " + B + " " + C + "))",
       "(min (max " + A + " " + B + ") (max " + A + " " + C + "))"},
      {"max-min-rev", "(min (max " + A + " " + B + ") (max " + A + " " + C + "))",
       "(max " + A + " (min " + B + " " + C + "))"},
      {"max-min-absorb", "(max " + A + " (min " + A + " " + B + "))", A},
      {"min-max-absorb", "(min " + A + " (max " + A + " " + B + "))", A},
      // Logic
      {"and-unit", "(&& " + P + " true)", P},
      {"and-false", "(&& " + P + " false)", "false"},
      {"and-unit-rev", P, "(&& " + P + " true)"},
      {"and-unit-rev", A, "(&& " + A + " true)", false},
      {"and-comm", "(&& " + P + " " + Q + ")", "(&& " + Q + " " + P + ")"},
      {"and-assoc-r", "(&& (&& " + P + " " + Q + ") " + R + ")",
       "(&& " + P + " (&& " + Q + " " + R + "))"},
      {"and-assoc-l", "(&& " + P + " (&& " + Q + " " + R + "))",
       "(&& (&& " + P + " " + Q + ") " + R + ")"},
      {"and-idemp", "(&& " + P + " " + P + ")", P},
      {"or-unit", "(|| " + P + " false)", P},
      {"or-true", "(|| " + P + " true)", "true"},
      {"or-unit-rev", P, "(|| " + P + " false)"},
      {"or-comm", "(|| " + P + " " + Q + ")", "(|| " + Q + " " + P + ")"},
      {"or-assoc-r", "(|| (|| " + P + " " + Q + ") " + R + ")",
       "(|| " + P + " (|| " + Q + " " + R + "))"},
      {"or-assoc-l", "(|| " + P + " (|| " + Q + " " + R + "))",
       "(|| (|| " + P + " " + Q + ") " + R + ")"},
      {"or-idemp", "(|| " + P + " " + P + ")", P},
      {"and-or", "(&& " + P + " (|| " + Q + " " + R + "))",
       "(|| (&& " + P + " " + Q + ") (&& " + P + " " + R + "))"},
      {"or-and", "(|| " + P + " (&& " + Q + " " + R + "))",
       "(&& (|| " + P + " " + Q + ") (|| " + P + " " + R + "))"},
      {"and-or-absorb", "(&& " + P + " (|| " + P + " " + Q + "))", P},
      {"or-and-absorb", "(|| " + P + " (&& " + P + " " + Q + "))", P},
      {"xor-unit", "(^ " + P + " false)", P},
      {"xor-order-2", "(^ " + P + " " + P + ")", "false"},
      {"xor-comm", "(^ " + P + " " + Q + ")", "(^ " + Q + " " + P + ")"},
      {"xor-assoc", "(^ (^ " + P + " " + Q + ") " + R + ")",
       "(^ " + P + " (^ " + Q + " " + R + "))"},
      {"xor-assoc", "(^ " + P + " (^ " + Q + " " + R + "))",
       "(^ (^ " + P + " " + Q + ") " + R + ")", false},
      {"lem", "(|| " + P + " (! " + P + "))", "true"},
      {"contradiction", "(&& " + P + " (! " + P + "))", "false"},
      {"not-involutive", "(! (! " + P + "))", P},
      {"de-morgan-and", "(! (&& " + P + " " + Q + "))", "(|| (! " + P + ") (! " + Q + "))"},
      {"de-morgan-or", "(! (|| " + P + " " + Q + "))", "(&& (! " + P + ") (! " + Q + "))"},
  };
  // Gathers the name from each row, whether the row expects the rule to fire or not, for the
  // completeness check after the loop.
  std::vector<std::string_view> covered;
  for (const Row& r : rows) {
    // Compared with r.fires rather than just expected to be true, so a rule that fires where it
    // must not is reported too. The message shows the rule and both terms, since the table has
    // many rows per rule family.
    EXPECT_EQ(makes_equal({r.rule}, r.start, r.equal), r.fires)
        << r.rule << ": " << r.start << " -> " << r.equal;
    covered.push_back(r.rule);
  }
  // A rule without a row fails here by name. Having a row does not mean having one that fires:
  // recip-cancel, recip-involutive, recip-mul, pow-zero-l, pow-zero-r, pow-mul and abs-positive
  // appear above only with false, and the next test covers their constant terms.
  for (const TermRewrite& r : rules()) {
    EXPECT_NE(std::find(covered.begin(), covered.end(), r.name()), covered.end()) << r.name();
  }
}

// Rules whose conditions need folded constants throughout match only inside
// constant classes, which keep no node for them: folding decides those terms
// instead, and never equates two different constants.
TEST(Rules, ConstantTermsAreFoldedNotRewritten) {
  // A rule, a term made of constants that the rule would seem to fit, and the number that folding
  // alone must give for it.
  struct Case {
    std::string_view rule;
    std::string term;
    std::string folded;
  };
  // The values follow by plain arithmetic: recip 4 is 0.25 and 4 * 0.25 is 1; recip of 2 * 4 is
  // 1/8, or 0.125; and 2 * 3 squared is 36. These results are exact in floating point, so the
  // folded text can be looked up as written.
  const Case cases[] = {
      {"recip-cancel", "(* 4 (recip 4))", "1"},  {"recip-involutive", "(recip (recip 4))", "4"},
      {"recip-mul", "(recip (* 2 4))", "0.125"}, {"pow-zero-l", "(** 0 3)", "0"},
      {"pow-zero-r", "(** 5 0)", "1"},           {"pow-mul", "(** (* 2 3) 2)", "36"},
      {"abs-positive", "(abs 2.5)", "2.5"},
  };
  for (const Case& c : cases) {
    TermEGraph eg;
    const Id root = add_text(eg, c.term);
    TermRunner runner(std::move(eg));
    // Saturation means the run ended because nothing was left to do, not because a limit cut it
    // short. Only then does a count of zero applications say something about the rule.
    ASSERT_EQ(runner.run({rule(c.rule)}), egraph::StopReason::Saturated);
    // The first iteration already applied nothing, so the equality checked next cannot be the
    // rule's doing.
    EXPECT_EQ(runner.iterations().front().applied, 0u) << c.rule;
    // The lookup may come back empty, and an empty result never equals an id, so this checks both
    // that the folded number is present and that it shares the root's class.
    EXPECT_EQ(look(runner.egraph(), c.folded), runner.egraph().find(root)) << c.rule;
  }
  // (recip (* 3 15)) and (* (recip 3) (recip 15)) differ in the last bit and
  // stay apart.
  TermEGraph eg;
  // Both terms go into one graph and the full rule set runs, recip-mul included. If that rule
  // matched constants, it would merge the class of 1/45 with that of (1/3) * (1/15), and one class
  // would then hold two different numbers.
  Id a = add_text(eg, "(recip (* 3 15))"), b = add_text(eg, "(* (recip 3) (recip 15))");
  TermRunner runner(std::move(eg));
  runner.run(rules());
  EXPECT_NE(runner.egraph().find(a), runner.egraph().find(b));
}

// Here the rules run in small groups, to show that one rule's output becomes another's input. Most
// positive cases are paired with a run that lacks one of the rules, which shows that the missing
// rule is really needed.
TEST(Rules, TogetherTheyReachFurther) {
  // min-unit fires on the node that min-comm adds.
  EXPECT_TRUE(makes_equal({"min-comm", "min-unit"}, "(min " + A + " inf)", A));
  // min-unit looks for infinity as the first operand only, so by itself it leaves this order
  // alone.
  EXPECT_FALSE(makes_equal({"min-unit"}, "(min " + A + " inf)", A));
  // A constant moved to the right: (+ S -1) = 0 is S = 1.
  EXPECT_TRUE(makes_equal({"constr-trans"}, "(constraint [=] (+ " + A + " -1) 0)",
                          "(constraint [=] " + A + " 1)"));
  // The same equation with both the sides and the terms of the sum swapped: 0 = -1 + A. Reaching A
  // = 1 takes three steps: constr-eq-symm gives -1 + A = 0, add-comm gives A + -1 = 0, and
  // constr-trans moves the constant over to give A = 1.
  const std::string reversed = "(constraint [=] 0 (+ -1 " + A + "))";
  // Without add-comm the constant stays on the left of the sum, where constr-trans does not pick
  // it up, and the form A = 1 is not reached.
  EXPECT_FALSE(
      makes_equal({"constr-eq-symm", "constr-trans"}, reversed, "(constraint [=] " + A + " 1)"));
  EXPECT_TRUE(makes_equal({"constr-eq-symm", "add-comm", "constr-trans"}, reversed,
                          "(constraint [=] " + A + " 1)"));
}

// ---- float tests --------------------------------------------------------------

TEST(FloatTests, PredicatesOnFoldedNumbers) {
  using P = FloatTest::Predicate;
  // The order matters: each letter in the expected strings below belongs to the value at the same
  // position. The strings are split to match, with seven numbers first, then true and the
  // placeholder, then the three values around machine epsilon. The two in the middle fail every
  // predicate, since neither is a folded number.
  const std::string values[] = {
      "nan", "-0.0", "inf", "-inf", "2", "-2", "1.7976931348623157e308", "true", A,
      // machine epsilon, a number just above it, and minus twice it
      "2.220446049250313e-16", "2.2204460492503136e-16", "-4.440892098500626e-16"};
  // This local type hides the Row of the rule table for the rest of the test.
  struct Row {
    FloatTest test;
    std::string expected;  // one letter per value: y holds, n fails
  };
  // The edge cases are easy to miss. NonNegative accepts -0.0 and infinity, while NonZero,
  // Positive and Factor refuse both, as well as NaN. Equal is exact, so 0.0 matches -0.0 but not
  // epsilon. Factor asks for a finite number whose absolute value is strictly above machine
  // epsilon: epsilon itself fails, the next value up passes, and so does minus twice epsilon,
  // because the sign does not count.
  const Row rows[] = {
      {FloatTest("?a", P::NonNegative),
       "nyynyny"
       "nn"
       "yyn"},
      {FloatTest("?a", P::NonZero),
       "nnnnyyy"
       "nn"
       "yyy"},
      {FloatTest("?a", P::Positive),
       "nnnnyny"
       "nn"
       "yyn"},
      {FloatTest("?a", P::Equal, std::numeric_limits<double>::infinity()),
       "nnynnnn"
       "nn"
       "nnn"},
      {FloatTest("?a", P::Equal, -std::numeric_limits<double>::infinity()),
       "nnnynnn"
       "nn"
       "nnn"},
      {FloatTest("?a", P::Equal, 0.0),
       "nynnnnn"
       "nn"
       "nnn"},
      {FloatTest("?a", P::Factor),
       "nnnnyyy"
       "nn"
       "nyy"},
  };
  TermEGraph eg;
  std::vector<Id> ids;
  // The ids are collected in the order of the values, which is what ties a letter in the result to
  // its value.
  for (const std::string& v : values) ids.push_back(add_text(eg, v));
  // The predicates are checked directly on the graph, with no runner involved, so the rebuild is
  // called by hand once all the terms are in.
  eg.rebuild();
  // Parsed only for its variable table: a substitution needs to know that slot 0 stands for ?a,
  // the name the float tests look up.
  const TermPattern a = TermPattern::parse("?a");
  for (const Row& r : rows) {
    // The answers are built into one string and compared whole, so a failure shows at which
    // positions, and hence for which values, the predicate went wrong.
    std::string got;
    for (Id id : ids) {
      egraph::Subst s(a.vars());
      s.set_slot(0, id);
      got += r.test.check(eg, s) ? 'y' : 'n';
    }
    EXPECT_EQ(got, r.expected);
  }
}

TEST(FloatTests, ConjunctionStopsAtTheFirstFailure) {
  using P = FloatTest::Predicate;
  TermEGraph eg;
  Id two = add_text(eg, "2"), zero = add_text(eg, "0");
  eg.rebuild();
  // Gives the substitution two variables, with ?a in slot 0 and ?b in slot 1. It has no ?z, which
  // the second conjunction relies on.
  const TermPattern ab = TermPattern::parse("(+ ?a ?b)");
  const FloatTest both = FloatTest("?a", P::NonZero) & FloatTest("?b", P::NonZero);
  // The right half names a variable that the pattern does not have, so evaluating it throws. That
  // makes it visible from outside whether the right half was reached at all.
  const FloatTest unbound = FloatTest("?a", P::NonZero) & FloatTest("?z", P::NonZero);
  // Binds the two ids to ?a and ?b in a fresh substitution. Only the class ids change between
  // calls, so any difference in the results comes from the values or from the test itself.
  auto check = [&](const FloatTest& t, Id a, Id b) {
    egraph::Subst s(ab.vars());
    s.set_slot(0, a);
    s.set_slot(1, b);
    return t.check(eg, s);
  };
  // The three cases cover both operands: the conjunction holds when both are nonzero and fails
  // when either one is zero, whichever side it is on.
  EXPECT_TRUE(check(both, two, two));
  EXPECT_FALSE(check(both, two, zero));
  EXPECT_FALSE(check(both, zero, two));
  // The right test reads ?z, which the substitution does not bind: it is
  // reached only when the left one holds.
  EXPECT_FALSE(check(unbound, zero, two));
  // With 2 on the left the first half holds, so the second is evaluated and the unbound ?z raises
  // an error instead of counting as a failed test. Together with the check before it, this fixes
  // the order: left first, and right only if left holds.
  EXPECT_THROW(check(unbound, two, two), egraph::EngineError);
}

}  // namespace
}  // namespace quennic::hints
