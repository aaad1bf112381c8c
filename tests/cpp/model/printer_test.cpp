/*
 * Checks, string for string, how expression trees and decision variables print as plain text, as a
 * Repr form and as LaTeX. The *_rows functions build trees from a shared Fixture and pair each
 * with its three expected strings; expect_rows prints them through print_record, which enters at
 * the root's concrete record type. Later tests call the other entries directly: whole expressions,
 * number literals, decision variable rows and the escaping of special characters. Tests that
 * compare LaTeX also gather the expected strings and hand them to renders_with_katex in one call
 * at the end, so an expectation must be valid LaTeX as well as equal to the output.
 */
#include "model/print/printer.hpp"
#include "model/print/model_print.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "error/error.hpp"
#include "katex.hpp"
#include "model_builders.hpp"

namespace quennic {
namespace {

using namespace build;

// A tree printed through the entry of its root record type.
using Tree = std::variant<Expression, ConditionalExpr>;

// Two visits unwrap the tree: the outer one picks the Expression or ConditionalExpr handle, the
// inner one reaches the record held in its node. Printing therefore starts at that record and
// skips the step that treats the root as a child, so x ** 2 comes out as "x ** 2" here but as "(x
// ** 2)" from print on the Expression.
std::string print_record(const Tree& tree, PrintMode mode) {
  return std::visit(
      [&](const auto& handle) {
        // The lambda is generic, so overload resolution on the record's static type selects the
        // print function.
        return handle.node().visit([&](const auto& record) { return print(record, mode); });
      },
      tree);
}

// Rows are filled by position: name, tree, then the Text, Repr and Latex expectations. The three
// strings share one type, so swapping two of them compiles and only shows up as failing
// comparisons. The name serves only to label failures.
struct Row {
  std::string name;
  Tree tree;
  std::string text, repr, latex;
};

// x, y, z and n are scalar placeholders; a and V one-dimensional, b, L, U
// and W two-dimensional; i is an element over [0, n), j one over V.
struct Fixture {
  // The row functions unpack this struct with a structured binding that lists x, y, z, n, a, V, b,
  // i, j by position. Adding, removing or reordering a data member here means changing each of
  // those bindings too; a reordering among members of one type would still compile and silently
  // swap names.
  Expression x = scalar("x"), y = scalar("y"), z = scalar("z"), n = scalar("n");
  PyPlaceholder a = placeholder("a", 1), V = placeholder("V", 1), b = placeholder("b", 2);
  PyElement i = element("i", lit(0), scalar("n"));
  // Built over its own placeholder rather than the V member, but with the same name and dimension
  // count, so its Repr is exactly EJ.
  PyElement j = element("j", set_from(placeholder("V", 1)));

  Expression a_i() const { return at(a, {Expression(i)}); }
  Expression a_j() const { return at(a, {Expression(j)}); }
  // Puts a sum where an operand is expected, which is what brings out parentheses: plus1(x)
  // squared prints as "(x + 1) ** 2", while inside max it stays "x + 1".
  Expression plus1(Expression e) const { return sum_of({std::move(e), lit(1)}); }
  ConditionalExpr eq(Expression l, std::int64_t r) const {
    return compare(ComparisonOpKind::Equal, std::move(l), lit(r));
  }
};

// Repr fragments for the Fixture's members; each must spell the name and ndim given there. An
// element's Repr contains that of its whole range or set, which is why these are assembled from
// pieces.
const std::string PX = "Placeholder(name='x', ndim=0)";
const std::string PY = "Placeholder(name='y', ndim=0)";
const std::string PZ = "Placeholder(name='z', ndim=0)";
const std::string PN = "Placeholder(name='n', ndim=0)";
const std::string PA = "Placeholder(name='a', ndim=1)";
// Uses PN during initialization, so PN has to stay defined above it: variables at namespace scope
// are initialized in the order they appear.
const std::string EI = "Element(name='i', belong_to=(NumberLit(value=0), " + PN + "))";
const std::string EJ = "Element(name='j', belong_to=Placeholder(name='V', ndim=1))";
const std::string ONE = "NumberLit(value=1)";
const std::string TWO = "NumberLit(value=2)";

// Covers signs, precedence and nesting. Inside a sum, a negative literal or leading factor turns
// into a minus sign in Text and LaTeX: [x, [-2, y]] gives "x - 2 * y". Repr keeps the literal, as
// "+ NumberLit(value=-2) * ...", except for a coefficient of -1, Integer or Float, which becomes a
// bare minus in all three forms.
std::vector<Row> literal_and_arithmetic_rows() {
  Fixture f;
  const auto& [x, y, z, n, a, V, b, i, j] = f;
  // Standing first in a product, -2 has no plus to absorb its sign, so LaTeX wraps it: "(-2) \cdot
  // x". A sum within a sum and a product within a product print flat, whereas a power as the base
  // of a power, or a modulo as the right side of a modulo, keeps its parentheses. Building can
  // also reshape a tree before it is printed: 1 - x puts the literal last and prints "- x + 1",
  // and x / 2 becomes x * 2 ** -1.
  return {
      {"float 1.0", flt(1.0), "1", "NumberLit(value=1)", "1"},
      {"integer -3", lit(-3), "-3", "NumberLit(value=-3)", "(-3)"},
      {"float -0.0", flt(-0.0), "-0", "NumberLit(value=-0)", "(-0)"},
      {"sum [x, -3]", sum_of({x, lit(-3)}), "x - 3", PX + " + NumberLit(value=-3)", "x - 3"},
      {"sum [x, -2.5]", sum_of({x, flt(-2.5)}), "x - 2.5", PX + " + NumberLit(value=-2.5)",
       "x - 2.5"},
      {"sum [x, [-1, y]]", sum_of({x, product_of({lit(-1), y})}), "x - y", PX + " - " + PY,
       "x - y"},
      {"sum [x, [-1.0, y]]", sum_of({x, product_of({flt(-1.0), y})}), "x - y", PX + " - " + PY,
       "x - y"},
      {"sum [x, [-2, y]]", sum_of({x, product_of({lit(-2), y})}), "x - 2 * y",
       PX + " + NumberLit(value=-2) * " + PY, R"(x - 2 \cdot y)"},
      {"sum [x, [-2.5, y, z]]", sum_of({x, product_of({flt(-2.5), y, z})}), "x - 2.5 * y * z",
       PX + " + NumberLit(value=-2.5) * " + PY + " * " + PZ, R"(x - 2.5 \cdot y \cdot z)"},
      // The remaining factors of a signed product are judged against the product.
      {"sum [x, [-2, y + 1]]", sum_of({x, product_of({lit(-2), f.plus1(y)})}), "x - 2 * (y + 1)",
       PX + " + NumberLit(value=-2) * (" + PY + " + " + ONE + ")",
       R"(x - 2 \cdot \left(y + 1\right))"},
      {"1 - x", sub(lit(1), x), "- x + 1", "- " + PX + " + " + ONE, "- x + 1"},
      {"product [-1, x]", product_of({lit(-1), x}), "- x", "- " + PX, "- x"},
      {"product [-2, x]", product_of({lit(-2), x}), "-2 * x", "NumberLit(value=-2) * " + PX,
       R"((-2) \cdot x)"},
      {"x ** 2", power(x, lit(2)), "x ** 2", PX + " ** " + TWO, "x^{2}"},
      {"(x + 1) ** 2", power(f.plus1(x), lit(2)), "(x + 1) ** 2",
       "(" + PX + " + " + ONE + ") ** " + TWO, R"(\left(x + 1\right)^{2})"},
      {"x ** (y + 1)", power(x, f.plus1(y)), "x ** (y + 1)", PX + " ** (" + PY + " + " + ONE + ")",
       "x^{y + 1}"},
      {"(x ** 2) ** 3", power(power(x, lit(2)), lit(3)), "(x ** 2) ** 3",
       "(" + PX + " ** " + TWO + ") ** NumberLit(value=3)", R"(\left(x^{2}\right)^{3})"},
      {"(2 * x) ** 2", power(product_of({lit(2), x}), lit(2)), "(2 * x) ** 2",
       "(" + TWO + " * " + PX + ") ** " + TWO, R"(\left(2 \cdot x\right)^{2})"},
      {"x / 2", try_div(x, lit(2)), "x * 2 ** -1", PX + " * " + TWO + " ** NumberLit(value=-1)",
       R"(x \cdot 2^{(-1)})"},
      {"product [2, x % 3]", product_of({lit(2), modulo(x, lit(3))}), "2 * (x % 3)",
       TWO + " * (" + PX + " % NumberLit(value=3))", R"(2 \cdot \left(x \bmod 3\right))"},
      {"sum [x % 3, 1]", sum_of({modulo(x, lit(3)), lit(1)}), "x % 3 + 1",
       PX + " % NumberLit(value=3) + " + ONE, R"(x \bmod 3 + 1)"},
      {"x % (y % 3)", modulo(x, modulo(y, lit(3))), "x % (y % 3)",
       PX + " % (" + PY + " % NumberLit(value=3))", R"(x \bmod \left(y \bmod 3\right))"},
      {"(2 * x) % 3", modulo(product_of({lit(2), x}), lit(3)), "(2 * x) % 3",
       "(" + TWO + " * " + PX + ") % NumberLit(value=3)", R"(\left(2 \cdot x\right) \bmod 3)"},
      {"product [2, x ** 2]", product_of({lit(2), power(x, lit(2))}), "2 * x ** 2",
       TWO + " * " + PX + " ** " + TWO, R"(2 \cdot x^{2})"},
      {"product [x, [y, z]]", product_of({x, product_of({y, z})}), "x * y * z",
       PX + " * " + PY + " * " + PZ, R"(x \cdot y \cdot z)"},
      {"sum [x, [y, z]]", sum_of({x, sum_of({y, z})}), "x + y + z", PX + " + " + PY + " + " + PZ,
       "x + y + z"},
      {"min(x, y) ** 2", power(min_of({x, y}), lit(2)), "min(x, y) ** 2",
       "min(" + PX + ", " + PY + ") ** " + TWO, R"(\min\left(x, y\right)^{2})"},
      {"max(x + 1, 2)", max_of({f.plus1(x), lit(2)}), "max(x + 1, 2)",
       "max(" + PX + " + " + ONE + ", " + TWO + ")", R"(\max\left(x + 1, 2\right))"},
      {"min()", min_of({}), "min()", "min()", R"(\min\left(\right))"},
      {"empty sum", sum_of({}), "", "", ""},
      // A custom LaTeX text replaces the whole child, parentheses included.
      {"product [2, sum with LaTeX s]", product_of({lit(2), sum_of({x, lit(1)}, "s")}),
       "2 * (x + 1)", TWO + " * (" + PX + " + " + ONE + ")", R"(2 \cdot s)"},
  };
}

// Text and Repr enclose the argument themselves, so it needs no further parentheses. In LaTeX the
// same holds for abs, ceil and floor with their paired delimiters, but ln, log10 and log2 add
// parentheses only around an operator: "\ln x" and "\log_{2} \min\left(x, y\right)" go without,
// while x + 1, 2 * x and x ** 2 are wrapped.
std::vector<Row> unary_rows() {
  Fixture f;
  const auto& [x, y, z, n, a, V, b, i, j] = f;
  // A function here, called once per row for a new sum; in condition_rows the name x1 is a Repr
  // string instead.
  auto x1 = [&] { return f.plus1(x); };
  std::string rx1 = PX + " + " + ONE;
  return {
      {"abs(x + 1)", unary(UnaryOpKind::Abs, x1()), "|x + 1|", "abs(" + rx1 + ")",
       R"(\left| x + 1 \right|)"},
      {"ceil(x + 1)", unary(UnaryOpKind::Ceil, x1()), "ceil(x + 1)", "ceil(" + rx1 + ")",
       R"(\left\lceil x + 1 \right\rceil)"},
      {"floor(x % 3)", unary(UnaryOpKind::Floor, modulo(x, lit(3))), "floor(x % 3)",
       "floor(" + PX + " % NumberLit(value=3))", R"(\left\lfloor x \bmod 3 \right\rfloor)"},
      {"ln(x + 1)", unary(UnaryOpKind::Ln, x1()), "ln(x + 1)", "ln(" + rx1 + ")",
       R"(\ln \left(x + 1\right))"},
      {"ln(x)", unary(UnaryOpKind::Ln, x), "ln(x)", "ln(" + PX + ")", R"(\ln x)"},
      {"ln(2 * x)", unary(UnaryOpKind::Ln, product_of({lit(2), x})), "ln(2 * x)",
       "ln(" + TWO + " * " + PX + ")", R"(\ln \left(2 \cdot x\right))"},
      {"log10(x + 1)", unary(UnaryOpKind::Log10, x1()), "log10(x + 1)", "log10(" + rx1 + ")",
       R"(\log_{10} \left(x + 1\right))"},
      {"log2(x ** 2)", unary(UnaryOpKind::Log2, power(x, lit(2))), "log2(x ** 2)",
       "log2(" + PX + " ** " + TWO + ")", R"(\log_{2} \left(x^{2}\right))"},
      {"log2(min(x, y))", unary(UnaryOpKind::Log2, min_of({x, y})), "log2(min(x, y))",
       "log2(min(" + PX + ", " + PY + "))", R"(\log_{2} \min\left(x, y\right))"},
  };
}

// Text spells the logical operators "and", "or" and "xor", Repr uses &, | and ^, and LaTeX uses
// \land, \lor and \oplus. A logical operation with one term prints as that term alone, and one
// with no terms prints as an empty string in all three modes.
std::vector<Row> condition_rows() {
  Fixture f;
  const auto& [x, y, z, n, a, V, b, i, j] = f;
  // Fixes both operands so that the rows using it differ only in the comparison symbol.
  auto cmp = [&](ComparisonOpKind k) { return compare(k, x, y); };
  using K = ComparisonOpKind;
  using LK = LogicalOpKind;
  std::string x1 = PX + " == " + ONE, y2 = PY + " == " + TWO, z3 = PZ + " == NumberLit(value=3)";
  // The sides of a comparison at the root stay bare, even a power. Nested logical operators are
  // joined without parentheses, so the rows "or [and, z == 3]" and "and [x == 1, or]" hold
  // different trees but expect identical strings.
  return {
      {"x + 1 <= 2", compare(K::LessThanEqual, f.plus1(x), lit(2)), "x + 1 <= 2",
       PX + " + " + ONE + " <= " + TWO, R"(x + 1 \leq 2)"},
      {"==", cmp(K::Equal), "x == y", PX + " == " + PY, "x = y"},
      {"!=", cmp(K::NotEqual), "x != y", PX + " != " + PY, R"(x \neq y)"},
      {"<", cmp(K::LessThan), "x < y", PX + " < " + PY, "x < y"},
      {">", cmp(K::GreaterThan), "x > y", PX + " > " + PY, "x > y"},
      {">=", cmp(K::GreaterThanEqual), "x >= y", PX + " >= " + PY, R"(x \geq y)"},
      {"x ** 2 == 1 (no root parentheses in a comparison)", f.eq(power(x, lit(2)), 1),
       "x ** 2 == 1", PX + " ** " + TWO + " == " + ONE, "x^{2} = 1"},
      {"and", logical(LK::And, {f.eq(x, 1), f.eq(y, 2)}), "x == 1 and y == 2", x1 + " & " + y2,
       R"(x = 1 \land y = 2)"},
      {"or [and, z == 3]",
       logical(LK::Or, {logical(LK::And, {f.eq(x, 1), f.eq(y, 2)}), f.eq(z, 3)}),
       "x == 1 and y == 2 or z == 3", x1 + " & " + y2 + " | " + z3,
       R"(x = 1 \land y = 2 \lor z = 3)"},
      {"and [x == 1, or]",
       logical(LK::And, {f.eq(x, 1), logical(LK::Or, {f.eq(y, 2), f.eq(z, 3)})}),
       "x == 1 and y == 2 or z == 3", x1 + " & " + y2 + " | " + z3,
       R"(x = 1 \land y = 2 \lor z = 3)"},
      {"xor", logical(LK::Xor, {f.eq(x, 1), f.eq(y, 2)}), "x == 1 xor y == 2", x1 + " ^ " + y2,
       R"(x = 1 \oplus y = 2)"},
      {"single term", logical(LK::Or, {f.eq(x, 1)}), "x == 1", x1, "x = 1"},
      {"no term", logical(LK::And, {}), "", "", ""},
  };
}

// A range is half open in Text, "[0..n)", but LaTeX shows an inclusive upper limit, so the end is
// lowered by one. Set-based elements print with "in" and have no upper limit. A condition comes
// between the element and the operand in Text and Repr; in LaTeX it joins the index on a second
// \substack line under the symbol.
std::vector<Row> reduction_rows() {
  Fixture f;
  const auto& [x, y, z, n, a, V, b, i, j] = f;
  // A literal end lets the subtraction be carried out: the upper limit prints as 9, from 10 - 1,
  // where the symbolic end n gives "n - 1".
  PyElement i10 = element("i", lit(0), lit(10));
  std::string ei10 = "Element(name='i', belong_to=(NumberLit(value=0), NumberLit(value=10)))";
  PyPlaceholder v_latex = placeholder("V", 1);
  v_latex.custom_latex = R"(\mathcal{V})";
  PyElement j_latex = element("j", set_from(v_latex));
  // Repr writes custom LaTeX between quotes with its backslash left single, hence the raw string.
  // The last two closing parentheses before the raw string's own terminator belong to the expected
  // text.
  std::string ej_latex =
      R"(Element(name='j', belong_to=Placeholder(name='V', ndim=1, latex='\mathcal{V}')))";
  // Runs over one row of the two-dimensional b, so the element's set is itself a subscript
  // containing another element, i.
  PyElement k = element("k", set_from(subscript_record(subscripted_variable(b), {Expression(i)})));
  // The operand is judged as a child of the reduction: a[i] + 1 gets parentheses, a[i] does not.
  // In turn, a reduction used as the base of a power is wrapped, but as the last factor of a
  // product it is not.
  return {
      {"sum over i", sum_over(i, x), "sum(i in [0..n), x)", "sum(" + EI + ", " + PX + ")",
       R"(\sum_{i = 0}^{n - 1} x)"},
      {"sum over i s.t. i != 0",
       sum_over(i, f.a_i(), compare(ComparisonOpKind::NotEqual, i, lit(0))),
       "sum(i in [0..n) s.t. i != 0, a[i])",
       "sum(" + EI + ", " + EI + " != NumberLit(value=0), " + PA + "[" + EI + "])",
       R"(\sum_{\substack{i = 0\\i \neq 0}}^{n - 1} a_{i})"},
      {"sum over i in [0..10)", sum_over(i10, at(a, {Expression(i10)})), "sum(i in [0..10), a[i])",
       "sum(" + ei10 + ", " + PA + "[" + ei10 + "])", R"(\sum_{i = 0}^{9} a_{i})"},
      {"sum over j in V", sum_over(j, f.a_j()), "sum(j in V, a[j])",
       "sum(" + EJ + ", " + PA + "[" + EJ + "])", R"(\sum_{j \in V} a_{j})"},
      // The set's name is printed, not its custom LaTeX.
      {"sum over j in V with LaTeX", sum_over(j_latex, at(a, {Expression(j_latex)})),
       "sum(j in V, a[j])", "sum(" + ej_latex + ", " + PA + "[" + ej_latex + "])",
       R"(\sum_{j \in V} a_{j})"},
      {"sum over j in V s.t. j != 0",
       sum_over(j, f.a_j(), compare(ComparisonOpKind::NotEqual, j, lit(0))),
       "sum(j in V s.t. j != 0, a[j])",
       "sum(" + EJ + ", " + EJ + " != NumberLit(value=0), " + PA + "[" + EJ + "])",
       R"(\sum_{\substack{j \in V\\j \neq 0}} a_{j})"},
      {"prod over j in V", reduction(ReductionOpKind::Prod, j, std::nullopt, f.a_j()),
       "prod(j in V, a[j])", "prod(" + EJ + ", " + PA + "[" + EJ + "])",
       R"(\prod_{j \in V} a_{j})"},
      {"sum over k in b[i]", sum_over(k, x), "sum(k in b[i], x)",
       "sum(Element(name='k', belong_to=Placeholder(name='b', ndim=2)[" + EI + "]), " + PX + ")",
       R"(\sum_{k \in b_{i}} x)"},
      {"sum over i of a[i] + 1", sum_over(i, f.plus1(f.a_i())), "sum(i in [0..n), (a[i] + 1))",
       "sum(" + EI + ", (" + PA + "[" + EI + "] + " + ONE + "))",
       R"(\sum_{i = 0}^{n - 1} \left(a_{i} + 1\right))"},
      // The sides of a condition are judged against the reduction.
      {"sum over i s.t. i + j < n",
       sum_over(i, x, compare(ComparisonOpKind::LessThan, sum_of({i, j}), n)),
       "sum(i in [0..n) s.t. (i + j) < n, x)",
       "sum(" + EI + ", (" + EI + " + " + EJ + ") < " + PN + ", " + PX + ")",
       R"(\sum_{\substack{i = 0\\\left(i + j\right) < n}}^{n - 1} x)"},
      {"(sum over i) ** 2", power(sum_over(i, f.a_i()), lit(2)), "(sum(i in [0..n), a[i])) ** 2",
       "(sum(" + EI + ", " + PA + "[" + EI + "])) ** " + TWO,
       R"(\left(\sum_{i = 0}^{n - 1} a_{i}\right)^{2})"},
      {"2 * sum over i", product_of({lit(2), sum_over(i, x)}), "2 * sum(i in [0..n), x)",
       TWO + " * sum(" + EI + ", " + PX + ")", R"(2 \cdot \sum_{i = 0}^{n - 1} x)"},
  };
}

// Covers the leaves of a tree. Custom LaTeX changes the LaTeX output, never Text, and a
// description appears in Repr only. Where both are set, Repr lists latex before description, and
// it leaves out whichever is absent.
std::vector<Row> operand_rows() {
  Fixture f;
  const auto& [x, y, z, n, a, V, b, i, j] = f;
  PyPlaceholder x2 = placeholder("x", 2);
  PyPlaceholder a_hat = placeholder("a", 1);
  a_hat.custom_latex = R"(\hat{a})";
  a_hat.description = "weights";
  PyPlaceholder x_latex = placeholder("x");
  x_latex.custom_latex = R"(\xi)";
  // The custom text "a_i" differs from the default "a_{i}", so the row can tell which was used.
  // Unlike a placeholder's, a subscript's custom LaTeX is absent from its Repr.
  PySubscript a_i_latex = subscript_record(subscripted_variable(a), {Expression(i)});
  a_i_latex.custom_latex = "a_i";
  // W has two dimensions, so an element of it is still an array: it can be subscripted, as in
  // j[1], and can serve as the set of another element, as k does.
  PyElement w_elem = element("j", set_from(placeholder("W", 2)));
  PyElement k_over_j = element("k", set_from(w_elem));
  DecisionVar x_bin = binary_var("x");
  DecisionVar x_vec = binary_var("x", {n});
  DecisionVar w = bounded_var(DecisionVarKind::Integer, "w", {n}, lit(0), lit(10));
  DecisionVar omega = bounded_var(DecisionVarKind::Continuous, "w", {}, lit(0), lit(10));
  omega.custom_latex = R"(\omega)";
  omega.description = "flow";
  // The bounds are given as arrays, not single numbers: L is passed whole and U is subscripted by
  // i. Both appear in full inside the variable's Repr.
  DecisionVar v = bounded_var(
      DecisionVarKind::SemiInteger, "v", {n}, bound_from_placeholder(placeholder("L", 1)),
      bound_from_subscript(subscript_record(subscripted_variable(placeholder("U", 2)), {i})));
  // The arguments after the array are the axis, the custom LaTeX and the description. Both of the
  // last two are optional texts, so the position of nullopt decides which one is set; this call
  // sets the description and the next one the LaTeX.
  PyArrayLength len_b =
      PyArrayLength::try_new(array_from(subscript_record(subscripted_variable(b), {Expression(i)})),
                             0, std::nullopt, "rows");
  PyArrayLength len_latex =
      PyArrayLength::try_new(array_from(placeholder("x", 1)), 0, R"(|X|)", std::nullopt);
  std::string ew = "Element(name='j', belong_to=Placeholder(name='W', ndim=2))";
  return {
      {"subscript x[i, j]", at(x2, {i, j}), "x[i, j]",
       "Placeholder(name='x', ndim=2)[" + EI + ", " + EJ + "]", "x_{i, j}"},
      {"subscript with LaTeX", Expression(a_i_latex), "a[i]", PA + "[" + EI + "]", "a_i"},
      {"subscript of a decision variable", at(x_vec, {i}), "x[i]",
       "BinaryVar(name='x', shape=[" + PN + "])[" + EI + "]", "x_{i}"},
      {"subscript of an element", at(w_elem, {lit(1)}), "j[1]", ew + "[" + ONE + "]", "j_{1}"},
      {"array length of x at 0",
       PyArrayLength::try_new(array_from(placeholder("x", 1)), 0, std::nullopt, std::nullopt),
       "len(x, 0)", "ArrayLength(array=Placeholder(name='x', ndim=1), axis=0)",
       R"(\mathrm{len}\left(x, 0\right))"},
      {"array length of b[i] at 0", Expression(len_b), "len(b[i], 0)",
       "ArrayLength(array=Placeholder(name='b', ndim=2)[" + EI + "], axis=0, description='rows')",
       R"(\mathrm{len}\left(b_{i}, 0\right))"},
      {"array length with LaTeX in a sum", sum_of({Expression(len_latex), lit(1)}), "len(x, 0) + 1",
       "ArrayLength(array=Placeholder(name='x', ndim=1), axis=0, latex='|X|') + " + ONE, "|X| + 1"},
      {"placeholder with LaTeX and description", Expression(a_hat), "a",
       R"(Placeholder(name='a', ndim=1, latex='\hat{a}', description='weights'))", R"(\hat{a})"},
      {"placeholder with LaTeX in a sum", sum_of({Expression(x_latex), lit(1)}), "x + 1",
       R"(Placeholder(name='x', ndim=0, latex='\xi') + NumberLit(value=1))", R"(\xi + 1)"},
      {"element i", Expression(i), "i", EI, "i"},
      {"element over an element", Expression(k_over_j), "k",
       "Element(name='k', belong_to=" + ew + ")", "k"},
      {"element over [0, n + 1)", Expression(element("i", lit(0), f.plus1(n))), "i",
       "Element(name='i', belong_to=(NumberLit(value=0), " + PN + " + " + ONE + "))", "i"},
      {"binary variable", Expression(x_bin), "x", "BinaryVar(name='x', shape=[])", "x"},
      {"integer variable", Expression(w), "w",
       "IntegerVar(name='w', shape=[" + PN +
           "], lower_bound=NumberLit(value=0), upper_bound=NumberLit(value=10))",
       "w"},
      {"continuous variable with LaTeX and description", Expression(omega), "w",
       R"(ContinuousVar(name='w', shape=[], lower_bound=NumberLit(value=0), upper_bound=NumberLit(value=10), latex='\omega', description='flow'))",
       R"(\omega)"},
      {"semi-integer variable with array bounds", Expression(v), "v",
       "SemiIntegerVar(name='v', shape=[" + PN +
           "], lower_bound=Placeholder(name='L', ndim=1), upper_bound=Placeholder(name='U', "
           "ndim=2)[" +
           EI + "])",
       "v"},
  };
}

// Uses EXPECT rather than ASSERT so that one bad row does not hide the rest. It appends the
// expected LaTeX, not the printed text, so the later KaTeX check judges the table itself even when
// a comparison has failed.
void expect_rows(const std::vector<Row>& rows, std::vector<std::string>& latex_seen) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(print_record(row.tree, PrintMode::Text), row.text);
    EXPECT_EQ(print_record(row.tree, PrintMode::Repr), row.repr);
    EXPECT_EQ(print_record(row.tree, PrintMode::Latex), row.latex);
    latex_seen.push_back(row.latex);
  }
}

TEST(Printer, LiteralsAndArithmetic) {
  std::vector<std::string> latex;
  expect_rows(literal_and_arithmetic_rows(), latex);
  EXPECT_TRUE(renders_with_katex(latex));
}

TEST(Printer, UnaryOperations) {
  std::vector<std::string> latex;
  expect_rows(unary_rows(), latex);
  EXPECT_TRUE(renders_with_katex(latex));
}

TEST(Printer, Conditions) {
  std::vector<std::string> latex;
  expect_rows(condition_rows(), latex);
  EXPECT_TRUE(renders_with_katex(latex));
}

TEST(Printer, Reductions) {
  std::vector<std::string> latex;
  expect_rows(reduction_rows(), latex);
  EXPECT_TRUE(renders_with_katex(latex));
}

TEST(Printer, Operands) {
  std::vector<std::string> latex;
  expect_rows(operand_rows(), latex);
  EXPECT_TRUE(renders_with_katex(latex));
}

// Numbers are written out in full, without an exponent, however large or small. LaTeX puts
// parentheses around negative values, including -0 and -inf, but not around NaN. The Repr needs no
// column of its own, since it wraps the same digits as Text.
TEST(Printer, NumberText) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    NumericValue value;
    std::string text, latex;
  };
  // The double 2^63 is exactly 9223372036854775808, but its shortest round-trip digits are
  // 9223372036854776, padded with three zeros. The int64 minimum in the last row is held as an
  // integer and so keeps every digit. For -1.5e300, the 15 is followed by 299 zeros because one of
  // the 300 places is taken by the 5.
  const Case cases[] = {
      {0.1, "0.1", "0.1"},
      {1e20, "100000000000000000000", "100000000000000000000"},
      {1e-7, "0.0000001", "0.0000001"},
      // The shortest digits written out, not the double's exact value.
      {1e23, "100000000000000000000000", "100000000000000000000000"},
      {0x1p63, "9223372036854776000", "9223372036854776000"},
      {-1.5e300, "-15" + std::string(299, '0'), "(-15" + std::string(299, '0') + ")"},
      {123456.789, "123456.789", "123456.789"},
      {5e-324, "0." + std::string(323, '0') + "5", "0." + std::string(323, '0') + "5"},
      {-0.0, "-0", "(-0)"},
      {-2.5, "-2.5", "(-2.5)"},
      {std::nan(""), "NaN", "NaN"},
      {inf, "inf", "inf"},
      {-inf, "-inf", "(-inf)"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808", "(-9223372036854775808)"},
  };
  std::vector<std::string> latex;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(print(PyNumberLit{c.value}, PrintMode::Text), c.text);
    EXPECT_EQ(print(PyNumberLit{c.value}, PrintMode::Repr), "NumberLit(value=" + c.text + ")");
    EXPECT_EQ(print(PyNumberLit{c.value}, PrintMode::Latex), c.latex);
    latex.push_back(c.latex);
  }
  EXPECT_TRUE(renders_with_katex(latex));
}

// The whole-expression entry judges the root as a child of itself; the
// record entries print it bare.
TEST(Printer, WholeExpressionEntry) {
  Fixture f;
  Expression custom_power = power(f.x, lit(2));
  // Sets the custom text on the power itself, not on an operand, so it replaces the whole of
  // "x^{2}" wherever it applies.
  custom_power.modify<BinaryOp>([](BinaryOp& p) { p.custom_latex = "P"; });
  struct Case {
    std::string name;
    Expression tree;
    std::string text, repr, latex, record_latex;
  };
  // Being judged as a child of itself explains which roots gain parentheses. A power inside a
  // power and a modulo inside a modulo are wrapped, so those roots are too; sums nest flat in sums
  // and products in products, so x + 1 and 2 * x stay bare. The last column holds what the record
  // entry gives for the same tree.
  const Case cases[] = {
      {"x ** 2", power(f.x, lit(2)), "(x ** 2)", "(" + PX + " ** " + TWO + ")",
       R"(\left(x^{2}\right))", "x^{2}"},
      {"x % 3", modulo(f.x, lit(3)), "(x % 3)", "(" + PX + " % NumberLit(value=3))",
       R"(\left(x \bmod 3\right))", R"(x \bmod 3)"},
      {"x + 1", f.plus1(f.x), "x + 1", PX + " + " + ONE, "x + 1", "x + 1"},
      {"2 * x", product_of({lit(2), f.x}), "2 * x", TWO + " * " + PX, R"(2 \cdot x)",
       R"(2 \cdot x)"},
      {"ln(x + 1)", unary(UnaryOpKind::Ln, f.plus1(f.x)), "ln(x + 1)",
       "ln(" + PX + " + " + ONE + ")", R"(\ln \left(x + 1\right))", R"(\ln \left(x + 1\right))"},
      {"sum over i", sum_over(f.i, f.x), "sum(i in [0..n), x)", "sum(" + EI + ", " + PX + ")",
       R"(\sum_{i = 0}^{n - 1} x)", R"(\sum_{i = 0}^{n - 1} x)"},
      // An operator's custom LaTeX applies through the child step only.
      {"x ** 2 with LaTeX P", custom_power, "(x ** 2)", "(" + PX + " ** " + TWO + ")", "P",
       "x^{2}"},
  };
  std::vector<std::string> latex;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(print(c.tree, PrintMode::Text), c.text);
    EXPECT_EQ(to_text(c.tree), c.text);
    EXPECT_EQ(print(c.tree, PrintMode::Repr), c.repr);
    EXPECT_EQ(print(c.tree, PrintMode::Latex), c.latex);
    EXPECT_EQ(print_record(c.tree, PrintMode::Latex), c.record_latex);
    latex.push_back(c.latex);
  }
  EXPECT_TRUE(renders_with_katex(latex));
}

// The text of a range is built from whole expressions, so a power bound
// keeps its parentheses there.
TEST(Printer, RangeTextUsesWholeExpressions) {
  Fixture f;
  // In LaTeX the same bound is a term of the difference n^{2} - 1 rather than a whole expression,
  // so there it needs no parentheses.
  PyElement k = element("k", lit(0), power(f.n, lit(2)));
  EXPECT_EQ(print(sum_over(k, f.x), PrintMode::Text), "sum(k in [0..(n ** 2)), x)");
  EXPECT_EQ(print(sum_over(k, f.x), PrintMode::Latex), R"(\sum_{k = 0}^{n^{2} - 1} x)");
}

// A row starts with the variable's LaTeX name, its number of dimensions and its kind, then the
// description if there is one. Variables with bounds add two further lines, lower before upper.
// The dimension count is the length of the shape, so {n} gives "1-dim" and {} gives "0-dim".
TEST(Printer, DecisionVariableRows) {
  Fixture f;
  PyPlaceholder u_bar = placeholder("U", 1);
  u_bar.custom_latex = R"(\bar{U})";
  DecisionVar nu =
      bounded_var(DecisionVarKind::Integer, "v", {f.n}, lit(-5), bound_from_placeholder(u_bar));
  nu.custom_latex = R"(\nu)";
  // The power bound is printed as a whole expression and so comes out as \left(n^{2}\right), while
  // the subscript L_{i} stays bare.
  DecisionVar semi = bounded_var(
      DecisionVarKind::SemiContinuous, "s", {f.n},
      bound_from_subscript(subscript_record(subscripted_variable(placeholder("L", 2)), {f.i})),
      power(f.n, lit(2)));
  PyPlaceholder n_latex = placeholder("n");
  n_latex.custom_latex = "N";
  // Both bounds of t carry custom LaTeX, one on a subscript and one on a placeholder, to show that
  // each replaces the default form in the bound lines.
  PySubscript ell = subscript_record(subscripted_variable(placeholder("L", 2)), {f.i});
  ell.custom_latex = R"(\ell_i)";
  DecisionVar t = bounded_var(DecisionVarKind::SemiInteger, "t", {},
                              bound_from_subscript(std::move(ell)), Expression(n_latex));
  DecisionVar w = bounded_var(DecisionVarKind::Continuous, "w", {}, lit(0), lit(10));
  w.description = "flow";
  DecisionVar v = binary_var("v", {});
  // The underscore and the percent sign are special in LaTeX, so the expected row has both escaped
  // inside \text.
  v.description = "max_weight 100%";
  struct Case {
    std::string name;
    DecisionVar var;
    std::string row;
  };
  const Case cases[] = {
      {"binary x[n]", binary_var("x", {f.n}), R"(& x & 1\text{-dim binary variable}\\)"},
      {"continuous w with description", w,
       R"(& w & 0\text{-dim continuous variable}& \text{flow}\\ & & \text{lower bound: }0 & \\ & & \text{upper bound: }10 & \\)"},
      {"description with special characters", v,
       R"(& v & 0\text{-dim binary variable}& \text{max\_weight 100\%}\\)"},
      {"integer with LaTeX, literal and placeholder bounds", nu,
       R"(& \nu & 1\text{-dim integer variable}\\ & & \text{lower bound: }(-5) & \\ & & \text{upper bound: }\bar{U} & \\)"},
      {"semi-continuous with subscript and power bounds", semi,
       R"(& s & 1\text{-dim semi-continuous variable}\\ & & \text{lower bound: }L_{i} & \\ & & \text{upper bound: }\left(n^{2}\right) & \\)"},
      {"semi-integer with custom LaTeX bounds", t,
       R"(& t & 0\text{-dim semi-integer variable}\\ & & \text{lower bound: }\ell_i & \\ & & \text{upper bound: }N & \\)"},
  };
  std::vector<std::string> latex;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(problem_dvar_latex(c.var), c.row);
    // The rows sit in the four-column array of a problem's LaTeX.
    latex.push_back(R"(\begin{array}{cccc})" + c.row + R"(\end{array})");
  }
  EXPECT_TRUE(renders_with_katex(latex));
}

TEST(Printer, EscapeLatexSpecialCharacter) {
  // The caret, tilde and backslash become named commands followed by {}, which ends the command
  // name: without it, the b in "a\b" would run into \textbackslash. Braces added this way must not
  // be escaped again, although braces in the input are. Accented letters, spaces and round
  // brackets pass through unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"a_b#1", R"(a\_b\#1)"},
      {"x^2~", R"(x\textasciicircum{}2\textasciitilde{})"},
      {R"(a\b)", R"(a\textbackslash{}b)"},
      {"$%&{}", R"(\$\%\&\{\})"},
      {"café (1)", "café (1)"},
  };
  std::vector<std::string> latex;
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(escape_latex_special_character(input), expected);
    // The escapes are meant for text mode, so each one is checked inside \text.
    latex.push_back(R"(\text{)" + expected + "}");
  }
  EXPECT_TRUE(renders_with_katex(latex));
}

// Excessive depth has to surface as an Error of kind RecursionError instead of exhausting the
// stack. The tree is a chain of a million Abs nodes around x, built from the inside out in a loop;
// releasing it when the test ends must cope with the same depth.
TEST(Printer, DeepTreeRaisesRecursionError) {
  Expression e = scalar("x");
  for (int k = 0; k < 1'000'000; ++k) e = unary(UnaryOpKind::Abs, e);
  for (PrintMode mode : {PrintMode::Text, PrintMode::Latex}) {
    try {
      print(e, mode);
      // Reached only if print returns normally. FAIL also leaves the test function, so the
      // remaining mode is then not tried.
      FAIL() << "printing a deep tree did not fail";
    } catch (const Error& err) {
      EXPECT_EQ(err.kind(), ErrorKind::RecursionError);
    }
  }
}

}  // namespace
}  // namespace quennic
