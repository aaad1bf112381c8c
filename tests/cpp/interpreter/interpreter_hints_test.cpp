// Hint processing with hand-made detections, the constraint namespace, and
// the evaluation errors that Python cannot reach.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../fuzz/one_hot_check.hpp"
#include "error/error.hpp"
#include "interpreter/interpreter.hpp"
#include "model_builders.hpp"

namespace quennic {
namespace {

using namespace build;

std::string error_of(auto&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.message();
  }
  return "no error";
}

// x[a[i]] summed over i in [0, N), as a one-hot family.
struct OneHotFixture {
  PyElement i = element("i", lit(0), scalar("N"));
  DecisionVar x = binary_var("x", {lit(3)});
  PyPlaceholder a = placeholder("a", 1);
  PyConstraint constraint{
      "c", PyConstraintSense::Equal, sum_over(i, at(x, {at(a, {Expression(i)})})), lit(1), {}};
  OneHotParams params() {
    return {"c", {SubscriptedVars{x, {at(a, {Expression(i)})}, {i}, std::nullopt}}, {}};
  }
};

TEST(InterpreterHints, DuplicatedVariablesAreFixedToZero) {
  OneHotFixture f;
  Interpreter in({{"N", 3.0}, {"a", InstanceDataValue(DenseArray{{3}, {0, 1, 1}})}});
  std::map<std::string, std::vector<ProducedInstance>> produced;
  in.eval_constraints("p", f.constraint, &produced["c"]);
  auto info = in.eval_constraint_hints("p", {f.params()}, produced);
  ASSERT_EQ(info.one_hots.size(), 1u);
  EXPECT_EQ(info.one_hots[0].constraint_id, 0u);
  EXPECT_EQ(info.one_hots[0].decision_variables, (std::vector<std::uint64_t>{0}));
  ASSERT_EQ(info.derived.size(), 1u);
  const OmmxConstraint& d = info.derived[0];
  EXPECT_EQ(d.id, 1u);
  EXPECT_EQ(d.name, "quennic.interpreter.one_hot.derived_zero");
  EXPECT_EQ(d.subscripts, (std::vector<std::int64_t>{0, 1}));
  ASSERT_EQ(d.function.linear.size(), 1u);
  EXPECT_EQ(d.function.linear[0].id, 1u);
  EXPECT_EQ(d.parameters[1].second, "0");
  EXPECT_EQ(d.parameters[2].second, "{}");
  auto registered =
      in.constraint_namespace("p")->name_to_ids("quennic.interpreter.one_hot.derived_zero.0");
  ASSERT_EQ(registered.size(), 1u);
  // The same again gives the same ids.
  auto again = in.eval_constraint_hints("p", {f.params()}, produced);
  EXPECT_EQ(again.derived.at(0).id, 1u);
}

TEST(InterpreterHints, InfeasibleInstances) {
  OneHotFixture f;
  Interpreter in({{"N", 2.0}, {"a", InstanceDataValue(DenseArray{{2}, {1, 1}})}});
  std::map<std::string, std::vector<ProducedInstance>> produced;
  in.eval_constraints("p", f.constraint, &produced["c"]);
  EXPECT_EQ(error_of([&] { in.eval_constraint_hints("p", {f.params()}, produced); }),
            "Infeasible constraint 'c': Determined to be empty one-hot contraint; all "
            "variable(s) occur more than once: {1}");

  // With a forall over j, and an empty index set.
  PyElement j = element("j", lit(0), lit(1));
  OneHotParams p = f.params();
  p.forall = {Forall{j, std::nullopt}};
  PyConstraint with_forall = f.constraint;
  with_forall.forall = p.forall;
  with_forall.name = "c";
  Interpreter in2({{"N", 2.0}, {"a", InstanceDataValue(DenseArray{{2}, {1, 1}})}});
  std::map<std::string, std::vector<ProducedInstance>> produced2;
  in2.eval_constraints("p", with_forall, &produced2["c"]);
  EXPECT_EQ(error_of([&] { in2.eval_constraint_hints("p", {p}, produced2); }),
            "Infeasible constraint 'c': Determined to be empty one-hot contraint; all "
            "variable(s) occur more than once: {1} (forall: \"j = 0\")");

  Interpreter in3({{"N", 0.0}, {"a", InstanceDataValue(DenseArray{{1}, {0}})}});
  std::map<std::string, std::vector<ProducedInstance>> produced3;
  in3.eval_constraints("p", f.constraint, &produced3["c"]);
  EXPECT_EQ(error_of([&] { in3.eval_constraint_hints("p", {f.params()}, produced3); }),
            "Infeasible constraint 'c': Empty one-hot constraint detected");
}

// A variable named three times gets the factor added three times, which
// rounds for most decimal factors (3 * 0.1 is 0.30000000000000004). Being
// beyond the factor is what holds it at 0, so the hint and the derived
// constraint stand; both, and the refusal where every variable repeats, are
// brute-forced against the instance in exact arithmetic.
TEST(InterpreterHints, RoundedRepeatedVariablesAreFixedToZero) {
  struct Row {
    std::vector<double> a;
    std::vector<std::uint64_t> hinted, fixed;  // no hint: infeasible
  };
  const Row rows[] = {
      {{0, 0, 0, 1, 2}, {1, 2}, {0}},
      {{2, 0, 2, 1, 2, 0}, {1}, {0, 2}},
      {{0, 0, 0, 0, 0, 0, 0, 1}, {1}, {0}},
      {{1, 1, 1}, {}, {1}},
  };
  for (double factor : {0.1, 0.3, 0.7, 1.0 / 3, 0.1 + 0.2, 2.3, -0.1, -0.7, -1.0 / 3}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::to_string(factor) + " with " + std::to_string(r.a.size()) + " values");
      OneHotFixture f;
      f.constraint.left = mul(flt(factor), f.constraint.left);
      f.constraint.right = flt(factor);
      const auto n = static_cast<std::uint64_t>(r.a.size());
      Interpreter in(
          {{"N", static_cast<double>(n)}, {"a", InstanceDataValue(DenseArray{{n}, r.a})}});
      std::map<std::string, std::vector<ProducedInstance>> produced;
      in.eval_constraints("p", f.constraint, &produced["c"]);
      const Function& fn = produced["c"].at(0).function;
      const std::vector<std::uint64_t> ids = one_hot_check::variables_of(fn);
      ConstraintHintInfo info;
      const std::string error =
          error_of([&] { info = in.eval_constraint_hints("p", {f.params()}, produced); });
      std::vector<std::uint64_t> fixed;
      for (const OmmxConstraint& d : info.derived) fixed.push_back(d.function.linear.at(0).id);
      if (r.hinted.empty()) {
        EXPECT_EQ(error,
                  "Infeasible constraint 'c': Determined to be empty one-hot contraint; "
                  "all variable(s) occur more than once: {1}");
        one_hot_check::for_each_assignment(ids, [&](const std::vector<std::uint64_t>& on) {
          EXPECT_FALSE(one_hot_check::zero_at(fn, on));
        });
        continue;
      }
      ASSERT_EQ(error, "no error");
      ASSERT_EQ(info.one_hots.size(), 1u);
      EXPECT_EQ(info.one_hots[0].decision_variables, r.hinted);
      EXPECT_EQ(fixed, r.fixed);
      one_hot_check::for_each_assignment(ids, [&](const std::vector<std::uint64_t>& on) {
        const bool one_hot = on.size() == 1 && std::count(r.hinted.begin(), r.hinted.end(), on[0]);
        EXPECT_EQ(one_hot_check::zero_at(fn, on), one_hot);
      });
    }
  }
}

// A detection stands only where the instance's function is a common factor
// times (the variables named once, minus one), plus the variables named more
// than once with coefficients exactly beyond the factor; anything else is
// dropped without a hint, a derived constraint or an error, and registers
// nothing.
TEST(InterpreterHints, DetectionsCheckedAgainstTheInstance) {
  PyElement i = element("i", lit(0), scalar("N"));
  DecisionVar x = binary_var("x", {lit(3)});
  PyPlaceholder a = placeholder("a", 1), c = placeholder("c");
  const Expression xi = at(x, {Expression(i)}), sum_x = sum_over(i, xi);
  auto family = [&](std::vector<Expression> subs, const PyElement& index,
                    std::optional<ConditionalExpr> cond = std::nullopt) {
    return OneHotParams{"c", {SubscriptedVars{x, std::move(subs), {index}, std::move(cond)}}, {}};
  };
  const OneHotParams plain = family({Expression(i)}, i);
  // x[0], x[0], x[1], x[2].
  const PyElement i4 = element("i", lit(0), lit(4));
  const OneHotParams twice_x0 = family({at(a, {Expression(i4)})}, i4);
  // i runs over [0, 2^32), every value failing the condition: filtering them
  // all would take minutes.
  const PyElement huge = element("i", lit(0), lit(std::int64_t{1} << 32));
  struct Row {
    std::string form;
    PyConstraintSense sense;
    Expression left, right;
    OneHotParams params;
    std::vector<std::uint64_t> hinted;  // empty: no hint
  };
  const Row rows[] = {
      {"sum(i, x[i]) == 1", PyConstraintSense::Equal, sum_x, lit(1), plain, {0, 1, 2}},
      {"-2 * sum(i, x[i]) == -2",
       PyConstraintSense::Equal,
       mul(lit(-2), sum_x),
       lit(-2),
       plain,
       {0, 1, 2}},
      {"0.1 * sum(i, x[i]) == 0.1",
       PyConstraintSense::Equal,
       mul(flt(0.1), sum_x),
       flt(0.1),
       plain,
       {0, 1, 2}},
      {"sum(i, x[i]) <= 1", PyConstraintSense::LessThanEq, sum_x, lit(1), plain, {}},
      {"sum(i, x[i]) == 2", PyConstraintSense::Equal, sum_x, lit(2), plain, {}},
      {"sum + c == 1 + c, c = 1e16",
       PyConstraintSense::Equal,
       add(sum_x, Expression(c)),
       add(lit(1), Expression(c)),
       plain,
       {}},
      {"sum(i, x[i]) + 1e16 * x[0] == 1 + 1e16 * x[0] holds x1 + x2 - 1",
       PyConstraintSense::Equal,
       add(sum_x, mul(flt(1e16), at(x, {lit(0)}))),
       add(lit(1), mul(flt(1e16), at(x, {lit(0)}))),
       plain,
       {}},
      {"x[0] named twice, held once",
       PyConstraintSense::Equal,
       sum_x,
       lit(1),
       family({at(a, {Expression(i)})}, i),
       {}},
      {"x[0] named twice, held half as often",
       PyConstraintSense::Equal,
       sub(sum_x, mul(flt(0.5), at(x, {lit(0)}))),
       lit(1),
       twice_x0,
       {}},
      {"x[0] named twice, held against the factor",
       PyConstraintSense::Equal,
       sub(sum_x, mul(lit(2), at(x, {lit(0)}))),
       lit(1),
       twice_x0,
       {}},
      {"x[0] named once, held beyond the factor",
       PyConstraintSense::Equal,
       add(mul(flt(0.1), sum_x), mul(flt(0.1), at(x, {lit(0)}))),
       flt(0.1),
       plain,
       {}},
      {"an empty family where the instance holds variables",
       PyConstraintSense::Equal,
       sum_x,
       lit(1),
       family({Expression(i)}, i, compare(ComparisonOpKind::Equal, Expression(i), lit(7))),
       {}},
      {"a subscript out of the variable's shape",
       PyConstraintSense::Equal,
       sum_x,
       lit(1),
       family({add(Expression(i), lit(1))}, i),
       {}},
      {"a family over far more values than the instance",
       PyConstraintSense::Equal,
       sum_x,
       lit(1),
       family({Expression(huge)}, huge,
              compare(ComparisonOpKind::LessThan, Expression(huge), lit(0))),
       {}},
  };
  for (const Row& r : rows) {
    Interpreter in(
        {{"N", 3.0}, {"c", 1e16}, {"a", InstanceDataValue(DenseArray{{4}, {0, 0, 1, 2}})}});
    std::map<std::string, std::vector<ProducedInstance>> produced;
    in.eval_constraints("p", PyConstraint{"c", r.sense, r.left, r.right, {}}, &produced["c"]);
    const std::uint64_t variables = in.dvar_namespace().last_id();
    ConstraintHintInfo info;
    ASSERT_EQ(error_of([&] { info = in.eval_constraint_hints("p", {r.params}, produced); }),
              "no error")
        << r.form;
    EXPECT_TRUE(info.derived.empty()) << r.form;
    EXPECT_EQ(in.dvar_namespace().last_id(), variables) << r.form;
    if (r.hinted.empty()) {
      EXPECT_TRUE(info.one_hots.empty()) << r.form;
    } else {
      ASSERT_EQ(info.one_hots.size(), 1u) << r.form;
      EXPECT_EQ(info.one_hots[0].decision_variables, r.hinted) << r.form;
    }
  }
  // With N = 0 the instance holds -1 == 0 and no variable: a family that
  // names a variable is dropped and registers nothing; one that names none
  // shows the constraint infeasible.
  Interpreter in({{"N", 0.0}});
  std::map<std::string, std::vector<ProducedInstance>> produced;
  in.eval_constraints("p", PyConstraint{"c", PyConstraintSense::Equal, sum_x, lit(1), {}},
                      &produced["c"]);
  const PyElement k = element("k", lit(0), lit(1));
  EXPECT_EQ(
      error_of([&] { in.eval_constraint_hints("p", {family({Expression(k)}, k)}, produced); }),
      "no error");
  EXPECT_EQ(in.dvar_namespace().last_id(), 0u);
  EXPECT_EQ(error_of([&] { in.eval_constraint_hints("p", {plain}, produced); }),
            "Infeasible constraint 'c': Empty one-hot constraint detected");
}

// A family over a range too large to iterate is not what the instance
// holds, which iterated its own sets: no hint, and no error.
TEST(InterpreterHints, AFamilyOverARangeTooLargeIsNoForm) {
  PyElement i = element("i", lit(0), scalar("N"));
  DecisionVar x = binary_var("x", {lit(3)});
  const PyElement huge = element("i", lit(0), lit(std::int64_t{1} << 33));
  const OneHotParams params{
      "c", {SubscriptedVars{x, {Expression(huge)}, {huge}, std::nullopt}}, {}};
  Interpreter in({{"N", 3.0}});
  std::map<std::string, std::vector<ProducedInstance>> produced;
  in.eval_constraints(
      "p",
      PyConstraint{"c", PyConstraintSense::Equal, sum_over(i, at(x, {Expression(i)})), lit(1), {}},
      &produced["c"]);
  EXPECT_TRUE(in.eval_constraint_hints("p", {params}, produced).one_hots.empty());
}

TEST(InterpreterHints, OnlyInstancesOfThisEvaluationCount) {
  // A first evaluation registers i = 0, 1, 2; the second (N = 1) only i = 0.
  OneHotFixture f;
  PyElement j = element("j", lit(0), scalar("N"));
  DecisionVar y = binary_var("y", {lit(3), lit(3)});
  PyConstraint c{"c",
                 PyConstraintSense::Equal,
                 sum_over(f.i, at(y, {Expression(j), Expression(f.i)})),
                 lit(1),
                 {Forall{j, std::nullopt}}};
  OneHotParams params{
      "c", {SubscriptedVars{y, {Expression(j), Expression(f.i)}, {f.i}, std::nullopt}}, c.forall};
  Interpreter in({{"N", 3.0}});
  in.eval_constraints("p", c, nullptr);
  in.insert_instance_data("N", 1.0);
  std::map<std::string, std::vector<ProducedInstance>> produced;
  in.eval_constraints("p", c, &produced["c"]);
  auto info = in.eval_constraint_hints("p", {params}, produced);
  ASSERT_EQ(info.one_hots.size(), 1u);
  EXPECT_EQ(info.one_hots[0].decision_variables, (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(in.binding_count(), 0u);
}

// The one-hot harness's seeds and every input it once failed on: what the
// interpreter makes of each holds in exact arithmetic.
TEST(FuzzFiles, OneHotInputsHold) {
  // The check's exact sums, where doubles round.
  using one_hot_check::sums_to_zero;
  EXPECT_TRUE(sums_to_zero({1e16, 1, -1e16, -1}));
  EXPECT_TRUE(sums_to_zero({1e308, 1e308, -1e308, -1e308}));
  EXPECT_TRUE(sums_to_zero({5e-324, 0.5, -5e-324, -0.5}));
  EXPECT_FALSE(sums_to_zero({0.1, 0.2, -0.30000000000000004}));
  EXPECT_FALSE(sums_to_zero({1e16, 1, -1e16}));
  EXPECT_FALSE(sums_to_zero({5e-324}));
  const std::filesystem::path root(QUENNIC_SOURCE_DIR);
  std::size_t files = 0;
  for (const char* folder : {"tests/fuzz/seeds", "tests/fuzz/regressions/one_hot"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      if (entry.path().parent_path().filename() == "seeds" &&
          entry.path().extension() != ".onehot") {
        continue;
      }
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path(), std::ios::binary);
      std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      EXPECT_NO_THROW(one_hot_check::check_one_hot(bytes));
      ++files;
    }
  }
  EXPECT_GT(files, 20u);
}

TEST(ConstraintNamespace, RegistrationRules) {
  ConstraintNamespace ns;
  auto defs = [](std::vector<double> subs, Expression right) {
    ConstraintDefinitions d;
    d.width = 1;
    d.count = subs.size();
    for (double s : subs) d.values.emplace_back(s);
    d.provenances.push_back({ConstraintSchema{PyConstraintSense::Equal, scalar("x"), right}});
    return d;
  };
  EXPECT_EQ(ns.register_defs("c", defs({0, 1, 2}, lit(1))).ids,
            (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(ns.register_defs("d", defs({0, 1}, lit(1))).ids, (std::vector<std::uint64_t>{3, 4}));
  EXPECT_EQ(ns.register_defs("c", defs({1, 3}, lit(1))).ids, (std::vector<std::uint64_t>{1, 5}));
  auto repeated = ns.register_defs("c", defs({2, 2}, lit(1)));
  EXPECT_EQ(repeated.ids, (std::vector<std::uint64_t>{2, 2}));
  EXPECT_EQ(repeated.first, (std::vector<bool>{true, false}));
  std::string conflict = error_of([&] { ns.register_defs("c", defs({4, 1}, lit(2))); });
  EXPECT_EQ(conflict.substr(0, 90),
            "Constraint 'c' already has subscript ConstraintSubscript([Scalar(1.0)]) with "
            "conflicting d");
  EXPECT_EQ(ns.last_id(), 6u);
  ConstraintDefinitions wide;
  wide.width = 2;
  wide.count = 1;
  wide.values = {0.0, 0.0};
  wide.provenances = defs({}, lit(1)).provenances;
  EXPECT_EQ(error_of([&] { ns.register_defs("c", wide); }),
            "Constraint 'c' has given different sizes of subscripts; expected 1, but got 2 "
            "(ConstraintSubscript([Scalar(0.0), Scalar(0.0)]))");
  EXPECT_EQ(error_of([&] { ns.name_to_ids("zz"); }), "Unknown constraint name 'zz'");
  EXPECT_EQ(ns.name_to_ids("c").size(), 4u);  // the refused batch left nothing
}

TEST(InterpreterErrors, ModelShapesPythonRefuses) {
  Interpreter in({{"N", 2.0}});
  DecisionVar x = binary_var("x");
  EXPECT_EQ(error_of([&] {
              in.eval_expr_entry(min_of({Expression(x), lit(1)}));
            }),
            "min and max operations are not supported for decision variables");
  PyElement i = element("i", lit(0), scalar("N"));
  PyElement j = element("j", Set(Box<PyElement>(element("row", placeholder("R", 2)))));
  PyConstraint c{
      "c", PyConstraintSense::LessThanEq, Expression(x), lit(1), {Forall{j, std::nullopt}}};
  EXPECT_EQ(error_of([&] { in.eval_constraints_entry(c); }),
            "Unbound element 'j' is used in forall");
  EXPECT_EQ(in.binding_count(), 0u);
}

}  // namespace
}  // namespace quennic
