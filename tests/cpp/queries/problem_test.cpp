// Forall lists, constraints, problems and the model queries at the record
// level: the checks and their messages, the LaTeX forms (rendered by KaTeX),
// the degree table and the replacement protocol.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "katex.hpp"
#include "model/name_check.hpp"
#include "model/print/model_print.hpp"
#include "model/print/printer.hpp"
#include "model/problem/problem.hpp"
#include "model_builders.hpp"
#include "queries/check_degree/check_degree.hpp"
#include "queries/extract_variables/extract_variables.hpp"
#include "queries/replace/replace.hpp"

namespace quennic {
namespace {

using namespace build;

// A call that returns yields the text "no error", so tables can compare one string for both
// outcomes; a nullptr in a table is mapped to the same text.
std::string message_of(const std::function<void()>& f) {
  auto e = error_of(f);
  return e ? e->message() : "no error";
}

// x[i, j] with x a binary variable of shape (N, N), i and j over [0, N).
struct Model {
  // Members are initialized in declaration order, and the later ones use the earlier: xij needs x,
  // i and j, and j_ne_i needs i and j. Moving a member above one it reads would use an
  // unconstructed object.
  PyElement i = element("i", lit(0), scalar("N"));
  PyElement j = element("j", lit(0), scalar("N"));
  DecisionVar x = binary_var("x", {scalar("N"), scalar("N")});
  Expression xij = at(x, {i, j});
  ConditionalExpr j_ne_i = compare(ComparisonOpKind::NotEqual, j, i);
};

// Elements are compared by value and not by name alone: i over [0, N) made twice counts as a
// duplicate, while i over [0, N) and i over [0, M) may stand together. Scope runs from left to
// right, so (j, j != i) is accepted after i and refused before it.
TEST(Forall, StructuralChecks) {
  Model m;
  PyElement i_again = element("i", lit(0), scalar("N"));
  PyElement i_other_set = element("i", lit(0), scalar("M"));
  // A condition that binds its own index needs no entry for it.
  PyElement k = element("k", lit(0), scalar("N"));
  // This is the condition sum over k of x[i, k] < 1. The sum binds k, which leaves i as its one
  // free element, so the entry for i can carry it: a condition may use the element of its own
  // entry.
  ConditionalExpr sums_k =
      compare(ComparisonOpKind::LessThan, sum_over(k, at(m.x, {m.i, k})), lit(1));
  struct Case {
    const char* name;
    std::vector<Forall> entries;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"empty", {}, nullptr},
      {"condition on earlier entry", {{m.i, std::nullopt}, {m.j, m.j_ne_i}}, nullptr},
      {"same name, other set", {{m.i, std::nullopt}, {i_other_set, std::nullopt}}, nullptr},
      {"bound in its condition", {{m.i, sums_k}}, nullptr},
      {"listed twice", {{m.i, std::nullopt}, {m.i, std::nullopt}}, "forall has duplicated indices"},
      {"equal element made twice",
       {{m.i, std::nullopt}, {i_again, std::nullopt}},
       "forall has duplicated indices"},
      {"condition on later entry", {{m.j, m.j_ne_i}, {m.i, std::nullopt}}, "forall scope error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got = message_of([&] { forall_list_try_from(c.entries); });
    EXPECT_EQ(got, c.error ? c.error : "no error");
  }
}

// The elements left free in an expression must match the forall list exactly. Mismatches are
// reported in both directions, and an index already bound by an operator has its own message.
TEST(Forall, ValidateAgainstExpression) {
  Model m;
  Expression xi = at(binary_var("y", {scalar("N")}), {m.i});
  // The sum binds i, so nothing is left free in the expression, although i still occurs in it.
  Expression sum_i = sum_over(m.i, xi);
  struct Case {
    const char* name;
    Expression expression;
    ForallList list;
    const char* error;
  };
  // In "both lines", x[i, j] is checked against a list holding k alone: i and j are missing from
  // the list and k is extra. The message names the missing elements first, then the extra ones,
  // each group joined by commas. "bound by a sum" lists an index that the expression has already
  // used up, which takes precedence over the plain "not in expression" wording.
  const Case cases[] = {
      {"exact", xi, {{m.i, std::nullopt}}, nullptr},
      {"extra element",
       xi,
       {{m.i, std::nullopt}, {m.j, std::nullopt}},
       "Invalid forall:\nForall list contained elements not in expression or already associated "
       "with operators: j"},
      {"missing element",
       xi,
       {},
       "Invalid forall:\nExpression contained elements not used in the forall list or any "
       "operator: i"},
      {"both lines",
       m.xij,
       {{element("k", lit(0), lit(3)), std::nullopt}},
       "Invalid forall:\nExpression contained elements not used in the forall list or any "
       "operator: i, j\nForall list contained elements not in expression or already associated "
       "with operators: k"},
      {"bound by a sum",
       sum_i,
       {{m.i, std::nullopt}},
       "Invalid forall -- Elements in forall list are already associated with operators in the "
       "expression: i"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got = message_of([&] { validate_forall(c.list, extract_elements(c.expression)); });
    EXPECT_EQ(got, c.error ? c.error : "no error");
  }
}

TEST(Forall, TextAndLatex) {
  Model m;
  PyElement v = element("v", set_from(placeholder("V", 1)));
  ConditionalExpr custom = m.j_ne_i;
  // The custom text is the same as the LaTeX generated for j != i, so the two cases with a
  // condition expect identical output, one from the generated form and one from the custom form.
  custom.modify<ComparisonOp>([](ComparisonOp& c) { c.custom_latex = "j \\neq i"; });
  ForallList list = {{m.i, std::nullopt}, {m.j, m.j_ne_i}};
  // An entry without a condition prints as its bare element, and one with a condition as a pair.
  EXPECT_EQ(to_text(list), "[i, (j, j != i)]");
  EXPECT_EQ(to_text(ForallList{}), "[]");
  struct Case {
    ForallList list;
    std::string latex;
  };
  // Ranges exclude their end, but the LaTeX shows the last value: [0, 10) is written up to 9, with
  // the subtraction carried out, while [0, N) is written up to N - 1. An element over a
  // placeholder set shows just the set's name.
  const std::vector<Case> cases = {
      {{}, ""},
      {{{element("t", lit(0), lit(10)), std::nullopt}},
       "\\forall t \\in \\left\\{0,\\ldots,9\\right\\}"},
      {list,
       "\\forall i \\in \\left\\{0,\\ldots,N - 1\\right\\} \\forall j \\in \\left\\{j \\in "
       "\\left\\{0,\\ldots,N - 1\\right\\} \\mid j \\neq i \\right\\}"},
      {{{v, std::nullopt}}, "\\forall v \\in V"},
      {{{m.i, std::nullopt}, {m.j, custom}},
       "\\forall i \\in \\left\\{0,\\ldots,N - 1\\right\\} \\forall j \\in \\left\\{j \\in "
       "\\left\\{0,\\ldots,N - 1\\right\\} \\mid j \\neq i \\right\\}"},
  };
  std::vector<std::string> rendered;
  for (const Case& c : cases) {
    EXPECT_EQ(latex_string(c.list), c.latex);
    // The empty list has no LaTeX to render, so it is kept out of the batch that goes to KaTeX in
    // a single call after the loop.
    if (!c.latex.empty()) rendered.push_back(c.latex);
  }
  EXPECT_TRUE(renders_with_katex(rendered));
}

// The checks run in a fixed order: forall list, then kind of condition, then presence of a
// decision variable. The first two cases each break two checks at once, so the message shows which
// one ran first. Swapping checks in from_condition would change these messages.
TEST(Constraint, ChecksInOrder) {
  Model m;
  Expression xi = at(binary_var("y", {scalar("N")}), {m.i});
  auto cmp = [](ComparisonOpKind k, Expression l, Expression r) { return compare(k, l, r); };
  const std::string kind_error =
      "Invalid constraint -- conditional must be a valid equality or non-strict inequality (==, "
      ">=, or <= only)";
  struct Case {
    const char* name;
    ConditionalExpr condition;
    ForallList list;
    std::string error;
  };
  // y[i] != 1 with an empty list fails on the unbound i and on its kind, and the forall message
  // wins. N < 1 fails on its kind and on having no decision variable, and the kind message wins.
  // The And wraps a comparison that would pass on its own, yet it is refused because the condition
  // itself must be the comparison.
  const Case cases[] = {
      {"forall before kind",
       cmp(ComparisonOpKind::NotEqual, xi, lit(1)),
       {},
       "Invalid forall:\nExpression contained elements not used in the forall list or any "
       "operator: i"},
      {"kind before decision variable",
       cmp(ComparisonOpKind::LessThan, scalar("N"), lit(1)),
       {},
       kind_error},
      {"logical",
       logical(LogicalOpKind::And, {cmp(ComparisonOpKind::Equal, xi, lit(1))}),
       {{m.i, std::nullopt}},
       kind_error},
      {"no decision variable",
       cmp(ComparisonOpKind::Equal, scalar("N"), lit(1)),
       {},
       "Constraint expression does not contain a decision variable"},
      {"accepted",
       cmp(ComparisonOpKind::GreaterThanEqual, xi, lit(1)),
       {{m.i, std::nullopt}},
       "no error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of([&] { PyConstraint::from_condition("c", c.condition, c.list); }), c.error);
  }
  // The name holds an underscore and a percent sign because both need escaping in LaTeX: display()
  // shows them raw, while latex_string() writes them with backslashes.
  PyConstraint c = PyConstraint::from_condition(
      "c_1%", cmp(ComparisonOpKind::GreaterThanEqual, xi, lit(1)), {{m.i, std::nullopt}});
  // The comparison kind turns into the constraint's sense, here >= into GreaterThanEq.
  EXPECT_EQ(c.sense, PyConstraintSense::GreaterThanEq);
  EXPECT_EQ(display(c), "Constraint(name=\"c_1%\", expression=y[i] >= 1, forall=[i])");
  EXPECT_EQ(latex_string(c),
            " & \\text{c\\_1\\%} & \\displaystyle y_{i} \\geq 1 & \\forall i \\in "
            "\\left\\{0,\\ldots,N - 1\\right\\} \\\\");
}

TEST(Problem, AddChecksNamesAndLeavesProblemOnFailure) {
  PyProblem p;
  p.name = "p";
  Expression x = Expression(binary_var("x"));
  p.add_to_objective(x);
  // Terms accumulate, and adding the number 0 leaves the printed objective as "x", not "x + 0".
  p.add_to_objective(lit(0));
  EXPECT_EQ(to_text(p.objective()), "x");

  const std::string dup = "Duplicated name -- different variables share the same name(s): x";
  // The new x is a scalar placeholder and the old one a binary variable, so one name would stand
  // for two different variables. The next check shows that the refused term has not stayed in the
  // objective.
  EXPECT_EQ(message_of([&] { p.add_to_objective(scalar("x")); }), dup);
  EXPECT_EQ(to_text(p.objective()), "x");

  // A constraint replacing its namesake is checked without it.
  PyConstraint n1 = PyConstraint::try_new("c", PyConstraintSense::Equal, x,
                                          at(placeholder("n", 1), {lit(0)}), {});
  // Here n has two dimensions and in n1 it has one, so the two constraints cannot be in the same
  // problem.
  PyConstraint n2 = PyConstraint::try_new("c", PyConstraintSense::Equal, x,
                                          at(placeholder("n", 2), {lit(0), lit(0)}), {});
  PyConstraint n2_other = n2;
  // Under the name "d" the constraint would join n1 instead of replacing it, and the two versions
  // of n clash. Under "c", n1 drops out first and a single n is left, so the same content is
  // accepted further down.
  n2_other.name = "d";
  p.add_constraint(n1);
  EXPECT_EQ(message_of([&] { p.add_constraint(n2_other); }),
            "Duplicated name -- different variables share the same name(s): n");
  // The refused constraint was not stored: n1 is still the only entry.
  EXPECT_EQ(p.constraints().size(), 1u);
  p.add_constraint(n2);
  EXPECT_EQ(to_text(p.constraints().at("c").right), "n[0, 0]");
}

// A problem without terms still prints an objective of 0, and its sections for constraints,
// penalty terms and variables are left out altogether. The default sense is minimization.
TEST(Problem, Latex) {
  PyProblem empty;
  empty.name = "p";
  EXPECT_EQ(latex(empty),
            "$$\\begin{array}{cccc}\\text{Problem:} & \\text{p} & & \\\\& & \\min \\quad "
            "\\displaystyle 0 & \\\\\\end{array}$$");

  PyProblem p;
  p.name = "a_b";
  p.sense = PyProblemSense::Maximize;
  Expression x = Expression(binary_var("x"));
  // The integer variable has bounds to show, so its entry gets two more rows for 0 and 5; the
  // binary x gets none.
  Expression y = Expression(bounded_var(DecisionVarKind::Integer, "y", {}, lit(0), lit(5)));
  p.add_to_objective(add(x, y));
  p.add_constraint(
      PyConstraint::try_new("c", PyConstraintSense::LessThanEq, add(x, y), lit(1), {}));
  p.add_custom_penalty_term(PyCustomPenaltyTerm::try_new("q", mul(x, y), {}));
  // The expected text fixes the section order: objective, constraints, penalty terms, then the
  // variables in use. The underscore in the problem's name is escaped, and an empty forall list
  // leaves its column blank.
  std::string shown = latex(p);
  EXPECT_EQ(shown,
            "$$\\begin{array}{cccc}\\text{Problem:} & \\text{a\\_b} & & \\\\& & \\max \\quad "
            "\\displaystyle x + y & \\\\\\text{{s.t.}} & & & \\\\ & \\text{c} & \\displaystyle x "
            "+ y \\leq 1 &  \\\\\\text{{penalty terms}} & & & \\\\ & \\text{q} & \\displaystyle x "
            "\\cdot y &  \\\\\\text{{where}} & & & \\\\& x & 0\\text{-dim binary variable}\\\\& y "
            "& 0\\text{-dim integer variable}\\\\ & & \\text{lower bound: }0 & \\\\ & & "
            "\\text{upper bound: }5 & \\\\\\end{array}$$");
  // The renderer takes the math without its "$$" delimiters.
  auto inner = [](const std::string& s) { return s.substr(2, s.size() - 4); };
  EXPECT_TRUE(renders_with_katex({inner(latex(empty)), inner(shown)}));
}

// No term mentions N, M or K directly. N is reached through the shape of c, M through the set of
// the element i, and K through the shape of x, so the search has to follow the definitions of what
// the objective and constraints use. The constraint is also called "c", which does not clash with
// the placeholder of that name.
TEST(Problem, UsedPlaceholdersSearchesShapesAndSets) {
  PyPlaceholder c = PyPlaceholder::make("c", std::nullopt, std::vector{std::optional(scalar("N"))},
                                        std::nullopt, false, std::nullopt, std::nullopt);
  PyElement i = element("i", lit(0), scalar("M"));
  DecisionVar x = binary_var("x", {scalar("K")});
  PyProblem p;
  p.add_to_objective(at(c, {lit(0)}));
  p.add_constraint(PyConstraint::try_new("c", PyConstraintSense::Equal, at(x, {i}), lit(1),
                                         {{i, std::nullopt}}));
  std::vector<std::string> names;
  for (const auto& [name, placeholder] : p.used_placeholders()) names.push_back(name);
  // The names come in byte order, capitals before lowercase, and not in the order of discovery: c
  // is used first but listed last.
  EXPECT_EQ(names, (std::vector<std::string>{"K", "M", "N", "c"}));
}

// max_degree follows the decision variables, and dynamic marks a degree that depends on values not
// known yet. A product over a range multiplies the operand's degree by the range's length: z[i]
// over [0, 3) gives 3 * 1 = 3. Over [0, N) the length is unknown, so the degree stays at 1 and
// dynamic is set.
TEST(Degree, Table) {
  Expression x = Expression(binary_var("x"));
  Expression y = Expression(binary_var("y"));
  PyElement i = element("i", lit(0), scalar("N"));
  PyElement i3 = element("i", lit(0), lit(3));
  // The float end gives a length of 2.5, which is used without rounding, so the product over it
  // has degree 2.5.
  PyElement i_half = element("i", lit(0), flt(2.5));
  Expression xi = at(binary_var("z", {scalar("N")}), {i});
  auto prod_over = [](PyElement e, Expression operand) {
    return reduction(ReductionOpKind::Prod, std::move(e), std::nullopt, std::move(operand));
  };
  struct Case {
    const char* name;
    Expression e;
    double max_degree;
    bool dynamic;
  };
  // A sum takes the highest degree among its terms, as in max(2, 1) = 2 for x * y + x. With no
  // terms the result is minus infinity, the neutral value of a maximum.
  const double ninf = -std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"number", lit(3), 0, false},
      {"variable", x, 1, false},
      {"linear", add(mul(lit(2), x), lit(1)), 1, false},
      {"product", product_of({x, y}), 2, false},
      {"cube", power(x, lit(3)), 3, false},
      {"root keeps the base's degree", power(x, flt(0.5)), 1, false},
      {"empty sum", sum_of({}), ninf, false},
      {"empty product", product_of({}), -0.0, false},
      {"modulo takes the right side", modulo(scalar("a"), scalar("b")), 0, false},
      {"power of placeholders is dynamic", power(scalar("a"), scalar("b")), 0, true},
      {"prod over a placeholder range", prod_over(i, xi), 1, true},
      {"prod over [0, 3)", prod_over(i3, at(binary_var("z", {lit(3)}), {i3})), 3, false},
      {"prod over a float range", prod_over(i_half, at(binary_var("z", {lit(3)}), {i_half})), 2.5,
       false},
      {"sum of products", sum_of({product_of({x, y}), x}), 2, false},
      {"dynamic term of a sum", sum_of({prod_over(i, xi), lit(1)}), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DegreeFacts f = check_degree(c.e);
    // This is an exact comparison, which works because the expected values have exact binary
    // forms. It treats -0.0 and 0.0 as equal, so the sign in the empty product case is not
    // checked.
    EXPECT_EQ(f.max_degree, c.max_degree);
    EXPECT_EQ(f.dynamic, c.dynamic);
  }
}

// x[i] appears twice, yet each variable is reported once. The decision variable comes first, then
// n from its shape, then the subscript i, whose set is n again and adds nothing.
TEST(ExtractVariables, FirstOccurrenceOrder) {
  PyPlaceholder n = placeholder("n");
  PyElement i = element("i", set_from(n));
  DecisionVar x = binary_var("x", {Expression(n)});
  VariableExtractor v;
  v.visit_expression(add(at(x, {i}), at(x, {i})));
  std::vector<std::string> names;
  for (const Variable& var : std::move(v).into_vec()) {
    // std::visit needs a handler for each alternative, so a new alternative in Variable that no
    // lambda accepts stops this from compiling.
    names.push_back(std::visit(Overloaded{
                                   [](const PyPlaceholder& p) { return "placeholder " + p.name; },
                                   [](const PyElement& e) { return "element " + e.name; },
                                   [](const PyArrayLength&) { return std::string("array length"); },
                                   [](const DecisionVar& d) { return "decision var " + d.name; },
                               },
                               var));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"decision var x", "placeholder n", "element i"}));
}

// Logs the offers; replaces the placeholder a by 1, and throws for composite
// expression nodes or for placeholders when asked to.
class ScriptedReplacer final : public Replacer {
 public:
  Expression expression(const Expression& node) override {
    // Logging comes before the refusal, so the log also holds offers that end in an error.
    log.push_back(to_text(node));
    // Placeholders and numbers are exempt, so the parts of a refused sum can still be replaced.
    if (raise_composites && node.kind() != ExprKind::Placeholder &&
        node.kind() != ExprKind::NumberLit) {
      modeling_error("refused");
    }
    if (auto* p = node.get_if<PyPlaceholder>(); p && p->name == "a") return lit(1);
    return node;
  }
  // Its own errors are the failures an offer may have.
  std::optional<Expression> try_expression(const Expression& node) override {
    // Going through expression() keeps the logging and the replacement rule in one place; a thrown
    // Error becomes nullopt, which tells the walker to go on into the parts.
    try {
      return expression(node);
    } catch (const Error&) {
      return std::nullopt;
    }
  }
  std::optional<ConditionalExpr> try_condition(const ConditionalExpr& node) override {
    log.push_back(to_text(node));
    return node;
  }
  PyElement element(const PyElement& node) override {
    log.push_back("element " + node.name);
    return node;
  }
  PyPlaceholder placeholder(const PyPlaceholder& node) override {
    log.push_back("placeholder " + node.name);
    // This method has no empty result to return, so a refusal can only leave as an exception.
    if (raise_placeholders) modeling_error("no placeholder");
    return node;
  }
  DecisionVar decision_var(const DecisionVar& node) override { return node; }
  PySubscript subscript(const PySubscript& node) override { return node; }

  bool raise_composites = false;
  bool raise_placeholders = false;
  std::vector<std::string> log;
};

TEST(Replace, OfferProtocol) {
  Expression a_plus_2 = sum_of({scalar("a"), lit(2)}, "A");
  ScriptedReplacer r;
  // The walker works on r itself and not on a copy, since the offers are read from r.log
  // afterwards; r therefore has to outlive it.
  ExprReplacer walker(r);
  Expression out = walker.replace_expr(a_plus_2);
  // The node itself, then its terms; no folding of the new literal terms,
  // and the rebuilt sum has lost its custom LaTeX.
  EXPECT_EQ(r.log, (std::vector<std::string>{"a + 2", "a", "2"}));
  EXPECT_EQ(to_text(out), "1 + 2");
  EXPECT_FALSE(out.custom_latex());

  // A failed offer of a composite node is dropped and its parts are walked.
  ScriptedReplacer raising;
  raising.raise_composites = true;
  ExprReplacer w2(raising);
  // The refusal of "a + 2" does not reach the caller: a is then offered and becomes 1, 2 stays,
  // and the sum is rebuilt from them.
  EXPECT_EQ(to_text(w2.replace_expr(a_plus_2)), "1 + 2");

  // A failed offer of a subscripted variable ends the walk.
  ScriptedReplacer no_placeholders;
  no_placeholders.raise_placeholders = true;
  ExprReplacer w3(no_placeholders);
  // The p in p[0] is offered through placeholder(), and its error comes out of replace_expr
  // unchanged.
  EXPECT_EQ(message_of([&] { w3.replace_expr(at(placeholder("p", 1), {lit(0)})); }),
            "no placeholder");
}

// The constraint x == 1 would turn into 0 == 1, which has no decision variable left.
// replace_problem therefore throws the same error as building such a constraint directly.
TEST(Replace, RebuiltConstraintKeepsItsChecks) {
  Expression x = Expression(binary_var("x"));
  PyProblem p;
  p.add_constraint(PyConstraint::try_new("c", PyConstraintSense::Equal, x, lit(1), {}));
  // Every decision variable becomes the literal 0.
  class ToZero final : public Replacer {
   public:
    Expression expression(const Expression& n) override {
      // x stands in the constraint as an expression of its own, so this override is where it is
      // replaced; the remaining overrides return their nodes unchanged.
      return n.kind() == ExprKind::DecisionVar ? lit(0) : n;
    }
    std::optional<Expression> try_expression(const Expression& n) override { return expression(n); }
    std::optional<ConditionalExpr> try_condition(const ConditionalExpr& n) override { return n; }
    PyElement element(const PyElement& n) override { return n; }
    PyPlaceholder placeholder(const PyPlaceholder& n) override { return n; }
    DecisionVar decision_var(const DecisionVar& n) override { return n; }
    PySubscript subscript(const PySubscript& n) override { return n; }
  } to_zero;
  ExprReplacer walker(to_zero);
  EXPECT_EQ(message_of([&] { walker.replace_problem(p); }),
            "Constraint expression does not contain a decision variable");
}

}  // namespace
}  // namespace quennic
