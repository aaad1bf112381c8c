/*
 * Checks the order in which model trees are walked and what is collected from them. The visitor's
 * hooks are turned into text by Recorder and compared with expected logs, for single expressions
 * and for a whole problem. walk_post_order is checked in the same way through node_label, which
 * reports a node after its children instead of before them. Deep trees separate the two walks: the
 * visitor must raise a RecursionError on one, while the post-order walk must finish. The last
 * tests cover the extraction of decision variables, grouped by kind, and of bound and free
 * elements.
 */
#include "model/visitor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "model/name_check.hpp"
#include "model_builders.hpp"

namespace quennic {
namespace {

using namespace build;

// Logs every hook as it is reached, then takes the default walk.
class Recorder : public Visitor<Recorder> {
 public:
  // A literal has no children, so this hook only logs; the other hooks also call the base class to
  // go on to what lies below.
  void visit_number_lit(const PyNumberLit& r) { log.push_back("lit " + number_text(r.value)); }
  void visit_placeholder(const PyPlaceholder& p) {
    log.push_back("placeholder " + p.name);
    // The call is qualified because a plain visit_placeholder would name this same hook and
    // recurse without end. The base version walks the children, and those come back through the
    // hooks of this class.
    Visitor::visit_placeholder(p);
  }
  void visit_element(const PyElement& e) {
    log.push_back("element " + e.name);
    Visitor::visit_element(e);
  }
  void visit_decision_var(const DecisionVar& d) {
    log.push_back("decision_var " + d.name);
    Visitor::visit_decision_var(d);
  }
  void visit_subscript(const PySubscript& s) {
    log.push_back("subscript");
    Visitor::visit_subscript(s);
  }
  void visit_array_length(const PyArrayLength& a) {
    log.push_back("array_length");
    Visitor::visit_array_length(a);
  }
  void visit_unary_op(const UnaryOp& u) {
    log.push_back("unary " + std::string(kind_name(u.kind)));
    Visitor::visit_unary_op(u);
  }
  void visit_binary_op(const BinaryOp& b) {
    log.push_back("binary " + std::string(kind_name(b.kind)));
    Visitor::visit_binary_op(b);
  }
  void visit_comparison_op(const ComparisonOp& c) {
    log.push_back("comparison " + std::string(kind_name(c.kind)));
    Visitor::visit_comparison_op(c);
  }
  void visit_commutative_op(const CommutativeOp& c) {
    log.push_back("commutative " + std::string(kind_name(c.kind)));
    Visitor::visit_commutative_op(c);
  }
  void visit_logical_op(const LogicalOp& l) {
    log.push_back("logical " + std::string(kind_name(l.kind)));
    Visitor::visit_logical_op(l);
  }
  void visit_reduction_op(const ReductionOp& r) {
    log.push_back("reduction " + std::string(kind_name(r.kind)));
    Visitor::visit_reduction_op(r);
  }
  // Reached once per bound, so a variable with two bounds logs "bound" twice, each time followed
  // by the content of that bound.
  void visit_decision_var_bound(const DecisionVarBound& b) {
    log.push_back("bound");
    Visitor::visit_decision_var_bound(b);
  }

  std::vector<std::string> log;
};

// Overrides nothing.
class DefaultWalk : public Visitor<DefaultWalk> {};

using Log = std::vector<std::string>;

TEST(Visitor, ChildOrder) {
  // The declared shape holds the scalar N, so a walk that entered the shape would leave
  // "placeholder N" in the log.
  PyPlaceholder x_shaped =
      PyPlaceholder::make("x", std::nullopt, std::vector{std::optional(scalar("N"))}, std::nullopt,
                          false, std::nullopt, std::nullopt);
  PyPlaceholder x1 = placeholder("x", 1);
  PyElement i = element("i", lit(0), scalar("N"));
  PyElement j = element("j", set_from(placeholder("W", 2)));
  PyElement k_over_j = element("k", set_from(j));
  // b has two dimensions and takes one subscript, which leaves a one-dimensional set for k to
  // range over.
  PyElement k_over_b_i =
      element("k", set_from(subscript_record(subscripted_variable(placeholder("b", 2)), {i})));
  DecisionVar w = bounded_var(DecisionVarKind::Integer, "w", {scalar("n")},
                              bound_from_placeholder(placeholder("L", 1)),
                              bound_from_placeholder(placeholder("U", 1)));
  DecisionVar z = binary_var("z", {scalar("n")});
  // What a single visit of i logs: the element, then the start and end of its range. It comes
  // again at each use of i, because the visitor does not skip elements it has already walked.
  const Log range_i = {"element i", "lit 0", "placeholder N"};
  // Takes the first log by value and returns it extended, so range_i stays unchanged for reuse and
  // calls can be nested to build longer logs.
  auto then = [](Log a, const Log& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };

  struct Case {
    std::string name;
    // Stored as a function so that the loop can give each case a fresh Recorder, and so that a
    // case can choose its own entry point, such as visit_element or walk_conditional_expr.
    std::function<void(Recorder&)> walk;
    Log expected;
  };
  const Case cases[] = {
      {"the declared shape of a placeholder is not walked",
       [&](Recorder& v) { v.visit_expression(Expression(x_shaped)); },
       {"placeholder x"}},
      {"decision variable: shape, then upper bound, then lower bound",
       [&](Recorder& v) { v.visit_expression(Expression(w)); },
       {"decision_var w", "placeholder n", "bound", "placeholder U", "bound", "placeholder L"}},
      {"array length: the array only",
       [&](Recorder& v) {
         v.visit_expression(PyArrayLength::try_new(array_from(x1), 0, std::nullopt, std::nullopt));
       },
       {"array_length", "placeholder x"}},
      {"reduction: index, condition, operand",
       [&](Recorder& v) {
         // Sum over i of x[i] where i != 0. Here i is logged three times: as the index, as the
         // left side of the condition and as the subscript of x. The "lit 0" just before
         // "subscript" in the expected log is the right side of the condition.
         v.visit_expression(
             sum_over(i, at(x1, {i}), compare(ComparisonOpKind::NotEqual, i, lit(0))));
       },
       then(then(then({"reduction Sum"}, range_i), then({"comparison NotEqual"}, range_i)),
            then({"lit 0", "subscript", "placeholder x"}, range_i))},
      {"element over an element",
       [&](Recorder& v) { v.visit_element(k_over_j); },
       {"element k", "element j", "placeholder W"}},
      {"element over a subscript", [&](Recorder& v) { v.visit_element(k_over_b_i); },
       then({"element k", "subscript", "placeholder b"}, range_i)},
      {"subscript: variable, then subscripts", [&](Recorder& v) { v.visit_expression(at(z, {i})); },
       then({"subscript", "decision_var z", "placeholder n", "bound", "lit 1", "bound", "lit 0"},
            range_i)},
      {"operators left to right",
       [&](Recorder& v) {
         // This is (x + 1) to the power abs(y). Each operator is logged before its operands, so
         // "binary Pow" comes first and "commutative Add" is followed by its own terms before abs
         // is reached.
         v.visit_expression(
             power(sum_of({scalar("x"), lit(1)}), unary(UnaryOpKind::Abs, scalar("y"))));
       },
       {"binary Pow", "commutative Add", "placeholder x", "lit 1", "unary Abs", "placeholder y"}},
      {"logical terms in order",
       [&](Recorder& v) {
         walk_conditional_expr(
             v, logical(LogicalOpKind::Or,
                        {compare(ComparisonOpKind::LessThan, scalar("x"), lit(1)),
                         logical(LogicalOpKind::And,
                                 {compare(ComparisonOpKind::Equal, scalar("y"), lit(2))})}));
       },
       {"logical Or", "comparison LessThan", "placeholder x", "lit 1", "logical And",
        "comparison Equal", "placeholder y", "lit 2"}},
  };
  for (const Case& c : cases) {
    // Adds the case name to any failure message, since the cases share one assertion.
    SCOPED_TRACE(c.name);
    Recorder v;
    c.walk(v);
    EXPECT_EQ(v.log, c.expected);
  }
}

TEST(Visitor, ProblemOrder) {
  // The range of k ends at a_f, so "placeholder a_f" shows up each time k is walked. Distinct
  // placeholder names let the log tell which part of the problem an entry came from.
  PyElement k = element("k", lit(0), scalar("a_f"));
  PyElement m = element("m", set_from(placeholder("V", 1)));
  PyProblem::Constraints constraints;
  // Inserted out of name order: the walk goes by name.
  constraints.emplace("b", PyConstraint{"b", PyConstraintSense::Equal, scalar("b_l"), lit(0), {}});
  // The forall entry logs k with its range, then the comparison, whose left side is k again. That
  // is why "element k", "lit 0" and "placeholder a_f" appear twice before a_c.
  constraints.emplace(
      "a", PyConstraint{"a",
                        PyConstraintSense::LessThanEq,
                        scalar("a_l"),
                        scalar("a_r"),
                        {Forall{k, compare(ComparisonOpKind::Equal, k, scalar("a_c"))}}});
  PyProblem::PenaltyTerms terms;
  // This forall has no condition, so it adds only the element m and the set it ranges over.
  terms.emplace("p", PyCustomPenaltyTerm{"p", scalar("p_e"), {Forall{m, std::nullopt}}});
  PyProblem problem = PyProblem::assemble("", PyProblemSense::Minimize, scalar("obj"),
                                          std::move(constraints), std::move(terms), false);

  Recorder v;
  walk_problem(v, problem);
  // The objective comes first, then the constraints, then the penalty terms.
  const Log expected = {"placeholder obj",
                        // constraint a: sides, then its forall entry
                        "placeholder a_l", "placeholder a_r", "element k", "lit 0",
                        "placeholder a_f", "comparison Equal", "element k", "lit 0",
                        "placeholder a_f", "placeholder a_c",
                        // constraint b: an empty forall list adds nothing
                        "placeholder b_l", "lit 0",
                        // the penalty term
                        "placeholder p_e", "element m", "placeholder V"};
  EXPECT_EQ(v.log, expected);
}

TEST(Visitor, DeepTreeRaisesRecursionError) {
  // Deep on the left, so that the walk cannot end in a tail call.
  Expression e = scalar("x");
  for (int k = 0; k < 1'000'000; ++k) e = power(e, scalar("y"));
  // Only the depth of the walk matters here, so a visitor without a log is enough.
  DefaultWalk v;
  try {
    v.visit_expression(e);
    // FAIL records the failure and returns from the test rather than throwing, so the handler
    // below cannot mistake it for the expected error.
    FAIL() << "walking a deep tree did not fail";
  } catch (const Error& err) {
    EXPECT_EQ(err.kind(), ErrorKind::RecursionError);
  }
}

// ---- the iterative post-order walk ---------------------------------------------

// "lit 0", "placeholder N", "element i", "decision_var z", else the kind.
std::string node_label(const Expression& e) {
  // The last overload lists its node kinds instead of accepting anything, so a kind outside the
  // list has no match here and needs a label of its own.
  return e.node().visit(Overloaded{
      [](const PyNumberLit& r) { return "lit " + number_text(r.value); },
      [](const PyPlaceholder& r) { return "placeholder " + r.name; },
      [](const PyElement& r) { return "element " + r.name; },
      [](const DecisionVar& r) { return "decision_var " + r.name; },
      [&](const AnyOf<PySubscript, PyArrayLength, UnaryOp, BinaryOp, CommutativeOp,
                      ReductionOp> auto&) {
        // The name is looked up by the position of the held alternative, so the table must keep
        // the same order as the alternatives of rec.
        return std::string(kExprKindNames[e.node().rec.index()]);
      },
  });
}
std::string node_label(const ConditionalExpr& c) {
  return std::string(kCondKindNames[c.node().rec.index()]);
}

template <class Tree>
Log post_order(const Tree& tree) {
  Log log;
  // The callback is generic because one walk can hand over both expressions and conditions, for
  // instance in a reduction with a condition; overloading then picks the right node_label.
  walk_post_order(tree, [&](const auto& node) { log.push_back(node_label(node)); });
  return log;
}

TEST(PostOrder, ChildrenBeforeParentsInWalkOrder) {
  PyElement i = element("i", lit(0), scalar("N"));
  DecisionVar w = bounded_var(DecisionVarKind::Integer, "w", {scalar("n")},
                              bound_from_placeholder(placeholder("L", 1)),
                              bound_from_placeholder(placeholder("U", 1)));
  DecisionVar z = binary_var("z", {scalar("n")});
  // Unlike in ChildOrder, range_i is only the start and end of the range; node_i adds the element
  // after them. A reduction contributes range_i for its index, while a use of i as an expression
  // gives node_i.
  const Log range_i = {"lit 0", "placeholder N"};
  const Log node_i = {"lit 0", "placeholder N", "element i"};
  auto then = [](std::initializer_list<Log> parts) {
    Log all;
    for (const Log& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };

  struct Case {
    std::string name;
    // Already computed when the table is built, so the loop below only compares.
    Log walked;
    Log expected;
  };
  // The variable under a subscript is not reported itself: z[i] gives the shape and literal bounds
  // of z but no "decision_var z", and x[i] gives no "placeholder x". In the same way the array
  // under a length is left out, however many elements it is nested in.
  const Case cases[] = {
      {"a leaf alone", post_order(scalar("x")), {"placeholder x"}},
      {"decision variable: its shape; placeholder bounds are no nodes",
       post_order(Expression(w)),
       {"placeholder n", "decision_var w"}},
      {"subscript: the variable's shape and bounds (upper first), then the subscripts",
       post_order(at(z, {i})), then({{"placeholder n", "lit 1", "lit 0"}, node_i, {"Subscript"}})},
      {"reduction: the index's range, the condition, the operand",
       post_order(sum_over(i, at(placeholder("x", 1), {i}),
                           compare(ComparisonOpKind::NotEqual, i, lit(0)))),
       then({range_i, node_i, {"lit 0", "ComparisonOp"}, node_i, {"Subscript", "ReductionOp"}})},
      {"array length of an element over an element over a range",
       post_order(Expression(PyArrayLength::try_new(
           array_from(element("k", set_from(element("j", set_from(placeholder("W", 3)))))), 0,
           std::nullopt, std::nullopt))),
       {"ArrayLength"}},
      {"operators left to right",
       post_order(power(sum_of({scalar("x"), lit(1)}), unary(UnaryOpKind::Abs, scalar("y")))),
       {"placeholder x", "lit 1", "CommutativeOp", "placeholder y", "UnaryOp", "BinaryOp"}},
      {"conditions",
       post_order(logical(
           LogicalOpKind::Or,
           {compare(ComparisonOpKind::LessThan, scalar("x"), lit(1)),
            logical(LogicalOpKind::And, {compare(ComparisonOpKind::Equal, scalar("y"), lit(2))})})),
       {"placeholder x", "lit 1", "ComparisonOp", "placeholder y", "lit 2", "ComparisonOp",
        "LogicalOp", "LogicalOp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.walked, c.expected);
  }
}

TEST(PostOrder, WalksTreesDeeperThanTheNativeStack) {
  constexpr int kDepth = 100'000;
  Expression left = scalar("x");   // deep on the left
  Expression right = scalar("x");  // deep on the right
  // Starts with three nodes: x, 0 and the comparison.
  ConditionalExpr nested = compare(ComparisonOpKind::Equal, scalar("x"), lit(0));
  for (int k = 0; k < kDepth; ++k) {
    left = power(left, lit(k));
    // The last pass puts lit(99999) at the top as the left operand, which makes it the first node
    // reported.
    right = power(lit(k), right);
    nested = logical(LogicalOpKind::And, {nested});
  }
  // An element over elements, one level per dimension of the placeholder.
  PyElement chain = element("e", set_from(placeholder("a", kDepth)));
  // Each level uses up one dimension. The first element has 99,999 left and the 99,999 passes of
  // this loop bring that to 0, so the final element is a scalar that can stand in a sum.
  for (int k = 1; k < kDepth; ++k) chain = element("e", set_from(chain));
  Expression over_chain = sum_of({Expression(chain), lit(1)});

  std::size_t count = 0;
  std::string first, last;
  auto note = [&](const auto& node) {
    // The first label is kept only while count is 0, so count must be reset before each walk or
    // first would still hold the label from the walk before.
    if (count++ == 0) first = node_label(node);
    last = node_label(node);
  };
  walk_post_order(left, note);
  // Each level adds a literal and a power to the starting x: 2 * 100,000 + 1 = 200,001 nodes.
  EXPECT_EQ(count, 2u * kDepth + 1);
  EXPECT_EQ(first, "placeholder x");
  EXPECT_EQ(last, "BinaryOp");

  count = 0;
  walk_post_order(right, note);
  EXPECT_EQ(count, 2u * kDepth + 1);
  EXPECT_EQ(first, "lit 99999");

  count = 0;
  walk_post_order(nested, note);
  // One logical node per level on top of the three of the comparison, 100,003 in all. A
  // single-term And is therefore not collapsed into its term.
  EXPECT_EQ(count, kDepth + 3u);
  EXPECT_EQ(first, "placeholder x");
  EXPECT_EQ(last, "LogicalOp");

  count = 0;
  walk_post_order(over_chain, note);
  // The nodes are the outermost element, the literal 1 and the sum. The elements and the
  // placeholder that the chain ranges over are not counted.
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(first, "element e");
}

// ---- decision-variable extraction ----------------------------------------------

std::vector<std::string> names_of(const DecisionVarSet& set) {
  std::vector<std::string> names;
  // Keeps the order of the set, because that order is part of what the test checks.
  for (const DecisionVar& d : set) names.push_back(d.name);
  return names;
}

TEST(ExtractDecisionVars, GroupsByKindAndOrdersByNdimThenName) {
  PyElement i = element("i", lit(0), scalar("n"));
  // Gives variables that share the name w and differ only in the upper bound, so the bound tells
  // which one was kept.
  auto integer_w = [](std::int64_t upper) {
    return Expression(bounded_var(DecisionVarKind::Integer, "w", {}, lit(0), lit(upper)));
  };
  DecisionVar s = bounded_var(DecisionVarKind::SemiInteger, "s", {scalar("n")}, lit(0), lit(9));
  PyProblem::Constraints constraints;
  // The first w met (constraint "c1") stays.
  constraints.emplace("c2",
                      PyConstraint{"c2", PyConstraintSense::Equal, integer_w(99), lit(0), {}});
  constraints.emplace("c1",
                      PyConstraint{"c1", PyConstraintSense::Equal, lit(0), integer_w(10), {}});
  PyProblem::PenaltyTerms terms;
  // s occurs only here, inside a sum, so finding it shows that penalty terms are searched too and
  // that the search goes down into reductions.
  terms.emplace("p", PyCustomPenaltyTerm{"p", sum_over(i, at(s, {i})), {}});
  PyProblem problem = PyProblem::assemble(
      "", PyProblemSense::Minimize,
      sum_of({Expression(binary_var("y")), at(binary_var("z", {scalar("n")}), {i}),
              Expression(binary_var("x")), at(binary_var("a", {scalar("n")}), {i})}),
      std::move(constraints), std::move(terms), false);

  DecisionVars vars = extract_decision_vars(problem);
  // They are met as y, z, x, a. The scalars x and y come first by name, followed by the
  // one-dimensional a and z.
  EXPECT_EQ(names_of(vars.of(DecisionVarKind::Binary)),
            (std::vector<std::string>{"x", "y", "a", "z"}));
  ASSERT_EQ(vars.of(DecisionVarKind::Integer).size(), 1u);
  // Compares the whole variable, as a name would fit both candidates. Constraints go by name, so
  // the w of c1 with upper bound 10 is met before the one of c2 with 99, although c2 was inserted
  // first.
  EXPECT_TRUE(*vars.of(DecisionVarKind::Integer).begin() == integer_w(10).get<DecisionVar>());
  EXPECT_EQ(names_of(vars.of(DecisionVarKind::SemiInteger)), std::vector<std::string>{"s"});
  // A kind that does not occur in the problem still has a set, which is empty.
  EXPECT_TRUE(vars.of(DecisionVarKind::Continuous).empty());
  EXPECT_TRUE(vars.of(DecisionVarKind::SemiContinuous).empty());
}

// ---- element extraction ----------------------------------------------------------

std::vector<std::string> sorted_names(const ElementSet& set) {
  std::vector<std::string> names;
  for (const PyElement& e : set) names.push_back(e.name);
  // Sorted so that the comparison does not depend on the iteration order of the set.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExtractElements, BoundAndFree) {
  PyPlaceholder x = placeholder("x", 1), y = placeholder("y", 1);
  PyElement i = element("i", lit(0), scalar("n"));
  // Same name as i but with the range ending at m instead of n, which makes it a different
  // element.
  PyElement other_i = element("i", lit(0), scalar("m"));
  PyElement j = element("j", set_from(placeholder("W", 2)));
  PyElement i_over_j = element("i", set_from(j));
  PyElement k_over_b_i =
      element("k", set_from(subscript_record(subscripted_variable(placeholder("b", 2)), {i})));
  using Names = std::vector<std::string>;
  struct Case {
    std::string name;
    std::function<Elements()> extract;
    Names bound, free;
  };
  // A reduction binds its index, but not the elements found in the set that the index ranges over:
  // with i over j, i is bound and j is free. An element can end up in both sets.
  const Case cases[] = {
      {"sum over i of x[i]", [&] { return extract_elements(sum_over(i, at(x, {i}))); }, {"i"}, {}},
      {"x[i] + sum over i of y[i]",
       [&] {
         return extract_elements(sum_of({at(x, {i}), sum_over(i, at(y, {i}))}));
       },
       {"i"},
       {"i"}},
      {"sum over i of y[i] + x[i]",
       [&] {
         // Order matters. The sum has already bound i when x[i] is met, so i is not added to the
         // free ones; in the case above, x[i] comes first and i is listed as both.
         return extract_elements(sum_of({sum_over(i, at(y, {i})), at(x, {i})}));
       },
       {"i"},
       {}},
      {"x[i] + x[i] counts once",
       [&] {
         return extract_elements(sum_of({at(x, {i}), at(x, {i})}));
       },
       {},
       {"i"}},
      {"an element of another set with the same name is free",
       [&] {
         // The sum binds i with the range up to n, and that does not cover other_i, so the shared
         // name appears in both lists.
         return extract_elements(sum_of({sum_over(i, at(y, {i})), at(x, {other_i})}));
       },
       {"i"},
       {"i"}},
      {"i over the element j: i bound, j free",
       [&] { return extract_elements(sum_over(i_over_j, at(x, {i_over_j}))); },
       {"i"},
       {"j"}},
      {"k over b[i]: the subscript's element is free",
       [&] { return extract_elements(sum_over(k_over_b_i, scalar("z"))); },
       {"k"},
       {"i"}},
      {"condition i < n",
       [&] {
         // With no reduction around it, nothing binds i, so it is free.
         return extract_elements_conditional_expr(
             compare(ComparisonOpKind::LessThan, i, scalar("n")));
       },
       {},
       {"i"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Elements found = c.extract();
    EXPECT_EQ(sorted_names(found.bound), c.bound);
    EXPECT_EQ(sorted_names(found.free), c.free);
  }
}

}  // namespace
}  // namespace quennic
