// Expression arithmetic, the operator builders, `reduce` and the term-list
// operations of sums and products. Results are compared by their diagnostic
// form, which tells an Integer from a Float and shows every term in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "model/expression/expression.hpp"
#include "model_builders.hpp"

namespace quennic {
namespace {

using namespace build;

// Rows that expect a NaN still work with it: results are compared as text, where NaN matches NaN,
// while a comparison of the numbers themselves would fail.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// 2^63, one above kMax and exactly representable as a double. kMin is exactly its negative, so the
// overflow rows can expect precise values: max + 1 gives 2^63, and min + -1, which is -2^63 - 1,
// rounds to -2^63.
constexpr double k2p63 = 9223372036854775808.0;

// Fixes the type to a 64-bit integer before the conversion, so a value in the term-list rows is an
// Integer. Float rows pass a double such as 0.5 directly.
NumericValue ival(std::int64_t v) {
  return v;
}

// x, y, z, a, b, n and p are scalar placeholders, v a scalar binary variable;
// s is the sum [x, y] and m the product [2, x], both with custom LaTeX; q is
// the power x ** 2 with custom LaTeX.
struct Fixture {
  // The field order matters twice. Fields are initialized in the order they are declared, and s, m
  // and q are built from x, so x must come before them. The tests also unpack a Fixture by
  // position, so a field that is added, removed or moved must be matched in each of those lists;
  // swapping two fields would still compile and quietly exchange their names.
  Expression x = scalar("x"), y = scalar("y"), z = scalar("z"), a = scalar("a"), b = scalar("b"),
             n = scalar("n"), p = scalar("p");
  // The decision variable of the tests. The placeholders may stand in a divisor, an exponent or a
  // modulo, where this one is refused with a ModelingError.
  Expression v = Expression(binary_var("v"));
  Expression s = sum_of({x, y}, "s");
  Expression m = with_latex(product_of({lit(2), x}));
  Expression q = with_latex(power(x, lit(2)));

  // Sets the LaTeX on an expression that is already built, and returns it. The argument must be a
  // BinaryOp or a CommutativeOp: whatever is not the first is modified as the second, so a bare
  // scalar or a literal does not belong here.
  static Expression with_latex(Expression e) {
    if (e.kind() == ExprKind::BinaryOp) {
      e.modify<BinaryOp>([](BinaryOp& r) { r.custom_latex = "q"; });
    } else {
      e.modify<CommutativeOp>([](CommutativeOp& r) { r.custom_latex = "m"; });
    }
    return e;
  }
};

// Both expressions are computed while the table is being built, before expect_rows runs. An
// exception from one of them therefore ends the whole test without naming the row; calls that are
// meant to throw go in a FailureRow instead.
struct Row {
  std::string name;
  Expression actual, expected;
};

// Uses EXPECT, so a mismatch in one row does not hide the rows after it, and the trace adds the
// row's name to the report.
void expect_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(debug_text(row.actual), debug_text(row.expected));
  }
}

// The message is compared in full, so rewording an error means changing it here too.
struct Failure {
  ErrorKind kind;
  std::string message;
};

// Holds the call as a function, so that it runs inside expect_failures, where the error can be
// caught and tied to the row's name.
struct FailureRow {
  std::string name;
  std::function<void()> call;
  Failure expected;
};

void expect_failures(const std::vector<FailureRow>& rows) {
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto err = error_of(row.call);
    // This has to be an ASSERT, since the next lines read the error through the optional. It
    // returns from this helper alone: the remaining rows of the table are skipped, but the calling
    // test goes on.
    ASSERT_TRUE(err.has_value()) << "no error was thrown";
    // Compared as int so that a mismatch prints as plain numbers.
    EXPECT_EQ(static_cast<int>(err->kind()), static_cast<int>(row.expected.kind));
    EXPECT_EQ(err->message(), row.expected.message);
  }
}

// ---- addition, subtraction, multiplication -------------------------------------------

TEST(Arithmetic, Addition) {
  Fixture f;
  // The names bind to Fixture's fields by position, not by name, so this list must follow their
  // order and number.
  const auto& [x, y, z, a, b, n, p, v, s, m, q] = f;
  // Two literals fold before zero is looked for: 0.0 + 2 is the Float 2.0, not the Integer 2.
  // Otherwise a zero of either type returns the other operand unchanged. Literals of merged sums
  // become one, kept last: (x + 1) + (y + 2) gives [x, y, 3]. If they cancel, the literal goes,
  // and a single remaining term loses its list: (x + 1) + -1 is x. In [1, x, y] + [z, 2], taking
  // out 1 moves y to the front, which leaves [y, x], then z and 1 + 2 = 3 follow.
  expect_rows({
      {"x + 0", add(x, lit(0)), x},
      {"0 + x", add(lit(0), x), x},
      {"x + 0.0", add(x, flt(0.0)), x},
      {"-0.0 + x", add(flt(-0.0), x), x},
      {"0.0 + 2 folds before the zero test", add(flt(0.0), lit(2)), flt(2.0)},
      {"2 + 3", add(lit(2), lit(3)), lit(5)},
      {"1 + 2.5", add(lit(1), flt(2.5)), flt(3.5)},
      // Overflow gives the nearest Float instead of wrapping.
      {"max + 1", add(lit(kMax), lit(1)), flt(k2p63)},
      {"min + -1", add(lit(kMin), lit(-1)), flt(-k2p63)},
      {"x + y", add(x, y), sum_of({x, y})},
      {"2 + x puts the literal last", add(lit(2), x), sum_of({x, lit(2)})},
      {"x + 2", add(x, lit(2)), sum_of({x, lit(2)})},
      {"(1 + x) + 2", add(add(lit(1), x), lit(2)), sum_of({x, lit(3)})},
      {"2 + (x + y)", add(lit(2), sum_of({x, y})), sum_of({x, y, lit(2)})},
      {"(x + 0.5) + 0.5 keeps a Float one", add(sum_of({x, flt(0.5)}), flt(0.5)),
       sum_of({x, flt(1.0)})},
      {"(x + 1) + -1 unwraps", add(sum_of({x, lit(1)}), lit(-1)), x},
      {"-1 + (x + 1) unwraps", add(lit(-1), sum_of({x, lit(1)})), x},
      {"(x + y + 1) + -1", add(sum_of({x, y, lit(1)}), lit(-1)), sum_of({x, y})},
      {"(x + 1) + (y + 2)", add(sum_of({x, lit(1)}), sum_of({y, lit(2)})), sum_of({x, y, lit(3)})},
      {"(x + 1) + (y - 1)", add(sum_of({x, lit(1)}), sub(y, lit(1))), sum_of({x, y})},
      {"(x + y) + (z + 1)", add(sum_of({x, y}), sum_of({z, lit(1)})), sum_of({x, y, z, lit(1)})},
      {"(x + 1) + (-1 + ...) to one term", add(sum_of({x, lit(1)}), sum_of({lit(-1)})), x},
      // A literal away from the end is found by the scan; the last term takes
      // its place.
      {"[1, x, y] + [z, 2]", add(sum_of({lit(1), x, y}), sum_of({z, lit(2)})),
       sum_of({y, x, z, lit(3)})},
      {"(x + 1) + y", add(sum_of({x, lit(1)}), y), sum_of({x, y, lit(1)})},
      {"x + (y + z) appends the left operand", add(x, sum_of({y, z})), sum_of({y, z, x})},
      {"x + (y + 1)", add(x, sum_of({y, lit(1)})), sum_of({y, x, lit(1)})},
      {"min(x, y) + z stays apart", add(min_of({x, y}), z), sum_of({min_of({x, y}), z})},
      // A sum with custom LaTeX is one opaque operand.
      {"s + 1", add(s, lit(1)), sum_of({s, lit(1)})},
      {"1 + s", add(lit(1), s), sum_of({s, lit(1)})},
      {"(x + 1) + s", add(sum_of({x, lit(1)}), s), sum_of({x, s, lit(1)})},
      {"s + s", add(s, s), sum_of({s, s})},
  });
}

TEST(Arithmetic, Multiplication) {
  Fixture f;
  const auto& [x, y, z, a, b, n, p, v, s, m, q] = f;
  // The coefficient is kept first. A zero gives the Integer 0 whatever its type, except between
  // two literals, which fold first: 0 * 1.5 is 0.0. Multiplying by one returns the other operand,
  // but a one that arises from merging stays: (2 * x) * 0.5 is [1.0, x]. Powers merge when both
  // operands are powers of the same base, so x * x ** 2 stays a product. In [2, a, b] * [3, x, y,
  // z], taking out 3 moves z to its place, hence [6, a, b, z, x, y].
  expect_rows({
      {"2 * x * 3", mul(mul(lit(2), x), lit(3)), product_of({lit(6), x})},
      {"x * 0 is Integer 0", mul(x, lit(0)), lit(0)},
      {"0.0 * x is Integer 0", mul(flt(0.0), x), lit(0)},
      {"x * -0.0 is Integer 0", mul(x, flt(-0.0)), lit(0)},
      {"0 * 1.5 folds before the zero test", mul(lit(0), flt(1.5)), flt(0.0)},
      {"x * 1.0", mul(x, flt(1.0)), x},
      {"1 * x", mul(lit(1), x), x},
      {"2 * 0.5", mul(lit(2), flt(0.5)), flt(1.0)},
      {"2^62 * 2", mul(lit(std::int64_t{1} << 62), lit(2)), flt(k2p63)},
      {"min * -1", mul(lit(kMin), lit(-1)), flt(k2p63)},
      {"x * y", mul(x, y), product_of({x, y})},
      {"x * 2 puts the literal first", mul(x, lit(2)), product_of({lit(2), x})},
      {"3 * (2 * x)", mul(lit(3), product_of({lit(2), x})), product_of({lit(6), x})},
      {"(2 * x) * 0.5 keeps the one", mul(product_of({lit(2), x}), flt(0.5)),
       product_of({flt(1.0), x})},
      {"x * (2 * y)", mul(x, product_of({lit(2), y})), product_of({lit(2), y, x})},
      {"(2 * x) * y", mul(product_of({lit(2), x}), y), product_of({lit(2), x, y})},
      {"[2, a, b] * [3, x, y, z]", mul(product_of({lit(2), a, b}), product_of({lit(3), x, y, z})),
       product_of({lit(6), a, b, z, x, y})},
      {"[x, y] * [2, z]", mul(product_of({x, y}), product_of({lit(2), z})),
       product_of({lit(2), x, y, z})},
      {"x ** 2 * x ** 3", mul(power(x, lit(2)), power(x, lit(3))), power(x, lit(5))},
      {"x ** n * x ** 1", mul(power(x, n), power(x, lit(1))), power(x, sum_of({n, lit(1)}))},
      {"x ** 2 * y ** 2", mul(power(x, lit(2)), power(y, lit(2))),
       product_of({power(x, lit(2)), power(y, lit(2))})},
      {"x * x", mul(x, x), product_of({x, x})},
      {"x * x ** 2", mul(x, power(x, lit(2))), product_of({x, power(x, lit(2))})},
      {"(x + 1) * 2 is not distributed", mul(sum_of({x, lit(1)}), lit(2)),
       product_of({lit(2), sum_of({x, lit(1)})})},
      // Custom LaTeX makes a power or a product opaque.
      {"q * x ** 3", mul(q, power(x, lit(3))), product_of({q, power(x, lit(3))})},
      {"m * 3", mul(m, lit(3)), product_of({lit(3), m})},
      {"m * y", mul(m, y), product_of({m, y})},
  });
}

TEST(Arithmetic, SubtractionAndNegation) {
  Fixture f;
  const auto& [x, y, z, a, b, n, p, v, s, m, q] = f;
  // A difference is a sum with the right side negated: y becomes [-1, y], 3 becomes -3 and [2, y]
  // becomes [-2, y]. Like terms are not collected, so x - x stays a sum. Unlike in addition, zero
  // is tested before literals fold: 3 - 0.0 stays the Integer 3 and 0.0 - 3 is the Integer -3,
  // where folding would give Floats. Negating kMin gives the Float 2^63, as the Integer range ends
  // one below it.
  expect_rows({
      {"x - y", sub(x, y), sum_of({x, product_of({lit(-1), y})})},
      {"x - 3", sub(x, lit(3)), sum_of({x, lit(-3)})},
      {"x - x", sub(x, x), sum_of({x, product_of({lit(-1), x})})},
      {"x - 2 * y", sub(x, product_of({lit(2), y})), sum_of({x, product_of({lit(-2), y})})},
      {"(x + 1) - 1", sub(sum_of({x, lit(1)}), lit(1)), x},
      {"x - 0", sub(x, lit(0)), x},
      {"0 - y", sub(lit(0), y), product_of({lit(-1), y})},
      {"0 - 5", sub(lit(0), lit(5)), lit(-5)},
      {"3 - 0.0", sub(lit(3), flt(0.0)), lit(3)},
      {"0.0 - 3", sub(flt(0.0), lit(3)), lit(-3)},
      {"0.0 - 0.0", sub(flt(0.0), flt(0.0)), lit(0)},
      {"3 - 0.5", sub(lit(3), flt(0.5)), flt(2.5)},
      {"3.5 - 1", sub(flt(3.5), lit(1)), flt(2.5)},
      {"min - 1", sub(lit(kMin), lit(1)), flt(-k2p63)},
      {"-3", negate(lit(3)), lit(-3)},
      {"-(-2.5)", negate(flt(-2.5)), flt(2.5)},
      {"-(0.0)", negate(flt(0.0)), flt(-0.0)},
      {"-min", negate(lit(kMin)), flt(k2p63)},
      {"-x", negate(x), product_of({lit(-1), x})},
      {"-(2 * x)", negate(product_of({lit(2), x})), product_of({lit(-2), x})},
  });
}

// The arithmetic reuses an operand's term list; a tree shared with another
// handle is copied first, so the other handle keeps its value.
TEST(Arithmetic, SharedOperandsKeepTheirValue) {
  Fixture f;
  Expression sum = sum_of({f.x, lit(1)});
  Expression product = product_of({lit(2), f.x});
  Expression power_x = power(f.x, lit(2));
  // These second handles must exist before the operators run, since they are what makes the trees
  // shared. Without them the test would not show that a shared tree is copied.
  Expression sum_kept = sum, product_kept = product, power_kept = power_x;
  const std::string sum_before = debug_text(sum), product_before = debug_text(product),
                    power_before = debug_text(power_x);
  // Each call would change a term list if it worked in place. In sum + sum both operands are the
  // same tree: the two ones add up to 2 and x appears twice, although taking the literal out of
  // one operand must not take it from the other.
  expect_rows({
      {"sum + y", add(sum, f.y), sum_of({f.x, f.y, lit(1)})},
      {"sum + sum", add(sum, sum), sum_of({f.x, f.x, lit(2)})},
      {"sum + -1", add(sum, lit(-1)), f.x},
      {"product * 3", mul(product, lit(3)), product_of({lit(6), f.x})},
      {"product * product", mul(product, product), product_of({lit(4), f.x, f.x})},
      {"power * power", mul(power_x, power_x), power(f.x, lit(4))},
  });
  EXPECT_EQ(debug_text(sum_kept), sum_before);
  EXPECT_EQ(debug_text(product_kept), product_before);
  EXPECT_EQ(debug_text(power_kept), power_before);
  // The handle that was passed to the operators must keep its value too, not just its copy.
  EXPECT_EQ(debug_text(sum), sum_before);
}

// A list combined operand by operand, as a stored sum or product is read.
TEST(Arithmetic, ListsCombinedInOrder) {
  Fixture f;
  const auto& [x, y, z, a, b, n, p, v, s, m, q] = f;
  // Stores the factors exactly as listed. CommutativeOp::mul would gather the literals and drop a
  // coefficient of one, as its row mul [x, 1.0] shows, and the expected products here need to keep
  // theirs.
  auto raw_product = [](std::vector<Expression> factors) {
    return Expression(CommutativeOp{CommutativeOpKind::Mul, Terms(std::move(factors)), {}});
  };
  // The order of the operands decides the result. In x * inf * 0 the final zero meets a product
  // and gives the Integer 0; in 0 * x * inf the first step gives 0, and then 0 * inf folds to NaN.
  // A leading coefficient also keeps the factors after it apart: x ** 2 * x ** 3 merges to x ** 5,
  // but with 1.0 in front the two powers remain.
  expect_rows({
      {"x + (y + z) + 1", add_all({x, sum_of({y, z}), lit(1)}), sum_of({y, z, x, lit(1)})},
      {"3 + 4", add_all({lit(3), lit(4)}), lit(7)},
      {"7 + -7", add_all({lit(7), lit(-7)}), lit(0)},
      {"one term", add_all({x}), x},
      {"one factor", mul_all({x}), x},
      {"x * inf * 0", mul_all({x, flt(kInf), lit(0)}), lit(0)},
      {"0 * x * inf", mul_all({lit(0), x, flt(kInf)}), flt(kNaN)},
      {"2 * x * 3", mul_all({lit(2), x, lit(3)}), product_of({lit(6), x})},
      {"x ** 2 * x ** 3", mul_all({power(x, lit(2)), power(x, lit(3))}), power(x, lit(5))},
      // The operators' shape keeps its coefficient; only the integer 0 is no
      // coefficient of theirs.
      {"coefficient 0.0", mul_all({flt(0.0), x}), raw_product({flt(0.0), x})},
      {"coefficient 1", mul_all({lit(1), x, y}), raw_product({lit(1), x, y})},
      {"coefficient 1.0 before powers", mul_all({flt(1.0), power(x, lit(2)), power(x, lit(3))}),
       raw_product({flt(1.0), power(x, lit(2)), power(x, lit(3))})},
      {"integer 0", mul_all({lit(0), x}), lit(0)},
      {"0.0 times a product", mul_all({flt(0.0), product_of({lit(2), x})}), lit(0)},
  });
}

// ---- division, power, modulo -------------------------------------------------------------

TEST(Arithmetic, DivisionPowerModulo) {
  Fixture f;
  const auto& [x, y, z, a, b, n, p, v, s, m, q] = f;
  // Division is expected as a product with the divisor raised to -1, with no quotient computed
  // even for two literals.
  auto inv = [](Expression e) { return power(std::move(e), lit(-1)); };
  // Because a quotient is a product, the rules of multiplication apply to it: x ** 2 / x adds the
  // exponents 2 and -1, and the resulting x ** 1 stays a power. Literal operands of these three
  // operators are checked but not evaluated. A NaN exponent on a decision variable is let through
  // here; with its sign set it is refused below.
  expect_rows({
      {"x / 2", try_div(x, lit(2)), product_of({x, inv(lit(2))})},
      {"6 / 3 is not evaluated", try_div(lit(6), lit(3)), product_of({lit(6), inv(lit(3))})},
      {"x / 0.5", try_div(x, flt(0.5)), product_of({x, inv(flt(0.5))})},
      {"(2 * x) / y", try_div(product_of({lit(2), x}), y), product_of({lit(2), x, inv(y)})},
      {"x ** 2 / x merges the powers", try_div(power(x, lit(2)), x), power(x, lit(1))},
      {"v / 2", try_div(v, lit(2)), product_of({v, inv(lit(2))})},
      {"2 ** 3 is not evaluated", try_pow(lit(2), lit(3)), power(lit(2), lit(3))},
      {"v ** 2", try_pow(v, lit(2)), power(v, lit(2))},
      {"v ** 0.5", try_pow(v, flt(0.5)), power(v, flt(0.5))},
      {"v ** NaN", try_pow(v, flt(kNaN)), power(v, flt(kNaN))},
      {"0 ** 0", try_pow(lit(0), lit(0)), power(lit(0), lit(0))},
      {"0 ** p", try_pow(lit(0), p), power(lit(0), p)},
      {"0.0 ** 1", try_pow(flt(0.0), lit(1)), power(flt(0.0), lit(1))},
      {"7 % 2 is not evaluated", try_mod(lit(7), lit(2)), modulo(lit(7), lit(2))},
      {"x % y", try_mod(x, y), modulo(x, y)},
  });
  const Failure div0{ErrorKind::ZeroDivisionError, "division by zero"};
  // Expected for p / v as well, since dividing by a decision variable raises it to -1.
  const Failure positive{ErrorKind::ModelingError,
                         "a decision variable can be raised to only a positive power"};
  const Failure exponent{ErrorKind::ModelingError, "the exponent contains a decision variable"};
  const Failure zero_neg{ErrorKind::ZeroDivisionError, "zero cannot be raised to a negative power"};
  const Failure mod_dv{ErrorKind::ModelingError, "the modulo op contains a decision variable"};
  const Failure mod0{ErrorKind::ZeroDivisionError, "modulo by zero"};
  // Has its decision variable one level down, so the rows using it show that the checks look
  // inside an operand and not just at its top node.
  Expression v1 = sum_of({v, lit(1)});
  // Where two errors apply, the rows fix which one is reported. Division tests for zero before
  // anything about variables, modulo does it the other way round, and a power looks for a variable
  // in the exponent before it looks at the base. The sign of a zero exponent counts for a zero
  // base: 0 ** -0.0 fails, while 0 ** 0 is accepted above.
  expect_failures({
      {"x / 0", [&] { try_div(x, lit(0)); }, div0},
      {"x / 0.0", [&] { try_div(x, flt(0.0)); }, div0},
      {"x / -0.0", [&] { try_div(x, flt(-0.0)); }, div0},
      {"v / 0: the zero test first", [&] { try_div(v, lit(0)); }, div0},
      {"p / v", [&] { try_div(p, v); }, positive},
      {"v ** 0", [&] { try_pow(v, lit(0)); }, positive},
      {"v ** 0.0", [&] { try_pow(v, flt(0.0)); }, positive},
      {"v ** -1", [&] { try_pow(v, lit(-1)); }, positive},
      {"v ** -0.5", [&] { try_pow(v, flt(-0.5)); }, positive},
      {"v ** -NaN", [&] { try_pow(v, flt(-kNaN)); }, positive},
      {"v ** p", [&] { try_pow(v, p); }, positive},
      {"(v + 1) ** (p + 1)",
       [&] {
         // An exponent that is not a literal is refused for a decision variable, whether a lone
         // placeholder or a sum with a positive literal in it.
         try_pow(v1, sum_of({p, lit(1)}));
       },
       positive},
      {"p ** v", [&] { try_pow(p, v); }, exponent},
      {"v ** v: the exponent first", [&] { try_pow(v, v); }, exponent},
      {"0 ** -1", [&] { try_pow(lit(0), lit(-1)); }, zero_neg},
      {"0 ** -0.0", [&] { try_pow(lit(0), flt(-0.0)); }, zero_neg},
      {"0.0 ** -inf", [&] { try_pow(flt(0.0), flt(-kInf)); }, zero_neg},
      {"p % 0.0", [&] { try_mod(p, flt(0.0)); }, mod0},
      {"p % 0", [&] { try_mod(p, lit(0)); }, mod0},
      {"(v + 1) % 2", [&] { try_mod(v1, lit(2)); }, mod_dv},
      {"p % (v + 1)", [&] { try_mod(p, v1); }, mod_dv},
      {"v % 0: the variable test first", [&] { try_mod(v, lit(0)); }, mod_dv},
  });
}

// ---- operator builders and reduce ------------------------------------------------------------

TEST(OperatorBuilders, GatherLiterals) {
  Fixture f;
  const auto& x = f.x;
  // Wraps the built operator without simplifying it further, so a list of one term or none stays a
  // list.
  auto added = [](Terms t) { return Expression(CommutativeOp::add(std::move(t))); };
  auto multiplied = [](Terms t) { return Expression(CommutativeOp::mul(std::move(t))); };
  // The builders gather literals from anywhere in the list and leave the other operands in order.
  // They drop a neutral result but do not unwrap: [x, 2, -2] becomes the sum [x], where the add
  // operator would return x itself. For products, 0.5 * 2 = 1.0 is dropped, while a zero stays as
  // the coefficient: [x, 0] becomes [0, x].
  expect_rows({
      {"add [x, 2, y, 3]", added({x, lit(2), f.y, lit(3)}), sum_of({x, f.y, lit(5)})},
      {"add [x, 2, -2]", added({x, lit(2), lit(-2)}), sum_of({x})},
      {"add [x, 1, 0.5]", added({x, lit(1), flt(0.5)}), sum_of({x, flt(1.5)})},
      {"add [x, 0.5, -0.5]", added({x, flt(0.5), flt(-0.5)}), sum_of({x})},
      {"add [max, 1, x]", added({lit(kMax), lit(1), x}), sum_of({x, flt(k2p63)})},
      {"add [1, 2]", added({lit(1), lit(2)}), sum_of({lit(3)})},
      {"add []", added({}), sum_of({})},
      {"add [y, x] keeps the order", added({f.y, x}), sum_of({f.y, x})},
      {"mul [2, x, 3]", multiplied({lit(2), x, lit(3)}), product_of({lit(6), x})},
      {"mul [x, 0.5, 2]", multiplied({x, flt(0.5), lit(2)}), product_of({x})},
      {"mul [x, 0]", multiplied({x, lit(0)}), product_of({lit(0), x})},
      {"mul [x, 1.0]", multiplied({x, flt(1.0)}), product_of({x})},
      {"mul [y, x] keeps the order", multiplied({f.y, x}), product_of({f.y, x})},
  });
}

TEST(OperatorBuilders, UnaryAndReduction) {
  Fixture f;
  PyElement i = element("i", lit(0), f.n);
  PyElement j = element("j", lit(0), lit(10));
  // Taken from a placeholder with two dimensions, so the element is a row of it and not a number.
  PyElement rows = element("r", set_from(placeholder("M", 2)));
  // A decision variable behind a subscript: allowed as the body of a sum, but still found and
  // refused as the operand of ln.
  Expression xs_i = at(binary_var("xs", {f.n}), {Expression(i)});
  ConditionalExpr i_ne_2 = ComparisonOp{ComparisonOpKind::NotEqual, Expression(i), lit(2), {}};
  // A condition that depends on a decision variable, for the rows that must fail.
  ConditionalExpr v_eq_1 = ComparisonOp{ComparisonOpKind::Equal, f.v, lit(1), {}};
  auto item = [](PyElement e, std::optional<ConditionalExpr> c = std::nullopt) {
    return IndexItem{std::move(e), std::move(c)};
  };
  // The expected shape for the index [i, j]: i outside without a condition, j inside with the
  // given one.
  auto nested = [&](ReductionOpKind kind, std::optional<ConditionalExpr> inner_condition) {
    return reduction(kind, i, std::nullopt, reduction(kind, j, inner_condition, f.x));
  };
  // The first index item becomes the outermost reduction, and a condition stays with its own item.
  // So i != 2, given with j, ends up on the inner reduction even though it tests the outer
  // element.
  expect_rows({
      {"abs(3) is not folded", UnaryOp::try_new(UnaryOpKind::Abs, lit(3)),
       UnaryOp{UnaryOpKind::Abs, lit(3), std::nullopt}},
      {"sum over i of a decision variable",
       ReductionOp::try_new(ReductionOpKind::Sum, i, std::nullopt, xs_i),
       ReductionOp{ReductionOpKind::Sum, i, std::nullopt, xs_i, std::nullopt}},
      {"sum over [i, j]: i outermost", reduce(ReductionOpKind::Sum, {item(i), item(j)}, f.x),
       nested(ReductionOpKind::Sum, std::nullopt)},
      {"prod over [i, (j, i != 2)]: the condition inside",
       reduce(ReductionOpKind::Prod, {item(i), item(j, i_ne_2)}, f.x),
       nested(ReductionOpKind::Prod, i_ne_2)},
      {"sum over (i, i != 2)", reduce(ReductionOpKind::Sum, {item(i, i_ne_2)}, f.x),
       ReductionOp{ReductionOpKind::Sum, i, i_ne_2, f.x, std::nullopt}},
      {"sum over the rows of a matrix", reduce(ReductionOpKind::Sum, {item(rows)}, lit(1)),
       ReductionOp{ReductionOpKind::Sum, rows, std::nullopt, lit(1), std::nullopt}},
  });
  const Failure unary_dv{ErrorKind::ModelingError,
                         "the operand of the unary op contains a decision variable"};
  const Failure condition_dv{ErrorKind::ModelingError,
                             "the condition expression contains a decision variable"};
  // An error from a nested reduction comes out of reduce with the same kind and message as from
  // ReductionOp::try_new. An empty index has an error of its own, as there is no element to build
  // a reduction over.
  expect_failures({
      {"abs(v)", [&] { UnaryOp::try_new(UnaryOpKind::Abs, f.v); }, unary_dv},
      {"ln(xs[i])", [&] { UnaryOp::try_new(UnaryOpKind::Ln, xs_i); }, unary_dv},
      {"ceil(x + v)",
       [&] {
         // The variable is inside a sum next to a placeholder, so a check of the operand's own
         // kind would miss it.
         UnaryOp::try_new(UnaryOpKind::Ceil, sum_of({f.x, f.v}));
       },
       unary_dv},
      {"sum over (i, v == 1)", [&] { ReductionOp::try_new(ReductionOpKind::Sum, i, v_eq_1, f.x); },
       condition_dv},
      {"a failing inner item",
       [&] {
         reduce(ReductionOpKind::Sum, {item(i), item(j, v_eq_1)}, f.x);
       },
       condition_dv},
      {"an empty index",
       [&] { reduce(ReductionOpKind::Prod, {}, f.x); },
       {ErrorKind::ModelingError,
        "the index of a sum or product is empty: it needs at least one element"}},
  });
}

// ---- term-list operations -----------------------------------------------------------------

TEST(TermLists, Operations) {
  Fixture f;
  const auto &x = f.x, &y = f.y;
  using Op = std::function<std::optional<NumericValue>(Terms&)>;
  // Adapts an operation that returns nothing to the common Op type, so that one table can hold
  // both sorts. Its rows then expect no popped value.
  auto plain = [](std::function<void(Terms&)> op) -> Op {
    return [op](Terms& t) {
      op(t);
      return std::nullopt;
    };
  };
  // The inner function must copy c: it runs later, from the table, when this call's parameter no
  // longer exists. The next two helpers copy their argument for the same reason.
  auto add_literal = [&](NumericValue c) {
    return plain([c](Terms& t) { add_terms::insert_literal_term(t, c); });
  };
  auto add_term = [&](Expression e) {
    return plain([e](Terms& t) { add_terms::insert_term(t, e); });
  };
  auto mul_literal = [&](NumericValue c) {
    return plain([c](Terms& t) { mul_terms::mul_literal_term(t, c); });
  };
  // The pop operations return an optional value themselves and need no adapter.
  const Op add_pop = add_terms::pop_literal_term;
  const Op mul_pop = mul_terms::pop_literal_term;
  const Op add_move = plain(add_terms::move_literal_term);
  const Op mul_move = plain(mul_terms::move_literal_term);
  // An empty `popped` means that the operation returned no literal.
  struct TermRow {
    std::string name;
    Op op;
    Terms input, expected;
    std::optional<NumericValue> popped;
  };
  // Popping from a sum takes the first literal found and fills its slot with the last term: [x, 2,
  // y, 3] yields 2 and leaves [x, 3, y]. Popping from a product looks at the first factor alone,
  // so [x, 2] yields nothing. Inserting keeps a neutral result, 2 + -2 leaving [x, 0], whereas
  // moving drops it. Moving also gathers all literals and keeps the other terms in order: [1, x,
  // 2.5, y] becomes [x, y, 3.5]. A zero product is not neutral and stays in front.
  const TermRow rows[] = {
      {"add pop: the trailing literal", add_pop, {x, y, lit(3)}, {x, y}, ival(3)},
      {"add pop: the last term fills the gap", add_pop, {lit(1), x, y}, {y, x}, ival(1)},
      {"add pop: the first of two literals",
       add_pop,
       {x, lit(2), y, lit(3)},
       {x, lit(3), y},
       ival(2)},
      {"add pop: no literal", add_pop, {x, y}, {x, y}, std::nullopt},
      {"add pop: empty", add_pop, {}, {}, std::nullopt},
      {"add insert literal: into the last", add_literal(ival(3)), {x, lit(2)}, {x, lit(5)}, {}},
      {"add insert literal: appended", add_literal(ival(3)), {x}, {x, lit(3)}, {}},
      {"add insert literal: a zero stays", add_literal(ival(-2)), {x, lit(2)}, {x, lit(0)}, {}},
      {"add insert literal: Float", add_literal(0.5), {x, lit(2)}, {x, flt(2.5)}, {}},
      {"add insert literal: overflow", add_literal(ival(1)), {x, lit(kMax)}, {x, flt(k2p63)}, {}},
      {"add insert literal: empty", add_literal(ival(1)), {}, {lit(1)}, {}},
      {"add insert term: before the literal", add_term(y), {x, lit(2)}, {x, y, lit(2)}, {}},
      {"add insert term: appended", add_term(y), {x}, {x, y}, {}},
      {"add insert term: a literal combines", add_term(lit(3)), {x, lit(2)}, {x, lit(5)}, {}},
      {"add move: summed last", add_move, {lit(1), x, flt(2.5), y}, {x, y, flt(3.5)}, {}},
      {"add move: a zero sum goes", add_move, {x, lit(1), lit(-1)}, {x}, {}},
      {"add move: a Float zero sum goes", add_move, {x, flt(0.5), flt(-0.5)}, {x}, {}},
      {"add move: no literal", add_move, {y, x}, {y, x}, {}},
      {"mul literal: into the first", mul_literal(ival(3)), {lit(2), x}, {lit(6), x}, {}},
      {"mul literal: inserted first", mul_literal(ival(3)), {x}, {lit(3), x}, {}},
      {"mul literal: a zero stays", mul_literal(ival(0)), {lit(2), x}, {lit(0), x}, {}},
      {"mul literal: a one stays", mul_literal(0.5), {lit(2), x}, {flt(1.0), x}, {}},
      {"mul literal: overflow",
       mul_literal(ival(2)),
       {lit(std::int64_t{1} << 62), x},
       {flt(k2p63), x},
       {}},
      {"mul pop: the leading literal", mul_pop, {lit(2), x, y}, {y, x}, ival(2)},
      {"mul pop: only a first literal", mul_pop, {x, lit(2)}, {x, lit(2)}, std::nullopt},
      {"mul pop: the only factor", mul_pop, {flt(1.5)}, {}, 1.5},
      {"mul pop: empty", mul_pop, {}, {}, std::nullopt},
      {"mul move: multiplied first", mul_move, {x, lit(2), y, lit(3)}, {lit(6), x, y}, {}},
      {"mul move: a one product goes", mul_move, {x, flt(0.5), lit(2)}, {x}, {}},
      {"mul move: a zero product stays", mul_move, {x, lit(0)}, {lit(0), x}, {}},
      {"mul move: no literal", mul_move, {y, x}, {y, x}, {}},
  };
  // Prints the value as a number literal, so that an Integer 1 and a Float 1.0 differ, and gives a
  // missing value a text of its own.
  auto popped_text = [](const std::optional<NumericValue>& v) {
    return v ? debug_text(PyNumberLit{*v}) : std::string("nothing");
  };
  for (const TermRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The operations change the list in place, so each works on a copy of its row's input.
    Terms terms = row.input;
    // Must come before the comparison of the lists, since this call is what changes `terms`.
    EXPECT_EQ(popped_text(row.op(terms)), popped_text(row.popped));
    // The sum is just a wrapper for printing a list, used for the rows of products as well. Both
    // sides get the same one, so a difference comes from the terms or their order.
    EXPECT_EQ(debug_text(sum_of(terms)), debug_text(sum_of(row.expected)));
  }
}

}  // namespace
}  // namespace quennic
