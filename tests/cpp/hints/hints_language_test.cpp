// The detector's term language, the lowering of model trees into terms, the
// analysis of the e-graph over them, and the reading of classes back into
// model values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "hints/lower.hpp"
#include "hints/readback.hpp"
#include "hints_helpers.hpp"
#include "model/print/printer.hpp"
#include "model_builders.hpp"

namespace quennic::hints {
namespace {

using namespace build;
using namespace testing;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every child gets id 0, since reading a word depends only on the word and the number of children.
// No e-graph is involved, so the ids need not name a class.
std::optional<DetectorTerm> read(std::string_view word, std::size_t children = 0) {
  return DetectorTerm::from_op(word, std::vector<Id>(children, 0));
}
// Rejection becomes the text "refused", so that accepted and rejected words can share one table.
std::string read_text(std::string_view word, std::size_t children = 0) {
  auto t = read(word, children);
  return t ? t->debug_text() : "refused";
}

// ---- the node reader --------------------------------------------------------

TEST(TermReader, WordsAndChildCounts) {
  struct Row {
    std::string_view word;
    std::size_t children;
    std::string expected;
  };
  // The child count is part of the match: "-" is Neg with one child and is refused with none or
  // two, while "-1" is a number. Case matters as well, as Integer is a variable kind and INTEGER a
  // data type. 9007199254740993 is 2^53 + 1, which no double holds, so it shows that integers are
  // not read through a double. 1e400 overflows to infinity, and -1e-400 underflows to a zero that
  // prints without a sign.
  const Row rows[] = {
      {"list", 0, "List([])"},
      {"list", 3, "List([0, 0, 0])"},
      {"-", 1, "Neg(0)"},
      {"-", 2, "refused"},
      {"-", 0, "refused"},
      {"-1", 0, "Float(-1)"},
      {"+", 2, "Add(BinOpArgs([0, 0]))"},
      {"||", 2, "Or(BinOpArgs([0, 0]))"},
      {"sum", 3, "Sum(ReductionArgs([0, 0, 0]))"},
      {"dv", 5, "DecisionVar(DecisionVar([0, 0, 0, 0, 0]))"},
      {"min", 1, "refused"},
      {"abs", 2, "refused"},
      {"constraint", 2, "refused"},
      {"Integer", 0, "DVarKind(Integer)"},
      {"INTEGER", 0, "DataType(INTEGER)"},
      {"integer", 0, "refused"},
      {"[=]", 0, "ComparisonOpKind(Equal)"},
      {"[>=]", 0, "ComparisonOpKind(GreaterThanEqual)"},
      {"=", 0, "refused"},
      {"none", 0, "Nothing(Nothing)"},
      {"None", 0, "refused"},
      {"true", 0, "Bool(true)"},
      {"''", 0, "StringLit(\"\")"},
      {"'it's'", 0, "StringLit(\"it's\")"},
      {"'a\\nb'", 0, "StringLit(\"a\\nb\")"},
      {"'\\u{e9}\\x41'", 0,
       "StringLit(\"\xc3\xa9"
       "A\")"},
      {"'", 0, "refused"},
      {"'\\q'", 0, "refused"},
      {"'a\"b'", 0, "refused"},
      {"?", 0, "refused"},
      {"1", 0, "Float(1)"},
      {"inf", 0, "Float(inf)"},
      {"-Infinity", 0, "Float(-inf)"},
      {"+1.5", 0, "Float(1.5)"},
      {".5", 0, "Float(0.5)"},
      {"5.", 0, "Float(5)"},
      {"1E+3", 0, "Float(1000)"},
      {"1e400", 0, "Float(inf)"},
      {"-1e-400", 0, "Float(0)"},
      {"9007199254740993", 0, "Float(9007199254740993)"},
      {".", 0, "refused"},
      {"e3", 0, "refused"},
      {"1e", 0, "refused"},
      {"1.2.3", 0, "refused"},
      {"0x10", 0, "refused"},
      {"1_000", 0, "refused"},
  };
  for (const Row& r : rows) EXPECT_EQ(read_text(r.word, r.children), r.expected) << r.word;
  // 1, 1.0 and 1e0 are one number; 0 and -0 too, with one hash; NaN equals
  // NaN and follows every number.
  EXPECT_EQ(*read("1"), *read("1.0"));
  EXPECT_EQ(*read("1"), *read("1e0"));
  EXPECT_EQ(*read("0"), *read("-0"));
  // Equal terms must also hash alike, or a hash lookup with -0.0 could miss a node stored as 0.
  EXPECT_EQ(read("0")->hash(), read("-0.0")->hash());
  EXPECT_EQ(*read("NaN"), *read("nan"));
  // The sign of a NaN must not reach the hash either, as the two count as equal.
  EXPECT_EQ(read("NaN")->hash(), read("-nan")->hash());
  EXPECT_LT(*read("inf"), *read("nan"));
}

// These readers return either a value or a message. std::get throws if the reader accepted the
// word, so an unexpected success fails the test too.
TEST(TermReader, LeafReaderMessages) {
  // A lone quote is both the first and the last character, so checks of the two ends alone would
  // let it pass. It has a message of its own.
  EXPECT_EQ(std::get<std::string>(read_string_lit("'")), "Premature end of string literal: \"'\"");
  EXPECT_EQ(std::get<std::string>(read_string_lit("ab")),
            "String literal must start with a single quote");
  EXPECT_EQ(std::get<std::string>(read_string_lit("'ab")),
            "String literal must end with a single quote");
  EXPECT_EQ(std::get<std::string>(read_nothing("None")), "Expected `none', but got \"None\"");
}

TEST(TermOrder, KindFirstThenPayload) {
  // A huge number still precedes the data type FLOAT, because the kinds are compared before any
  // payload.
  EXPECT_LT(*read("1e300"), *read("FLOAT"));
  auto list = [](std::vector<Id> ids) { return DetectorTerm::op(TermKind::List, ids); };
  // A list that is a prefix of another comes first.
  EXPECT_LT(list({1, 2}), list({1, 2, 0}));
  // The first differing entry decides, here 2 against 3, before the lengths are looked at.
  EXPECT_LT(list({1, 2, 9}), list({1, 3}));
  EXPECT_LT(*read("false"), *read("true"));
  EXPECT_LT(*read("-inf"), *read("-9223372036854775808"));
  // The left side is the largest 64-bit integer and the right side is 2^63, one more. Converted to
  // double, the left would round up to 2^63 and the two would tie, so an integer and a float must
  // be compared without that conversion.
  EXPECT_LT(*read("9223372036854775807"), *read("9223372036854775808"));
  EXPECT_LT(*read("2.5"), *read("3"));
  // Names are ordered by their text, whichever was interned first.
  auto b = DetectorTerm::string(Symbol::intern("order-test-b"));
  auto a = DetectorTerm::string(Symbol::intern("order-test-a"));
  EXPECT_LT(a, b);
  // Long lists keep their entries out of line and still compare and copy.
  std::vector<Id> many{9, 8, 7, 6, 5, 4, 3, 2};
  DetectorTerm l = list(many), copy = l;
  EXPECT_EQ(copy, l);
  EXPECT_EQ(copy.hash(), l.hash());
  EXPECT_EQ(std::vector<Id>(copy.children().begin(), copy.children().end()), many);
  // Building a term directly with a wrong child count throws, whereas from_op returns an empty
  // optional for the same mistake.
  EXPECT_THROW(DetectorTerm::op(TermKind::Add, {1}), std::logic_error);
}

// ---- lowering -------------------------------------------------------------

std::string lowered(const Expression& e) {
  // sexpr without an id prints from the last term of the list, so this relies on the writer
  // placing the root after all its children.
  TermWriter w;
  w.expr(e);
  return sexpr(w.terms());
}
std::string lowered(const ConditionalExpr& c) {
  TermWriter w;
  w.condition(c);
  return sexpr(w.terms());
}

TEST(Lowering, ExpressionsAsTerms) {
  // The children of a placeholder are its name, data type, jagged flag, number of dimensions and
  // declared shape, with "none" for a part that is not given.
  const std::string N = "(placeholder 'N' none false 0 none)";
  Expression a = scalar("a"), b = scalar("b"), c = scalar("c");
  const std::string A = "(placeholder 'a' none false 0 none)",
                    B = "(placeholder 'b' none false 0 none)",
                    C = "(placeholder 'c' none false 0 none)";
  EXPECT_EQ(lowered(lit(3)), "3");
  EXPECT_EQ(lowered(lit(9007199254740993)), "9007199254740993");
  EXPECT_EQ(lowered(flt(2.5)), "2.5");
  // Operators have exactly two children in the term language, so a sum of three is nested to the
  // left.
  EXPECT_EQ(lowered(sum_of({a, b, c})), "(+ (+ " + A + " " + B + ") " + C + ")");
  // There is no subtraction term: a - b becomes a + (-1 * b), and below a / b becomes a * b ** -1.
  // Rules on sums and products then cover both.
  EXPECT_EQ(lowered(sub(a, b)), "(+ " + A + " (* -1 " + B + "))");
  EXPECT_EQ(lowered(try_div(a, b)), "(* " + A + " (** " + B + " -1))");
  // An operation without operands lowers to its neutral element: 0 for a sum, 1 for a product, inf
  // for a minimum and -inf for a maximum.
  EXPECT_EQ(lowered(sum_of({})), "0");
  EXPECT_EQ(lowered(product_of({})), "1");
  EXPECT_EQ(lowered(min_of({})), "inf");
  EXPECT_EQ(lowered(max_of({})), "-inf");
  // One operand stands for itself, with no operator around it.
  EXPECT_EQ(lowered(min_of({a})), A);
  auto cmp = compare(ComparisonOpKind::LessThan, a, lit(1));
  const std::string CMP = "(cmp [<] " + A + " 1)";
  EXPECT_EQ(lowered(logical(LogicalOpKind::And, {cmp, cmp, cmp})),
            "(&& (&& " + CMP + " " + CMP + ") " + CMP + ")");
  // Empty conditions follow the same idea: And of nothing holds, while Or and Xor of nothing do
  // not.
  EXPECT_EQ(lowered(logical(LogicalOpKind::And, {})), "true");
  EXPECT_EQ(lowered(logical(LogicalOpKind::Or, {})), "false");
  EXPECT_EQ(lowered(logical(LogicalOpKind::Xor, {})), "false");
  // The worked example of a one-hot sum.
  PyElement i = element("i", lit(0), scalar("N"));
  const std::string I = "(elem 'i' 0 (range 0 " + N + "))";
  DecisionVar x = binary_var("x", {scalar("N")});
  // The children of a sum are the list of its elements, its condition and its operand. The element
  // is written out in full wherever it is used, so it appears both in the list and as the
  // subscript.
  EXPECT_EQ(lowered(sum_over(i, at(x, {Expression(i)}))),
            "(sum (list " + I + ") none (subscript (dv 'x' (list " + N + ") Binary 0 1) 0 (list " +
                I + ")))");
  EXPECT_EQ(lowered(Expression(binary_var("s"))), "(dv 's' (list) Binary 0 1)");
  // Declared shapes, data types, jagged arrays, array lengths.
  PyPlaceholder d = PyPlaceholder::make(
      "d", std::nullopt, std::vector<std::optional<Expression>>{lit(2), std::nullopt},
      PyDataType::INTEGER, true, std::nullopt, std::nullopt);
  // The number of dimensions was not passed to make. The 2 comes from the declared shape, whose
  // second entry is unknown and becomes "none".
  EXPECT_EQ(lowered(Expression(d)), "(placeholder 'd' INTEGER true 2 (list 2 none))");
  EXPECT_EQ(lowered(Expression(d.length_at(1))),
            "(arr-len (placeholder 'd' INTEGER true 2 (list 2 none)) 1)");
}

TEST(Lowering, ConstraintRootAndSense) {
  PyConstraint c{"c", PyConstraintSense::LessThanEq, scalar("a"), lit(1), {}};
  TermList terms = constraint_terms(c);
  // The sense is the first term written, ahead of both sides of the constraint.
  EXPECT_EQ(terms.front().debug_text(), "ComparisonOpKind(LessThanEqual)");
  EXPECT_EQ(sexpr(terms), "(constraint [<=] (placeholder 'a' none false 0 none) 1)");
  // The root reaches the sense through child 0, which is the position of that first term.
  EXPECT_EQ(terms.back().children()[0], 0u);
  c.sense = PyConstraintSense::GreaterThanEq;
  EXPECT_EQ(constraint_terms(c).front().debug_text(), "ComparisonOpKind(GreaterThanEqual)");
}

// ---- analysis ---------------------------------------------------------------

struct Graph {
  TermEGraph eg;
  // Rebuilding completes the pending unions and analysis updates before anything is read. Folding
  // may have merged the new class into another, hence the final find: the id returned is the
  // canonical one at that time, and a later union can make it stale.
  Id add(std::string_view text) {
    Id id = add_text(eg, text);
    eg.rebuild();
    return eg.find(id);
  }
  std::string data(std::string_view text) { return debug_text(eg[add(text)].data); }
};

// The printed datum of a folded class. Folded constants cost 0, which other tests use to tell
// whether a term was folded.
std::string constant(std::string value, std::string hint = "Scalar") {
  return "AnalysisData { cost: 0, value: Value(" + value + "), type_hint: " + hint + " }";
}

TEST(Analysis, FoldsConstants) {
  struct Row {
    std::string_view term;
    std::string expected;
  };
  // The remainder takes the sign of its first operand, so -7 % 3 is -1 and 7 % -3 is 1. A minimum
  // or maximum ignores a NaN when the other side is a number. 3037000499 squared is
  // 9223372030926249001, still below 2^63, so it must come out to the last digit. Negating the
  // smallest 64-bit integer gives 2^63, which does not fit and turns into a float.
  const Row rows[] = {
      {"(+ 1 2)", constant("Float(3)")},
      {"(recip 0)", constant("Float(inf)")},
      {"(ln 0)", constant("Float(-inf)")},
      {"(ln -1)", constant("Float(NaN)")},
      {"(** 0 -1)", constant("Float(inf)")},
      {"(** nan 0)", constant("Float(1)")},
      {"(% 7 3)", constant("Float(1)")},
      {"(% -7 3)", constant("Float(-1)")},
      {"(% 7 -3)", constant("Float(1)")},
      {"(min nan 1)", constant("Float(1)")},
      {"(max 1 nan)", constant("Float(1)")},
      {"(list 1 2)", constant("List([Float(1), Float(2)])", "Any")},
      {"(list)", constant("List([])", "Any")},
      {"(range 0 5)", constant("Range(RangeObject { start: 0, end: 5 })", "Any")},
      {"(! true)", constant("Bool(false)", "Bool")},
      {"(^ true false)", constant("Bool(true)", "Bool")},
      {"(ceil 2.5)", constant("Float(3)")},
      {"'n'", constant("StringLit(\"n\")", "String")},
      // Integers stay exact: beyond 2^53, at the edges of the 64-bit range,
      // and in integer powers (2^63, a float, prints its shortest digits).
      {"(+ 9007199254740993 0)", constant("Float(9007199254740993)")},
      {"(* 3037000499 3037000499)", constant("Float(9223372030926249001)")},
      {"(- -9223372036854775808)", constant("Float(9223372036854776000)")},
      {"(abs -9223372036854775808)", constant("Float(9223372036854776000)")},
      {"(** 3 39)", constant("Float(4052555153018976267)")},
      {"(+ 9223372036854775807 1)", constant("Float(9223372036854776000)")},
  };
  for (const Row& r : rows) {
    // A new graph for each row keeps the constants and unions of earlier rows out of the result.
    Graph g;
    EXPECT_EQ(g.data(r.term), r.expected) << r.term;
  }
  // (% 7.5 2), (% 7 0), (% nan 2) and a minimum edge stay unfolded.
  for (std::string_view t : {"(% 7.5 2)", "(% 7 0)", "(% nan 2)", "(% -9223372036854775808 -1)"}) {
    Graph g;
    // A nonzero cost means that no constant was found. The last of these terms matters most: in
    // C++ the smallest 64-bit integer % -1 is undefined, because the quotient overflows, so it
    // must not be computed as plain integers.
    EXPECT_NE(g.eg[g.add(t)].data.cost, 0u) << t;
  }
}

TEST(Analysis, FoldedClassHoldsItsConstantAndOneTimesItself) {
  Graph g;
  Id sum = g.add("(+ 1 2)");
  // The Add node leaves the class once its value is known, and only the literal remains.
  EXPECT_EQ(g.eg[sum].nodes.size(), 1u);
  EXPECT_EQ(g.eg[sum].nodes[0].debug_text(), "Float(3)");
  EXPECT_EQ(look(g.eg, "3"), sum);
  EXPECT_EQ(look(g.eg, "(+ 1 2)"), sum);  // still found by the memo
  // The start (+ 0 0) folds to 0 first, so this range ends up in the same class as (range 0 3).
  Id range = g.add("(range (+ 0 0) 3)");
  EXPECT_EQ(g.eg[range].nodes.size(), 1u);
  EXPECT_EQ(look(g.eg, "(range 0 3)"), range);
  // Of the products that fold to 3, only 1 * 3 stays: 3 * 1, 1.5 * 2 and
  // 1 * (1 * 3) are found by the memo but are not in the class.
  for (std::string_view t : {"(* 3 1)", "(* 1.5 2)", "(* 1 (* 1 3))", "(* 1 3)", "(* 1 (+ 1 2))"}) {
    EXPECT_EQ(g.add(t), sum) << t;
  }
  std::vector<std::string> nodes;
  for (const DetectorTerm& n : g.eg[sum].nodes) nodes.push_back(n.debug_text());
  // Ids depend on the order in which terms were added, so the id of 1 is looked up rather than
  // written down.
  const Id one = *look(g.eg, "1");
  // The product refers to the class it is in: 3 = 1 * 3, with the class of 3 as its own second
  // child.
  EXPECT_EQ(nodes, (std::vector<std::string>{
                       "Mul(BinOpArgs([" + std::to_string(one) + ", " + std::to_string(sum) + "]))",
                       "Float(3)"}));
  EXPECT_EQ(g.add("(* 1 1)"), one);
  // For the number 1 these are the literal and 1 * 1.
  EXPECT_EQ(g.eg[one].nodes.size(), 2u);
}

TEST(Analysis, TypeHintsAndCosts) {
  // The two placeholders differ in their number of dimensions, 0 and 1, and that alone makes the
  // first a Scalar and the second Any.
  const std::string P0 = "(placeholder 'p' none false 0 none)";
  const std::string P1 = "(placeholder 'q' none false 1 none)";
  const std::string X = "(dv 'x' (list) Binary 0 1)";
  const std::string Y = "(dv 'y' (list 3) Binary 0 1)";
  const std::string CMP = "(cmp [<] " + P0 + " 1)";
  struct Row {
    std::string term;
    std::string hint;
  };
  // An operator passes on what its operands are: (+ p x) is Scalar with two scalars, while abs of
  // an array is Any. && is Bool only if both sides are, so (&& 1 true) is Any. A subscript that
  // uses up the one dimension of y gives a Scalar.
  const Row rows[] = {
      {P0, "Scalar"},
      {P1, "Any"},
      {"(elem 'i' 0 (range 0 3))", "Scalar"},
      {"(elem 'i' 1 " + P1 + ")", "Any"},
      {X, "Scalar"},
      {Y, "Any"},
      {"(subscript " + Y + " 0 (list 1))", "Scalar"},
      {"(arr-len " + P1 + " 0)", "Scalar"},
      {CMP, "Bool"},
      {"(&& true " + CMP + ")", "Bool"},
      {"(&& 1 true)", "Any"},
      {"(constraint [=] " + X + " 1)", "Any"},
      {"(sum (list (elem 'i' 0 (range 0 3))) none " + X + ")", "Any"},
      {"(sum (list (elem 'i' 0 (range 0 3))) " + CMP + " " + X + ")", "Any"},
      {"(range 0 " + P0 + ")", "Any"},
      {"(+ " + P0 + " " + X + ")", "Scalar"},
      {"(abs " + P1 + ")", "Any"},
  };
  for (const Row& r : rows) {
    Graph g;
    EXPECT_EQ(type_hint_name(g.eg[g.add(r.term)].data.type_hint), r.hint) << r.term;
  }
  // A list counts its entries on top of their costs.
  Graph g;
  // One for the list itself, two for its entries, 0 for the constant 1 and 1 for the placeholder:
  // 4 in all.
  EXPECT_EQ(g.eg[g.add("(list 1 " + P0 + ")")].data.cost, 1u + 2u + 0u + 1u);
}

TEST(Analysis, MergeKeepsTheSmallerDatum) {
  TermAnalysis a;
  // The constant is made in place: GCC 12 can warn of an uninitialised
  // vector inside a Value moved into the variant.
  auto num = [](double v) {
    using Datum = std::variant<DetectorTerm, Value>;
    return AnalysisData{0, Datum(std::in_place_type<Value>, Number(v)), TypeHint::Scalar};
  };
  AnalysisData into = num(2);
  // Costs are equal here, so the values decide: 1 is below 2 and replaces it.
  EXPECT_TRUE(a.merge(into, num(1)).into_changed);
  EXPECT_EQ(debug_text(into), constant("Float(1)"));
  into = num(1);
  // Merging equal data must report no change on either side, or parents would be analysed again
  // for nothing.
  auto flags = a.merge(into, num(1));
  EXPECT_FALSE(flags.into_changed);
  EXPECT_FALSE(flags.other_changed);
  EXPECT_TRUE(into.exact);
  // Two different constants in one class: the smaller is kept, and neither
  // side is exact any more, so the parents of both fold again.
  into = num(kNaN);
  // NaN sorts after every number, so 5 wins although it is the incoming side. The other side is
  // reported as changed too, because it loses its exactness.
  flags = a.merge(into, num(5));
  EXPECT_TRUE(flags.into_changed);
  EXPECT_TRUE(flags.other_changed);
  EXPECT_EQ(debug_text(into), constant("Float(5)"));
  EXPECT_FALSE(into.exact);
  // This datum costs 3 against 0, so the constant stays. The side that held the term now has a
  // constant, hence other_changed.
  AnalysisData term{3, DetectorTerm::nothing(), TypeHint::Any};
  flags = a.merge(into, term);
  EXPECT_FALSE(flags.into_changed);
  EXPECT_TRUE(flags.other_changed);
  EXPECT_FALSE(into.exact);
  // A class that has met two constants keeps its own against a third,
  // smaller or not; a class that meets such a class takes its constant.
  EXPECT_TRUE(into.settled);
  // 1 is smaller than 5 and would win by the plain rule, but the settled class does not move
  // again.
  flags = a.merge(into, num(1));
  EXPECT_FALSE(flags.into_changed);
  EXPECT_TRUE(flags.other_changed);
  EXPECT_EQ(debug_text(into), constant("Float(5)"));
  AnalysisData fresh = num(7);
  flags = a.merge(fresh, into);
  EXPECT_TRUE(flags.into_changed);
  EXPECT_EQ(debug_text(fresh), constant("Float(5)"));
  // The settled mark travels with the constant, so the class that took it is now fixed as well.
  EXPECT_TRUE(fresh.settled);
  // Through the e-graph: x and (+ x 0) keep x's datum.
  Graph g;
  Id x = g.add("(placeholder 'x' none false 0 none)");
  Id x0 = g.add("(+ (placeholder 'x' none false 0 none) 0)");
  g.eg.unite(x, x0);
  g.eg.rebuild();
  // (+ x 0) costs more than the bare placeholder, so after the union the class keeps the datum of
  // x, at cost 1.
  EXPECT_EQ(g.eg[x].data.cost, 1u);
  EXPECT_EQ(std::get<DetectorTerm>(g.eg[x].data.value).kind(), TermKind::Placeholder);
}

// A folded number is exact while no fold on the way rounded, overflowed,
// underflowed or met an infinity or NaN, and a class stays exact only while
// every term it meets is.
TEST(Analysis, ExactFolds) {
  // Exactness concerns the steps, not only the final value: (0.1 + 0.2) - 0.30000000000000004 is 0
  // but inexact, since the inner sum was rounded. 2^63 + 1 needs 64 significant bits and a double
  // has 53, so adding 2 to the largest integer rounds, while adding 1 gives 2^63 exactly. 3^39
  // fits in 64 bits and 3^41 does not. 1e-200 squared underflows to 0, but 0 * 1e-200 really is 0.
  // A logarithm counts as inexact even for (ln 1).
  const std::pair<std::string_view, bool> rows[] = {
      {"(+ 1 2)", true},
      {"(+ 0.1 0.2)", false},
      {"(+ 0.1 (- 0.1))", true},
      {"(+ 9223372036854775807 1)", true},  // 2^63 is a double
      {"(+ 9223372036854775807 2)", false},
      {"(* 0.5 0.5)", true},
      {"(* 0.1 3)", false},
      {"(* 1e200 1e200)", false},
      {"(* 1e-200 1e-200)", false},
      {"(* 0 1e-200)", true},
      {"(recip 4)", true},
      {"(recip 3)", false},
      {"(recip 0)", false},
      {"(** 2 -1)", true},
      {"(** 3 -1)", false},
      {"(** 0.5 3)", true},
      {"(** 2 0.5)", false},
      {"(** 3 39)", true},
      {"(** 3 41)", false},
      {"(** -1 1001)", true},
      {"(ln 1)", false},
      {"(abs -2.5)", true},
      {"(floor 2.5)", true},
      {"(min 1 2)", true},
      {"(min nan 2)", false},
      {"inf", false},
      {"(+ (+ 0.1 0.2) (- 0.30000000000000004))", false},
      {"(% 7 3)", true},
  };
  for (const auto& [term, exact] : rows) {
    Graph g;
    const AnalysisData& d = g.eg[g.add(term)].data;
    // The exact flag is of interest only for a folded class, so a row that did not fold stops the
    // test here.
    ASSERT_TRUE(constant_of(d)) << term;
    EXPECT_EQ(d.exact, exact) << term;
  }
  // The literal meets a rounded fold of the same value: its class is no
  // longer exact, and neither is a fold over it.
  Graph g;
  const Id literal = g.add("0.30000000000000004");
  // Doubling a float only changes its exponent, so this product is exact as long as its operand
  // is.
  const Id doubled = g.add("(* 2 0.30000000000000004)");
  EXPECT_TRUE(g.eg[literal].data.exact);
  EXPECT_TRUE(g.eg[doubled].data.exact);
  // 0.1 + 0.2 rounds to the very double of the literal, so the two classes become one and the
  // literal loses its exactness.
  EXPECT_EQ(g.add("(+ 0.1 0.2)"), literal);
  EXPECT_FALSE(g.eg[literal].data.exact);
  // Nothing was added over this class. The change reached it as a parent of the literal, during
  // the rebuild inside add.
  EXPECT_FALSE(g.eg[doubled].data.exact);
}

// ---- read-back --------------------------------------------------------------

// `e` written into an e-graph and read back from its root class.
std::optional<Expression> round_trip(const Expression& e) {
  TermWriter w;
  w.expr(e);
  TermEGraph eg;
  Id root = eg.add_expr(w.terms());
  eg.rebuild();
  return ClassReader(eg).expr(root);
}

TEST(ReadBack, ModelValuesSurviveTheRoundTrip) {
  Expression n = scalar("N");
  PyElement i = element("i", lit(0), n);
  PyElement k = element("k", Set(placeholder("A", 2)));
  // j runs over the values of k, which itself runs over the rows of A, so reading j back means
  // rebuilding a chain of elements.
  PyElement j = element("j", Set(Box<PyElement>(k)));
  DecisionVar x = binary_var("x", {n, n});
  // The lower bound is a whole array and the upper one a subscripted array, which covers two
  // different forms of a bound.
  DecisionVar z =
      bounded_var(DecisionVarKind::Integer, "z", {lit(3)}, placeholder("lo", 1),
                  DecisionVarBound(Box<PySubscript>(placeholder("hi", 2).try_index({lit(0)}))));
  PyPlaceholder d = PyPlaceholder::make(
      "d", std::nullopt, std::vector<std::optional<Expression>>{lit(2), std::nullopt},
      PyDataType::FLOAT, true, std::nullopt, std::nullopt);
  auto cond =
      logical(LogicalOpKind::Or, {compare(ComparisonOpKind::NotEqual, Expression(i), lit(2)),
                                  compare(ComparisonOpKind::LessThan, n, lit(9))});
  // Sums, maxima and conditions have two operands here. Lowering nests longer ones in pairs and
  // the reader keeps that nesting, so a flat operation of three would not compare equal.
  const Expression cases[] = {
      lit(3),
      lit(9007199254740993),
      lit(std::numeric_limits<std::int64_t>::min()),
      flt(2.5),
      flt(1e300),
      at(x, {Expression(i), add(Expression(j), lit(1))}),
      Expression(z),
      Expression(d),
      Expression(d.length_at(1)),
      sum_over(i, at(x, {Expression(i), lit(0)}), cond),
      unary(UnaryOpKind::Floor, modulo(n, lit(4))),
      power(n, flt(0.5)),
      max_of({n, lit(1)}),
  };
  for (const Expression& e : cases) {
    auto back = round_trip(e);
    ASSERT_TRUE(back) << debug_text(e);
    EXPECT_EQ(*back, e) << debug_text(e) << "\n" << debug_text(*back);
  }
  // Custom LaTeX texts and descriptions do not come back.
  PyPlaceholder p =
      PyPlaceholder::make("p", 0, std::nullopt, std::nullopt, false, "a description", "\\pi");
  EXPECT_EQ(debug_text(*round_trip(Expression(p))), debug_text(Expression(placeholder("p"))));
}

TEST(ReadBack, NumbersSizesAndLiterals) {
  TermEGraph eg;
  // The reader is made while the graph is still empty and must see the terms added later, so one
  // reader serves all the checks.
  ClassReader r(eg);
  auto expr = [&](std::string_view t) { return debug_text(*r.expr(add_text(eg, t))); };
  auto size = [&](std::string_view t) { return r.size(add_text(eg, t)); };
  // A whole number that fits in 64 bits comes back as an Integer, however it was written; -0.0
  // becomes plain 0.
  EXPECT_EQ(expr("3.0"), "NumberLit(PyNumberLit { value: Integer(3) })");
  EXPECT_EQ(expr("-0.0"), "NumberLit(PyNumberLit { value: Integer(0) })");
  EXPECT_EQ(expr("2.5"), "NumberLit(PyNumberLit { value: Float(2.5) })");
  EXPECT_EQ(expr("nan"), "NumberLit(PyNumberLit { value: Float(NaN) })");
  EXPECT_EQ(expr("-inf"), "NumberLit(PyNumberLit { value: Float(-inf) })");
  // 2^63 is one more than the largest 64-bit signed integer, so it stays a Float although it is
  // whole.
  EXPECT_EQ(expr("9223372036854775808"),
            "NumberLit(PyNumberLit { value: Float(9.223372036854776e18) })");
  EXPECT_EQ(size("3"), 3u);
  EXPECT_EQ(size("-0"), 0u);
  // This is 2^64 - 2048, the largest double below 2^64. Sizes are unsigned and may therefore
  // exceed the signed range.
  EXPECT_EQ(size("18446744073709549568"), 18446744073709549568u);
  for (std::string_view bad : {"-1", "2.5", "nan", "inf", "'x'"}) EXPECT_FALSE(size(bad)) << bad;
}

TEST(ReadBack, OperatorsNegationAndReciprocal) {
  TermEGraph eg;
  ClassReader r(eg);
  const std::string P = "(placeholder 'p' none false 0 none)";
  auto text = [&](std::string_view t) {
    auto e = r.expr(add_text(eg, t));
    return e ? to_text(*e) : std::string("fails");
  };
  EXPECT_EQ(text("(- 2)"), "-2");
  // A negated constant is just a number, but a negated term comes back as a product with -1.
  EXPECT_EQ(debug_text(*r.expr(add_text(eg, "(- " + P + ")"))),
            debug_text(mul(lit(-1), scalar("p"))));
  // The numerator is the float 1.0, not the integer 1, and the debug text tells them apart.
  EXPECT_EQ(debug_text(*r.expr(add_text(eg, "(recip " + P + ")"))),
            debug_text(try_div(flt(1.0), scalar("p"))));
  // A decision variable cannot be a divisor, so the reader reports failure instead of building the
  // quotient.
  EXPECT_EQ(text("(recip (dv 'x' (list) Binary 0 1))"), "fails");
  EXPECT_EQ(text("(+ 'a' 1)"), "fails");
  auto nested = r.expr(add_text(eg, "(+ " + P + " (+ 1 " + P + "))"));
  ASSERT_TRUE(nested);
  const auto& outer = nested->get<CommutativeOp>();
  // Two terms, not three: the inner sum is kept as an operand and is not flattened into the outer
  // one.
  ASSERT_EQ(outer.terms.size(), 2u);
  EXPECT_EQ(outer.terms[1].get<CommutativeOp>().terms.size(), 2u);
}

TEST(ReadBack, Conditions) {
  TermEGraph eg;
  ClassReader r(eg);
  const std::string P = "(placeholder 'p' none false 0 none)";
  const std::string C = "(cmp [<] " + P + " 1)";
  auto text = [&](std::string_view t) {
    // The outer optional is empty when the class cannot be read as a condition, the inner one when
    // it reads as "no condition".
    auto c = r.optional_condition(add_text(eg, t));
    if (!c) return std::string("fails");
    return *c ? debug_text(**c) : std::string("absent");
  };
  EXPECT_EQ(text("none"), "absent");
  // There is no literal for true or false among conditions, so they come back as the empty And and
  // the empty Or, the same forms that lower to them.
  EXPECT_EQ(text("true"), debug_text(logical(LogicalOpKind::And, {})));
  EXPECT_EQ(text("false"), debug_text(logical(LogicalOpKind::Or, {})));
  // Negation is carried into the comparison: not (p < 1) becomes p >= 1.
  EXPECT_EQ(text("(! " + C + ")"),
            debug_text(compare(ComparisonOpKind::GreaterThanEqual, scalar("p"), lit(1))));
  auto cmp = compare(ComparisonOpKind::LessThan, scalar("p"), lit(1));
  EXPECT_EQ(
      text("(&& (&& " + C + " " + C + ") " + C + ")"),
      debug_text(logical(LogicalOpKind::And, {logical(LogicalOpKind::And, {cmp, cmp}), cmp})));
  EXPECT_EQ(text("1"), "fails");
  // Only optional_condition accepts "none"; where a condition is required, it is a failure.
  EXPECT_FALSE(r.condition(add_text(eg, "none")));
}

TEST(ReadBack, ListsShapesSetsAndBounds) {
  TermEGraph eg;
  ClassReader r(eg);
  const std::string P = "(placeholder 'p' none false 0 none)";
  const std::string X = "(dv 'x' (list) Binary 0 1)";
  auto subs = [&](std::string_view t) {
    auto s = r.subscript_list(add_text(eg, t));
    return s ? display(*s) : std::string("fails");
  };
  EXPECT_EQ(subs("(list 1 2)"), "[1, 2]");
  EXPECT_EQ(subs("(list 9007199254740993)"), "[9007199254740993]");
  // A subscript needs at least one index, unlike the element list further down, which may be
  // empty.
  EXPECT_EQ(subs("(list)"), "fails");
  EXPECT_EQ(subs("(list 1 " + X + ")"), "fails");
  // A term that is not a list counts as a single subscript.
  EXPECT_EQ(subs(P), "[p]");

  auto shape = r.shape(add_text(eg, "(list 2 none)"));
  // Three levels can be empty: the result if the term is no shape, the shape if none was declared,
  // and each dimension if its length is unknown.
  ASSERT_TRUE(shape && *shape);
  EXPECT_EQ((*shape)->size(), 2u);
  EXPECT_FALSE((**shape)[1]);
  auto no_shape = r.shape(add_text(eg, "none"));
  ASSERT_TRUE(no_shape);
  EXPECT_FALSE(*no_shape);

  auto set_text = [&](std::string_view t) {
    auto s = r.set(add_text(eg, t));
    return s ? debug_text(std::get<PyRange>(*s)) : std::string("fails");
  };
  // A folded range comes back as the same integer range.
  EXPECT_EQ(set_text("(range 0 3)"), debug_text(PyRange{lit(0), lit(3)}));
  EXPECT_EQ(set_text("(range 0 " + P + ")"), debug_text(PyRange{lit(0), scalar("p")}));
  // A range whose start lies beyond its end keeps both numbers and is not turned into an empty
  // set.
  EXPECT_EQ(set_text("(range 5 2)"), debug_text(PyRange{lit(5), lit(2)}));

  auto bound = r.bound(add_text(eg, P));
  ASSERT_TRUE(bound);
  EXPECT_TRUE(std::holds_alternative<PyPlaceholder>(*bound));
  auto elements = r.element_list(add_text(eg, "(list)"));
  ASSERT_TRUE(elements);
  EXPECT_TRUE(elements->empty());
  // Each entry must be an element, so a number in the list makes the whole read fail.
  EXPECT_FALSE(r.element_list(add_text(eg, "(list 1)")));
  auto sum = r.expr(add_text(eg, "(sum (list (elem 'i' 0 (range 0 3))) none " + X + ")"));
  ASSERT_TRUE(sum);
  const auto& red = sum->get<ReductionOp>();
  EXPECT_EQ(red.index.name, "i");
  EXPECT_FALSE(red.condition);
  EXPECT_EQ(red.operand, Expression(binary_var("x")));
}

TEST(Lowering, DeepTreesEndInRecursionError) {
  Expression e = scalar("p");
  // The tree is built from the inside out in a loop, which reaches a depth of 200,000 without
  // recursive construction.
  for (int k = 0; k < 200'000; ++k) {
    e = CommutativeOp{CommutativeOpKind::Min, {e, lit(k)}, std::nullopt};
  }
  TermWriter w;
  // Recursion without a depth limit could exhaust the stack, which ends the process and cannot be
  // caught. The writer must give up earlier with an ordinary error.
  auto error = error_of([&] { w.expr(e); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), ErrorKind::RecursionError);
}

}  // namespace
}  // namespace quennic::hints
