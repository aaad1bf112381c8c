// The one-hot detector: the forms it recognises give exactly the expected
// family, near misses give nothing, every form saturates far below the
// limits, and the answer does not depend on the run or on interning order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hints/lower.hpp"
#include "hints/one_hot.hpp"
#include "hints_helpers.hpp"
#include "model_builders.hpp"

namespace quennic::hints {
namespace {

using namespace build;
using namespace testing;

// The model of the tests, with names that start with `prefix`.
struct Model {
  explicit Model(const std::string& prefix = "")
      : n(scalar(prefix + "N")),
        a(placeholder(prefix + "a", 1)),
        i(element(prefix + "i", lit(0), n)),
        j(element(prefix + "j", lit(0), n)),
        x(binary_var(prefix + "x", {n})),
        y(binary_var(prefix + "y", {n, n})),
        s(binary_var(prefix + "s")),
        z(bounded_var(DecisionVarKind::Integer, prefix + "z", {n}, lit(0), lit(1))),
        w(bounded_var(DecisionVarKind::Continuous, prefix + "w", {n}, lit(0), lit(1))) {}
  Expression xi() const { return at(x, {Expression(i)}); }
  Expression sum_x() const { return sum_over(i, xi()); }
  ConditionalExpr i_not_j() const {
    return compare(ComparisonOpKind::NotEqual, Expression(i), Expression(j));
  }

  Expression n;
  PyPlaceholder a;
  PyElement i, j;
  DecisionVar x, y, s, z, w;
};

PyConstraint constraint(Expression left, Expression right,
                        PyConstraintSense sense = PyConstraintSense::Equal,
                        ForallList forall = {}) {
  return PyConstraint{"c", sense, std::move(left), std::move(right), std::move(forall)};
}

struct Expected {
  DecisionVar variable;
  std::vector<Expression> subscripts;
  std::vector<PyElement> indices;
  std::optional<ConditionalExpr> condition;
};

void expect_family(const PyConstraint& c, const Expected& e, const std::string& form) {
  auto params = detect_one_hot(c);
  ASSERT_TRUE(params) << form;
  EXPECT_EQ(params->name, c.name) << form;
  EXPECT_TRUE(params->forall == c.forall) << form;
  ASSERT_EQ(params->vars.size(), 1u) << form;
  const auto& v = std::get<SubscriptedVars>(params->vars[0]);
  EXPECT_EQ(v.variable, e.variable) << form << "\n" << debug_text(v.variable);
  EXPECT_EQ(v.subscripts, e.subscripts) << form;
  EXPECT_EQ(v.indices, e.indices) << form;
  EXPECT_EQ(v.condition.has_value(), e.condition.has_value()) << form;
  if (v.condition && e.condition) {
    EXPECT_EQ(*v.condition, *e.condition) << form;
  }
}

TEST(OneHot, FormsGiveTheirFamily) {
  Model m;
  const Expected x_i{m.x, {Expression(m.i)}, {m.i}, std::nullopt};
  const ForallList over_j{Forall{m.j, std::nullopt}};
  struct Row {
    std::string form;
    PyConstraint constraint;
    Expected expected;
  };
  const Row rows[] = {
      {"sum(i, x[i]) == 1", constraint(m.sum_x(), lit(1)), x_i},
      {"1 == sum(i, x[i])", constraint(lit(1), m.sum_x()), x_i},
      {"sum(i, x[i]) - 1 == 0", constraint(sub(m.sum_x(), lit(1)), lit(0)), x_i},
      {"sum(i, x[i]) + 1 == 2", constraint(add(m.sum_x(), lit(1)), lit(2)), x_i},
      {"0 == 1 - sum(i, x[i])", constraint(lit(0), sub(lit(1), m.sum_x())), x_i},
      {"sum((i, i != j), x[i]) == 1 forall j",
       constraint(sum_over(m.i, m.xi(), m.i_not_j()), lit(1), PyConstraintSense::Equal, over_j),
       {m.x, {Expression(m.i)}, {m.i}, m.i_not_j()}},
      {"sum(i, y[i, j]) == 1 forall j",
       constraint(sum_over(m.i, at(m.y, {Expression(m.i), Expression(m.j)})), lit(1),
                  PyConstraintSense::Equal, over_j),
       {m.y, {Expression(m.i), Expression(m.j)}, {m.i}, std::nullopt}},
      {"sum(i, x[a[i]]) == 1",
       constraint(sum_over(m.i, at(m.x, {at(m.a, {Expression(m.i)})})), lit(1)),
       {m.x, {at(m.a, {Expression(m.i)})}, {m.i}, std::nullopt}},
      // A common factor of both sides, written in the ways the model keeps it.
      {"2 * sum(i, x[i]) == 2", constraint(mul(lit(2), m.sum_x()), lit(2)), x_i},
      {"3 * sum(i, x[i]) == 3", constraint(mul(lit(3), m.sum_x()), lit(3)), x_i},
      {"0.5 * sum(i, x[i]) == 0.5", constraint(mul(flt(0.5), m.sum_x()), flt(0.5)), x_i},
      {"sum(i, 2 * x[i]) == 2", constraint(sum_over(m.i, mul(lit(2), m.xi())), lit(2)), x_i},
      {"sum(i, x[i]) / 2 == 0.5", constraint(try_div(m.sum_x(), lit(2)), flt(0.5)), x_i},
      {"-sum(i, x[i]) == -1", constraint(mul(lit(-1), m.sum_x()), lit(-1)), x_i},
      {"2 * sum(i, x[i]) - 2 == 0", constraint(sub(mul(lit(2), m.sum_x()), lit(2)), lit(0)), x_i},
      {"2 * (sum(i, x[i]) + 1) == 4", constraint(mul(lit(2), add(m.sum_x(), lit(1))), lit(4)), x_i},
      {"3e-16 * sum(i, x[i]) == 3e-16", constraint(mul(flt(3e-16), m.sum_x()), flt(3e-16)), x_i},
      {"0.1 * sum((i, i != j), x[i]) == 0.1 forall j",
       constraint(mul(flt(0.1), sum_over(m.i, m.xi(), m.i_not_j())), flt(0.1),
                  PyConstraintSense::Equal, over_j),
       {m.x, {Expression(m.i)}, {m.i}, m.i_not_j()}},
  };
  for (const Row& r : rows) expect_family(r.constraint, r.expected, r.form);
}

TEST(OneHot, NearMissesGiveNothing) {
  Model m;
  struct Row {
    std::string form;
    PyConstraint constraint;
  };
  const Row rows[] = {
      {"sum(i, x[i]) <= 1", constraint(m.sum_x(), lit(1), PyConstraintSense::LessThanEq)},
      {"sum(i, x[i]) >= 1", constraint(m.sum_x(), lit(1), PyConstraintSense::GreaterThanEq)},
      {"sum(i, x[i]) == 2", constraint(m.sum_x(), lit(2))},
      {"sum(i, z[i]) == 1, integer", constraint(sum_over(m.i, at(m.z, {Expression(m.i)})), lit(1))},
      {"sum(i, w[i]) == 1, continuous",
       constraint(sum_over(m.i, at(m.w, {Expression(m.i)})), lit(1))},
      {"sum(i, y[i]) == 1, a free dimension",
       constraint(sum_over(m.i, at(m.y, {Expression(m.i)})), lit(1))},
      {"x[0] + x[1] == 1, no sum", constraint(add(at(m.x, {lit(0)}), at(m.x, {lit(1)})), lit(1))},
      {"sum(i, s) == 1, a scalar variable", constraint(sum_over(m.i, Expression(m.s)), lit(1))},
      {"sum(i, sum(j, y[i, j])) == 1, nested",
       constraint(sum_over(m.i, sum_over(m.j, at(m.y, {Expression(m.i), Expression(m.j)}))),
                  lit(1))},
      {"sum(i, 2 * x[i]) == 1", constraint(sum_over(m.i, mul(lit(2), m.xi())), lit(1))},
      // A factor cancels only against the same constant, and never when it is
      // zero: 0 * sum == 0 holds for every sum.
      {"2 * sum(i, x[i]) == 3", constraint(mul(lit(2), m.sum_x()), lit(3))},
      {"2 * sum(i, z[i]) == 2, integer",
       constraint(mul(lit(2), sum_over(m.i, at(m.z, {Expression(m.i)}))), lit(2))},
      {"0 * sum(i, x[i]) == 0", constraint(product_of({lit(0), m.sum_x()}), lit(0))},
      {"sum(i, x[i]) / 3 == 0.33333333333333337, one bit above a third",
       constraint(try_div(m.sum_x(), lit(3)), flt(std::nextafter(1.0 / 3, 1.0)))},
      {"3 * sum(i, x[i]) == 3.0000000000000004",
       constraint(mul(lit(3), m.sum_x()), flt(std::nextafter(3.0, 4.0)))},
      // A factor or a right side that folding rounded: the compiled instance
      // computes its constants in another order and need not agree.
      {"(-sum(i, x[i]) + 1.5) / 0.30000000000000004 / 0.2 == 8.333333333333332",
       constraint(
           try_div(try_div(add(mul(lit(-1), m.sum_x()), flt(1.5)), flt(0.1 + 0.2)), flt(0.2)),
           flt(8.333333333333332))},
      {"-0.2 * (sum(i, x[i]) + 0.5) + 0.1 == -0.20000000000000004",
       constraint(add(mul(flt(-0.2), add(m.sum_x(), flt(0.5))), flt(0.1)),
                  flt(-0.20000000000000004))},
      // The compiled instance drops coefficients of magnitude at most machine
      // epsilon: scaled by one, the sum leaves no variable there to hint.
      {"1e-300 * sum(i, x[i]) == 1e-300", constraint(mul(flt(1e-300), m.sum_x()), flt(1e-300))},
      {"sum(i, x[i]) * 2^-52 == 2^-52", constraint(mul(m.sum_x(), flt(0x1p-52)), flt(0x1p-52))},
  };
  for (const Row& r : rows) EXPECT_FALSE(detect_one_hot(r.constraint)) << r.form;
}

TEST(OneHot, FormsSaturateFarBelowTheLimits) {
  Model m;
  const PyConstraint forms[] = {
      constraint(m.sum_x(), lit(1)),
      constraint(lit(1), m.sum_x()),
      constraint(sub(m.sum_x(), lit(1)), lit(0)),
      constraint(sum_over(m.i, m.xi(), m.i_not_j()), lit(1), PyConstraintSense::Equal,
                 {Forall{m.j, std::nullopt}}),
      constraint(sum_over(m.i, at(m.y, {Expression(m.i), Expression(m.j)})), lit(1),
                 PyConstraintSense::Equal, {Forall{m.j, std::nullopt}}),
      constraint(m.sum_x(), lit(1), PyConstraintSense::LessThanEq),
      constraint(m.sum_x(), lit(2)),
      constraint(mul(lit(2), m.sum_x()), lit(2)),
      constraint(try_div(m.sum_x(), lit(2)), flt(0.5)),
      constraint(mul(lit(2), m.sum_x()), lit(3)),
  };
  for (const PyConstraint& c : forms) {
    DetectionReport r = run_one_hot_detection(c, detection_limits(), false);
    EXPECT_EQ(r.stop, egraph::StopReason::Saturated);
    EXPECT_LE(r.iterations, 20u);
    EXPECT_LE(r.nodes, 1000u);
    // Saturated means a fixed point: every match of every rule, applied
    // once more, adds no node and unites no classes.
    TermEGraph eg;
    eg.add_expr(constraint_terms(c));
    TermRunner runner(std::move(eg));
    runner.with_limits(detection_limits()).with_scheduler(detection_scheduler());
    ASSERT_EQ(runner.run(rules()), egraph::StopReason::Saturated);
    TermEGraph& g = runner.egraph();
    const std::size_t nodes = g.total_size(), unions = g.union_count();
    std::vector<std::vector<egraph::Match>> all(rules().size());
    for (std::size_t k = 0; k < all.size(); ++k) {
      rules()[k].search(g, std::numeric_limits<std::size_t>::max(), all[k]);
    }
    for (std::size_t k = 0; k < all.size(); ++k) rules()[k].apply(g, all[k]);
    g.rebuild();
    EXPECT_EQ(g.total_size(), nodes);
    EXPECT_EQ(g.union_count(), unions);
  }
  // A long polynomial stops at the node limit (with time to spare, so that
  // a slow machine stops there too) and is still searched; without a sum
  // the screen alone settles it.
  std::vector<Expression> terms;
  for (int k = 0; k < 8; ++k) terms.push_back(at(m.x, {lit(k)}));
  Expression s = sum_of(terms);
  egraph::RunLimits limits = detection_limits();
  limits.time = std::chrono::seconds(600);
  DetectionReport hard = run_one_hot_detection(constraint(mul(s, s), lit(1)), limits, false);
  EXPECT_EQ(hard.stop, egraph::StopReason::NodeLimit);
  EXPECT_FALSE(hard.params);
  EXPECT_TRUE(run_one_hot_detection(constraint(mul(s, s), lit(1))).screened_out);
}

// The screen skips the e-graph only where the full run finds nothing: each
// form is detected with and without it, and the two answers agree.
TEST(OneHot, ScreenNeverChangesTheAnswer) {
  Model m;
  const Expression x0 = at(m.x, {lit(0)}), x1 = at(m.x, {lit(1)});
  // A sum over the index set of an element: i runs over the row C[k].
  const PyPlaceholder rows = placeholder("C", 2);
  const PyElement k = element("k", lit(0), m.n);
  const PyElement i_in_row =
      element("i", Set(subscript_record(subscripted_variable(rows), {Expression(k)})));
  // A row of a sparse matrix, as the MPS model writes it.
  const PyPlaceholder e = placeholder("e", 2), col = placeholder("col", 2), b = placeholder("b", 1);
  const Expression r = Expression(m.j);
  const Expression row =
      sum_over(m.i, mul(at(e, {r, Expression(m.i)}), at(m.x, {at(col, {r, Expression(m.i)})})));
  const ForallList over_j{Forall{m.j, std::nullopt}};
  const ConditionalExpr i_is_j = compare(ComparisonOpKind::Equal, Expression(m.i), Expression(m.j));
  struct Row {
    std::string form;
    PyConstraint constraint;
    bool screened_out;
    bool one_hot;
  };
  const Row rows_[] = {
      {"sum(i, x[i]) == 1", constraint(m.sum_x(), lit(1)), false, true},
      {"1 == sum(i, x[i])", constraint(lit(1), m.sum_x()), false, true},
      {"sum(i, x[i]) - 1 == 0", constraint(sub(m.sum_x(), lit(1)), lit(0)), false, true},
      {"sum(i, x[i]) + 1 == 2", constraint(add(m.sum_x(), lit(1)), lit(2)), false, true},
      {"sum(i in C[k], x[i]) == 1 forall k",
       constraint(sum_over(i_in_row, at(m.x, {Expression(i_in_row)})), lit(1),
                  PyConstraintSense::Equal, {Forall{k, std::nullopt}}),
       false, true},
      {"sum((i, i == j), x[i]) == 1 forall j",
       constraint(sum_over(m.i, m.xi(), i_is_j), lit(1), PyConstraintSense::Equal, over_j), false,
       true},
      {"2 * sum(i, x[i]) == 2", constraint(mul(lit(2), m.sum_x()), lit(2)), false, true},
      {"sum(i, 2 * x[i]) == 2", constraint(sum_over(m.i, mul(lit(2), m.xi())), lit(2)), false,
       true},
      {"sum(i, z[i]) + x[0] == 1",
       constraint(add(sum_over(m.i, at(m.z, {Expression(m.i)})), x0), lit(1)), false, false},
      {"sum(i, e[j, i] * x[col[j, i]]) == b[j] forall j",
       constraint(row, at(b, {r}), PyConstraintSense::Equal, over_j), false, false},
      // An equality in a condition is not the constraint's sense.
      {"sum((i, i == j), x[i]) <= 1 forall j",
       constraint(sum_over(m.i, m.xi(), i_is_j), lit(1), PyConstraintSense::LessThanEq, over_j),
       true, false},
      {"1 >= sum((i, i == j), x[i]) forall j",
       constraint(lit(1), sum_over(m.i, m.xi(), i_is_j), PyConstraintSense::GreaterThanEq, over_j),
       true, false},
      {"sum(i, sum((j, i + j == k), y[i, j])) <= 1 forall k",
       constraint(
           sum_over(m.i, sum_over(m.j, at(m.y, {Expression(m.i), Expression(m.j)}),
                                  compare(ComparisonOpKind::Equal,
                                          add(Expression(m.i), Expression(m.j)), Expression(k)))),
           lit(1), PyConstraintSense::LessThanEq, {Forall{k, std::nullopt}}),
       true, false},
      {"x[0] + x[1] - 1 == 0", constraint(sub(add(x0, x1), lit(1)), lit(0)), true, false},
      {"2 * x[0] + 2 * x[1] == 2", constraint(add(mul(lit(2), x0), mul(lit(2), x1)), lit(2)), true,
       false},
      {"sum(i, x[i]) <= 1", constraint(m.sum_x(), lit(1), PyConstraintSense::LessThanEq), true,
       false},
      {"sum(i, x[i]) >= 1", constraint(m.sum_x(), lit(1), PyConstraintSense::GreaterThanEq), true,
       false},
      {"sum(i, z[i]) == 1, integer", constraint(sum_over(m.i, at(m.z, {Expression(m.i)})), lit(1)),
       true, false},
      {"sum(i, w[i]) == 1, continuous",
       constraint(sum_over(m.i, at(m.w, {Expression(m.i)})), lit(1)), true, false},
      {"sum(i, s) == 1, a scalar variable", constraint(sum_over(m.i, Expression(m.s)), lit(1)),
       true, false},
      {"sum(i, e[j, i] * x[col[j, i]]) <= b[j] forall j",
       constraint(row, at(b, {r}), PyConstraintSense::LessThanEq, over_j), true, false},
  };
  for (const Row& row_ : rows_) {
    const DetectionReport screened = run_one_hot_detection(row_.constraint);
    const DetectionReport full = run_one_hot_detection(row_.constraint, detection_limits(), false);
    EXPECT_EQ(screened.screened_out, row_.screened_out) << row_.form;
    EXPECT_FALSE(full.screened_out) << row_.form;
    EXPECT_NE(full.stop, egraph::StopReason::TimeLimit) << row_.form;
    ASSERT_EQ(full.params.has_value(), row_.one_hot) << row_.form;
    ASSERT_EQ(screened.params.has_value(), row_.one_hot) << row_.form;
    if (!row_.one_hot) continue;
    const auto& a = std::get<SubscriptedVars>(screened.params->vars[0]);
    const auto& f = std::get<SubscriptedVars>(full.params->vars[0]);
    EXPECT_EQ(a.variable, f.variable) << row_.form;
    EXPECT_EQ(a.subscripts, f.subscripts) << row_.form;
    EXPECT_EQ(a.indices, f.indices) << row_.form;
    EXPECT_EQ(a.condition.has_value(), f.condition.has_value()) << row_.form;
  }
}

// The screen holds because no rule writes a sum unless its left side has one,
// no rule writes a kind leaf or a subscript, and a rule writes a constraint
// node only over one of the same sense or of the other inequality.
TEST(OneHot, NoRuleAddsWhatTheScreenLooksFor) {
  auto words = [](const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    for (char ch : text + " ") {
      if (ch == ' ' || ch == '(' || ch == ')') {
        if (!word.empty()) out.push_back(word);
        word.clear();
      } else {
        word += ch;
      }
    }
    return out;
  };
  auto has = [](const std::vector<std::string>& ws, const std::string& w) {
    return std::find(ws.begin(), ws.end(), w) != ws.end();
  };
  for (const TermRewrite& rule : rules()) {
    const auto lhs = words(rule.lhs().text()), rhs = words(rule.rhs().text());
    EXPECT_TRUE(!has(rhs, "sum") || has(lhs, "sum")) << rule.name() << " writes sum";
    for (const char* w :
         {"Binary", "Integer", "Continuous", "SemiInteger", "SemiContinuous", "subscript", "dv"}) {
      EXPECT_FALSE(has(rhs, w)) << rule.name() << " writes " << w;
    }
    // A constraint node only at the root, over one at the root of the left
    // side.
    if (!has(rhs, "constraint")) continue;
    EXPECT_EQ(std::count(rhs.begin(), rhs.end(), "constraint"), 1) << rule.name();
    ASSERT_EQ(rhs[0], "constraint") << rule.name();
    ASSERT_EQ(lhs[0], "constraint") << rule.name();
    const std::set<std::string> senses{lhs[1], rhs[1]}, inequalities{"[<=]", "[>=]"};
    EXPECT_TRUE(senses.size() == 1 || senses == inequalities)
        << rule.name() << " turns " << lhs[1] << " into " << rhs[1];
  }
}

// Every class of the saturated e-graph of a form, with the name prefix
// written as "#".
std::string saturated(const Model& m, const std::string& prefix) {
  const PyConstraint c = constraint(sum_over(m.i, m.xi(), m.i_not_j()), lit(1),
                                    PyConstraintSense::Equal, {Forall{m.j, std::nullopt}});
  TermEGraph eg;
  eg.add_expr(constraint_terms(c));
  TermRunner runner(std::move(eg));
  runner.with_limits(detection_limits())
      .with_scheduler(detection_scheduler())
      .with_invariant_checks(true);
  EXPECT_EQ(runner.run(rules()), egraph::StopReason::Saturated);
  std::string out;
  for (Id id : runner.egraph().class_ids()) {
    out += std::to_string(id);
    out += ": ";
    out += debug_text(runner.egraph()[id].data);
    for (const DetectorTerm& n : runner.egraph()[id].nodes) {
      out += ' ';
      out += n.debug_text();
    }
    out += '\n';
  }
  if (auto params = detect_one_hot(c)) {
    out += debug_text(std::get<SubscriptedVars>(params->vars[0]).variable);
  }
  std::string named;
  std::size_t from = 0;
  for (std::size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, from)) {
    named.append(out, from, at - from);
    named += '#';
    from = at + prefix.size();
  }
  named.append(out, from);
  return named;
}

TEST(OneHot, SameAnswerAcrossRunsAndInternOrders) {
  const std::string first = saturated(Model("det_p_"), "det_p_");
  EXPECT_EQ(saturated(Model("det_p_"), "det_p_"), first);
  // Fresh names interned in the reverse order of their texts.
  for (const char* name : {"det_q_y", "det_q_x", "det_q_z", "det_q_w", "det_q_s", "det_q_j",
                           "det_q_i", "det_q_a", "det_q_N"}) {
    Symbol::intern(name);
  }
  EXPECT_EQ(saturated(Model("det_q_"), "det_q_"), first);
}

// The matches and families of a term written in the pattern syntax.
struct Search {
  explicit Search(const std::string& text) {
    add_text(eg, text);
    eg.rebuild();
    matches = OneHotDetector::get().search(eg);
  }
  TermEGraph eg;
  std::vector<egraph::Match> matches;
};

TEST(OneHot, MatchesThatDoNotReadBackAreSkipped) {
  const std::string E = "(elem 'i' 0 (range 0 3))";
  auto one_hot = [&](const std::string& dv, const std::string& subs) {
    return "(constraint [=] (sum (list " + E + ") none (subscript " + dv + " 0 " + subs + ")) 1)";
  };
  {
    Search s(one_hot("(dv 'x' (list 3) Binary 0 1)", "(list " + E + ")"));
    EXPECT_EQ(s.matches.size(), 1u);
    EXPECT_TRUE(vars_from_matches(s.matches, s.eg));
  }
  // A shape or a subscript list that does not read back gives no family
  // (not an empty shape).
  for (const auto& [dv, subs] : std::vector<std::pair<std::string, std::string>>{
           {"(dv 'x' (list 'three') Binary 0 1)", "(list " + E + ")"},
           {"(dv 'x' (list 3) Binary 0 1)", "(list 'i')"},
           {"(dv 'x' (list 3) Binary 0 1)", "(list)"},
           {"(dv 'x' (list 3) Binary 0 1)", "(list (dv 'k' (list) Binary 0 1))"},
           {"(dv 'x' (list 3) Binary 'lo' 1)", "(list " + E + ")"},
       }) {
    Search s(one_hot(dv, subs));
    EXPECT_EQ(s.matches.size(), 1u) << dv << subs;
    EXPECT_FALSE(vars_from_matches(s.matches, s.eg)) << dv << subs;
  }
  // A scalar variable under the sum is found by the second pattern, but no
  // family can hold a variable without subscripts.
  Search scalar("(constraint [=] (sum (list " + E + ") none (dv 's' (list) Binary 0 1)) 1)");
  EXPECT_EQ(scalar.matches.size(), 1u);
  EXPECT_FALSE(vars_from_matches(scalar.matches, scalar.eg));
  // A variable without a name is not matched.
  Search unnamed(one_hot("(dv 3 (list 3) Binary 0 1)", "(list " + E + ")"));
  EXPECT_TRUE(unnamed.matches.empty());
}

TEST(OneHot, DetectionsRunInParallelThreads) {
  // Each thread its own model (model trees are not shared between threads);
  // the symbol table and the rule set are.
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < results.size(); ++k) {
    threads.emplace_back([k, &results] {
      for (int round = 0; round < 5; ++round) {
        Model m("thread_" + std::to_string(round) + "_");
        auto p = detect_one_hot(constraint(lit(1), m.sum_x()));
        results[k] += p ? debug_text(std::get<SubscriptedVars>(p->vars[0]).variable) : "none";
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& r : results) EXPECT_EQ(r, results[0]);
  EXPECT_EQ(results[0].find("none"), std::string::npos);
}

// Rules that hold for real numbers unite classes of different constants
// once an infinity is folded (x + -x = 0 with x = inf unites NaN and 0).
// Each class then still holds the node of the constant it keeps, and the run
// saturates.
TEST(OneHot, ConstantsMeetingInfinitiesStayConsistent) {
  Model m;
  const PyConstraint forms[] = {
      constraint(mul(m.sum_x(), power(flt(5e-324), lit(-1))), flt(INFINITY)),
      constraint(add(m.sum_x(), flt(INFINITY)), flt(INFINITY)),
      constraint(mul(flt(INFINITY), m.sum_x()), flt(INFINITY)),
  };
  for (const PyConstraint& c : forms) {
    TermEGraph eg;
    eg.add_expr(constraint_terms(c));
    TermRunner runner(std::move(eg));
    runner.with_limits(detection_limits())
        .with_scheduler(detection_scheduler())
        .with_invariant_checks(true);
    EXPECT_EQ(runner.run(rules()), egraph::StopReason::Saturated);
    const TermEGraph& g = runner.egraph();
    for (Id id : g.class_ids()) {
      const Value* v = constant_of(g[id].data);
      const Number* n = v ? std::get_if<Number>(&v->v) : nullptr;
      if (!n) continue;
      const auto& nodes = g[id].nodes;
      EXPECT_NE(std::find(nodes.begin(), nodes.end(), DetectorTerm::number(*n)), nodes.end())
          << n->text();
    }
    EXPECT_FALSE(detect_one_hot(c));
  }
}

// A rounded fold can put into a constant's class a term that reads the class
// itself; each analysis of such a cycle gives a new constant (and a node for
// it), so without a bound the rebuild would go on without end. Every such
// run ends within the limits.
TEST(OneHot, RoundedCyclesEndWithinTheLimits) {
  Model m;
  const Expression x0 = at(m.x, {lit(0)}), y0 = at(m.y, {lit(0), lit(0)}), p = scalar("p");
  for (double big : {0x1p52, 0x1p53, 0x1p54, 1e16}) {
    // f * (sum + t) + big == f * (t + 1), t a variable or a placeholder
    const PyConstraint forms[] = {
        constraint(add(mul(flt(0.5), add(m.sum_x(), x0)), flt(big)),
                   mul(flt(0.5), add(x0, lit(1)))),
        constraint(add(mul(flt(-0.5), add(m.sum_x(), p)), flt(big)),
                   mul(flt(-0.5), add(p, lit(1)))),
        constraint(add(try_div(add(m.sum_x(), y0), lit(-2)), flt(big)),
                   try_div(add(y0, lit(1)), lit(-2))),
    };
    for (const PyConstraint& c : forms) {
      const DetectionReport r = run_one_hot_detection(c);
      EXPECT_LE(r.iterations, detection_limits().iterations) << big;
      EXPECT_LE(r.nodes, 2 * detection_limits().nodes) << big;
    }
  }
}

TEST(OneHot, TooDeepForTheDetectorGivesNothing) {
  Model m;
  Expression deep = m.n;
  for (int k = 0; k < 200'000; ++k) {
    deep = CommutativeOp{CommutativeOpKind::Max, {deep, lit(k)}, std::nullopt};
  }
  EXPECT_FALSE(detect_one_hot(constraint(add(m.sum_x(), deep), lit(1))));
}

}  // namespace
}  // namespace quennic::hints
