// The expression tree and its records: numeric conversions, structural
// equality, the hash feed, the diagnostic form, kinds read from text,
// condition negation, the record builders and their messages, and deep trees.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "error/error.hpp"
#include "model/expression/expression.hpp"
#include "model_builders.hpp"
#include "util/numeric_conversion.hpp"

namespace quennic {
namespace {

using namespace build;
using K = ComparisonOpKind;
using LK = LogicalOpKind;

// NaN compares unequal to itself, so rows that hold kNaN check refusals, texts or an expected
// inequality and do not compare the value with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// Up to 2^53 in magnitude each integer has its own double. 2^53 + 1 is the first that does not: it
// lies halfway between two doubles and rounds to the even one, 2^53. The tables below use this
// pair to separate exact integer comparison from comparison through a double.
constexpr std::int64_t k2p53 = std::int64_t{1} << 53;
// This is one more than kMax, which has no double of its own and rounds up to this value. The
// literal is a power of two, so the double is exact.
constexpr double k2p63 = 9223372036854775808.0;
constexpr double k2p64 = 18446744073709551616.0;

// An error expected from a call.
struct Failure {
  ErrorKind kind;
  std::string message;
};

// The kinds are compared as int so that a mismatch prints as plain numbers. ASSERT_TRUE leaves
// only this helper, not the calling test, so a row that throws nothing is reported and the
// caller's loop goes on to the next row. The assertion also protects the dereference of err below
// it.
void expect_failure(const std::function<void()>& f, const Failure& expected) {
  auto err = error_of(f);
  ASSERT_TRUE(err.has_value()) << "no error was thrown";
  EXPECT_EQ(static_cast<int>(err->kind()), static_cast<int>(expected.kind));
  EXPECT_EQ(err->message(), expected.message);
}

// The records the tables share: x, y and n are scalar placeholders, a is
// one-dimensional and b two-dimensional; i runs over [0, n), e over the rows
// of b; v is a scalar binary variable and xs a binary variable of shape [n].
struct Fixture {
  // These members are rebuilt for each test that declares a Fixture, so a test may change its own
  // copy without touching another. The range of i holds its own scalar("n") rather than the member
  // n; the two are equal by structure, not by sharing a node.
  Expression x = scalar("x"), y = scalar("y"), n = scalar("n");
  PyPlaceholder a = placeholder("a", 1), b = placeholder("b", 2);
  PyElement i = element("i", lit(0), scalar("n"));
  PyElement e = element("e", set_from(placeholder("b", 2)));
  DecisionVar v = binary_var("v");
  DecisionVar xs = binary_var("xs", {scalar("n")});

  Expression ei() const { return Expression(i); }
  // One subscript uses up the single dimension of a, so a[i] is a scalar. In b_i the same
  // subscript leaves one of the two dimensions of b. Tests pick between the two according to
  // whether they need a scalar or something that still has an axis.
  PySubscript a_i() const { return subscript_record(subscripted_variable(a), {ei()}); }
  PySubscript b_i() const { return subscript_record(subscripted_variable(b), {ei()}); }
  // The record is built directly, with the sides and the LaTeX stored as given. This lets a test
  // place a decision variable on either side or attach a LaTeX text that the code under test must
  // ignore, keep or drop.
  ConditionalExpr cmp(K kind, Expression l, Expression r, OptText latex = std::nullopt) const {
    return ComparisonOp{kind, std::move(l), std::move(r), std::move(latex)};
  }
};

// ---- numeric conversions --------------------------------------------------------

TEST(NumericConversion, IntToFloat) {
  struct Row {
    std::int64_t input;
    std::optional<double> expected;  // nothing: refused
  };
  // A value is accepted when it survives the trip to double and back. kMax becomes 2^63 and
  // saturates back to kMax, so it passes; kMax - 1 also becomes 2^63 but comes back as kMax, which
  // differs, so it is refused. At the other end kMin is exactly -2^63, while kMin + 1 rounds to
  // -2^63 and returns as kMin.
  const Row rows[] = {
      {0, 0.0},
      {-7, -7.0},
      {k2p53, 9007199254740992.0},
      {-k2p53, -9007199254740992.0},
      {k2p53 + 1, std::nullopt},
      {-k2p53 - 1, std::nullopt},
      // The back-conversion saturates, so the largest value round-trips.
      {kMax, k2p63},
      {kMax - 1, std::nullopt},
      {kMin, -k2p63},
      {kMin + 1, std::nullopt},
  };
  for (const Row& row : rows) {
    // The trace adds the input to each failure inside the loop body, including those raised within
    // expect_failure, whose own line number would be the same for all rows.
    SCOPED_TRACE(row.input);
    if (row.expected) {
      EXPECT_EQ(int_to_float(row.input), *row.expected);
    } else {
      // The message must carry the integer's exact digits, not those of the rounded double: for
      // 2^53 + 1 it ends in 993, not 992.
      expect_failure([&] { int_to_float(row.input); },
                     {ErrorKind::ModelingError, "Integer value '" + std::to_string(row.input) +
                                                    "' cannot be represented as a 64-bit "
                                                    "floating point number"});
    }
  }
}

TEST(NumericConversion, TruncateToUsize) {
  struct Row {
    double input;
    std::optional<std::uint64_t> expected;  // nothing: refused
    std::string text;                       // the value in the message
  };
  // The rule is again a round trip, here double to unsigned and back. 2.5 truncates to 2 and -1.0
  // saturates to 0, and neither returns to its input, while -0.0 gives 0, which equals it. 1e19 is
  // above the signed 64-bit range but fits the unsigned one. 2^65 saturates to the largest value,
  // which converts back to 2^64, so it is refused. Its text is the shortest run of digits that
  // identifies the double, filled up with zeros, which is why it ends in 3000 and not in the exact
  // 3232.
  const Row rows[] = {
      {3.0, 3, ""},
      {0.0, 0, ""},
      {-0.0, 0, ""},
      {9007199254740992.0, std::uint64_t{1} << 53, ""},
      {1e19, 10000000000000000000u, ""},
      // 2^64 saturates to the largest value, which converts back to 2^64.
      {k2p64, std::numeric_limits<std::uint64_t>::max(), ""},
      {2.5, std::nullopt, "2.5"},
      {0.5, std::nullopt, "0.5"},
      {-1.0, std::nullopt, "-1"},
      {-2.5, std::nullopt, "-2.5"},
      {kNaN, std::nullopt, "NaN"},
      {kInf, std::nullopt, "inf"},
      {-kInf, std::nullopt, "-inf"},
      {2 * k2p64, std::nullopt, "36893488147419103000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    if (row.expected) {
      // The result is compared as an unsigned 64-bit value, so the 2^64 row can demand the largest
      // integer exactly, not just a value that rounds to the same double.
      EXPECT_EQ(truncate_to_usize(row.input), *row.expected);
    } else {
      auto err = error_of([&] { truncate_to_usize(row.input); });
      ASSERT_TRUE(err.has_value());
      EXPECT_EQ(err->message(), "Floating point value '" + row.text +
                                    "' cannot be represented as a pointer-sized integer");
    }
  }
}

// ---- structural equality and its agreement with the hash feed --------------------

using Tree = std::variant<Expression, ConditionalExpr>;

// The index test has to come first: std::get on the wrong alternative throws
// std::bad_variant_access. An expression and a condition therefore count as unequal without their
// contents being compared.
bool equal(const Tree& a, const Tree& b) {
  if (a.index() != b.index()) return false;
  if (a.index() == 0) return std::get<0>(a) == std::get<0>(b);
  return std::get<1>(a) == std::get<1>(b);
}

// A fresh Hasher is used for each call, so the result depends on the tree alone. The variant's
// alternative is not fed. Expression tags and condition tags both start at 0, as the feed table
// below shows, so a literal and a comparison are not told apart by their first item.
std::uint64_t hash_of(const Tree& t) {
  Hasher h;
  std::visit([&](const auto& handle) { feed(h, handle); }, t);
  return h.finish();
}

TEST(StructuralEquality, Table) {
  Fixture f;
  auto ph = [](const char* name, std::uint64_t ndim) {
    return Expression(placeholder(name, ndim));
  };
  // No ndim is passed, so the one-entry shape [3] settles it as 1. That makes this record
  // comparable with ph("p", 1), which differs from it in all the other fields the row's name
  // lists.
  Expression rich_p =
      PyPlaceholder::make("p", std::nullopt, std::vector<std::optional<Expression>>{lit(3)},
                          PyDataType::INTEGER, true, "d", "L");
  PyElement i_described = f.i;
  i_described.description = "d";
  i_described.custom_latex = "I";
  // Subscripts are the exception among the records here: their LaTeX takes part in equality, so
  // this copy must differ from f.a_i(). The hash feed matches that by including a subscript's
  // LaTeX while leaving out that of the other records.
  PySubscript a_i_latex = f.a_i();
  a_i_latex.custom_latex = "A";
  // The array b has two dimensions, so both axis 0 and axis 1 pass the bounds check in try_new and
  // the rows can differ in the axis alone.
  auto len = [&](std::uint64_t axis, OptText latex, OptText desc) {
    return Expression(PyArrayLength::try_new(array_from(f.b), axis, latex, desc));
  };
  // The name, the shape [n] and the lower bound are fixed, so two results differ only in the
  // arguments: the kind, or an upper bound such as 10 against 11.
  auto var = [&](DecisionVarKind kind, std::int64_t upper) {
    return bounded_var(kind, "w", {f.n}, lit(0), lit(upper));
  };
  DecisionVar w_described = var(DecisionVarKind::Integer, 10);
  w_described.description = "d";
  w_described.custom_latex = "W";
  // The expression comes in by value and modify separates it from any node it shares, so the
  // caller's tree keeps its state. A tree has one kind, so at most one branch runs; a kind other
  // than the three tested comes back unchanged.
  auto with_latex = [](Expression e) {
    if (e.kind() == ExprKind::UnaryOp) e.modify<UnaryOp>([](UnaryOp& r) { r.custom_latex = "L"; });
    if (e.kind() == ExprKind::CommutativeOp)
      e.modify<CommutativeOp>([](CommutativeOp& r) { r.custom_latex = "L"; });
    if (e.kind() == ExprKind::ReductionOp)
      e.modify<ReductionOp>([](ReductionOp& r) { r.custom_latex = "L"; });
    return e;
  };
  ConditionalExpr i_ne_0 = f.cmp(K::NotEqual, f.ei(), lit(0));
  auto sum_i = [&](ReductionOpKind kind, std::optional<ConditionalExpr> c) {
    return reduction(kind, f.i, std::move(c), f.x);
  };
  // Both sides of its row are copies of this one handle and so share a node, yet they must be
  // unequal because the NaN inside is unequal to itself. An equality that answered true just
  // because the nodes are the same would fail that row.
  Expression with_nan = sum_of({f.x, flt(kNaN)});
  ConditionalExpr x_lt_y = f.cmp(K::LessThan, f.x, f.y);
  ConditionalExpr x_eq_1 = f.cmp(K::Equal, f.x, lit(1));

  // A row states whether its two trees are equal. Trees expected to be unequal carry no claim
  // about their hashes, since different trees may feed the same bytes.
  struct Row {
    std::string name;
    Tree a, b;
    bool equal;
  };
  // Two integer literals compare exactly, but an integer and a float compare as doubles. Hence
  // Integer 2^53 + 1 equals Float 2^53 and yet differs from Integer 2^53, so equality between
  // literals is not transitive. The order and number of terms count as well: [x, y] differs from
  // [y, x] and from [x, y, 0], although the sums have the same value.
  const Row rows[] = {
      {"Integer 1 and Float 1.0", lit(1), flt(1.0), true},
      {"Float 0.0 and -0.0", flt(0.0), flt(-0.0), true},
      {"NaN and NaN", flt(kNaN), flt(kNaN), false},
      {"a tree holding NaN and its own copy", with_nan, with_nan, false},
      {"Integer 2^53 + 1 and Float 2^53", lit(k2p53 + 1), flt(9007199254740992.0), true},
      {"Integer 2^53 + 1 and Integer 2^53", lit(k2p53 + 1), lit(k2p53), false},
      {"Integer 1 and Integer 2", lit(1), lit(2), false},
      {"placeholders differing in shape, dtype, jagged, description and LaTeX", rich_p, ph("p", 1),
       true},
      {"placeholders differing in ndim", ph("p", 1), ph("p", 2), false},
      {"placeholders differing in name", ph("p", 0), ph("q", 0), false},
      {"a placeholder and an element of one name", ph("i", 0), f.ei(), false},
      {"elements over [0, 10) and [0, 10.0)", Expression(element("k", lit(0), lit(10))),
       Expression(element("k", lit(0), flt(10.0))), true},
      {"elements differing in description and LaTeX", f.ei(), Expression(i_described), true},
      {"elements over [0, n) and [0, 10)", f.ei(), Expression(element("i", lit(0), lit(10))),
       false},
      {"elements over a range and over a placeholder",
       Expression(element("k", set_from(placeholder("a", 1)))),
       Expression(element("k", lit(0), scalar("a"))), false},
      {"subscripts differing only in LaTeX", Expression(f.a_i()), Expression(a_i_latex), false},
      {"subscripts built twice", Expression(f.a_i()), Expression(f.a_i()), true},
      {"array lengths differing in LaTeX and description", len(0, std::nullopt, std::nullopt),
       len(0, "N", "rows"), true},
      {"array lengths differing in axis", len(0, std::nullopt, std::nullopt),
       len(1, std::nullopt, std::nullopt), false},
      {"decision variables differing in description and LaTeX",
       Expression(var(DecisionVarKind::Integer, 10)), Expression(w_described), true},
      {"decision variables differing in kind", Expression(var(DecisionVarKind::Integer, 10)),
       Expression(var(DecisionVarKind::Continuous, 10)), false},
      {"decision variables differing in a bound", Expression(var(DecisionVarKind::Integer, 10)),
       Expression(var(DecisionVarKind::Integer, 11)), false},
      {"unary operations differing only in LaTeX", unary(UnaryOpKind::Abs, f.x),
       with_latex(unary(UnaryOpKind::Abs, f.x)), true},
      {"unary operations of two kinds", unary(UnaryOpKind::Abs, f.x), unary(UnaryOpKind::Ceil, f.x),
       false},
      {"power and modulo of the same sides", power(f.x, lit(2)), modulo(f.x, lit(2)), false},
      {"sums [x, y] and [y, x]", sum_of({f.x, f.y}), sum_of({f.y, f.x}), false},
      {"sums [x, y] and [x, y, 0]", sum_of({f.x, f.y}), sum_of({f.x, f.y, lit(0)}), false},
      {"a sum and a product of the same terms", sum_of({f.x, f.y}), product_of({f.x, f.y}), false},
      {"sums differing only in LaTeX", sum_of({f.x, f.y}), with_latex(sum_of({f.x, f.y})), true},
      {"reductions Sum and Prod", sum_i(ReductionOpKind::Sum, i_ne_0),
       sum_i(ReductionOpKind::Prod, i_ne_0), false},
      {"reductions differing only in LaTeX", sum_i(ReductionOpKind::Sum, i_ne_0),
       with_latex(sum_i(ReductionOpKind::Sum, i_ne_0)), true},
      {"reductions with and without a condition", sum_i(ReductionOpKind::Sum, i_ne_0),
       sum_i(ReductionOpKind::Sum, std::nullopt), false},
      {"comparisons x < y and x <= y", x_lt_y, f.cmp(K::LessThanEqual, f.x, f.y), false},
      {"comparisons x < y and y < x", x_lt_y, f.cmp(K::LessThan, f.y, f.x), false},
      {"comparisons differing only in LaTeX", x_lt_y, f.cmp(K::LessThan, f.x, f.y, "c"), true},
      {"And and Or of the same terms", logical(LK::And, {x_lt_y, x_eq_1}),
       logical(LK::Or, {x_lt_y, x_eq_1}), false},
      {"logical operations differing only in LaTeX", logical(LK::Xor, {x_lt_y, x_eq_1}),
       ConditionalExpr(LogicalOp{LK::Xor, {x_lt_y, x_eq_1}, "L"}), true},
      {"logical operations with the terms swapped", logical(LK::Or, {x_lt_y, x_eq_1}),
       logical(LK::Or, {x_eq_1, x_lt_y}), false},
      {"a comparison and a one-term And of it", x_lt_y, logical(LK::And, {x_lt_y}), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(equal(row.a, row.b), row.equal);
    // Trying both orders catches a comparison that treats its sides differently, for instance one
    // that converts only a left-hand integer to double.
    EXPECT_EQ(equal(row.b, row.a), row.equal);
    // Equal values feed equal bytes.
    if (row.equal) {
      // Only this direction can be demanded. Power and modulo of the same sides are unequal but
      // feed the same items, because the feed leaves out the operation kind, so a check that
      // unequal trees hash differently would fail there.
      EXPECT_EQ(hash_of(row.a), hash_of(row.b));
    }
  }
}

// ---- hash feed ---------------------------------------------------------------------

TEST(HashFeed, IntegersAreLittleEndianAndTextsEndInFF) {
  // The bytes enter the hasher raw, with no length and no terminator, which gives a reference that
  // shows exactly what u64 and text are expected to add.
  auto of_bytes = [](std::vector<unsigned char> bytes) {
    Hasher h;
    h.bytes(bytes.data(), bytes.size());
    return h.finish();
  };
  Hasher u;
  // The lowest byte of the value is 01 and the highest 08, so the expected sequence 1 to 8 holds
  // only if the lowest byte is fed first, whatever the byte order of the machine.
  u.u64(0x0807060504030201ull);
  EXPECT_EQ(u.finish(), of_bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  Hasher t;
  // The closing FF keeps neighbouring texts apart: without it "ab" followed by "c" would feed the
  // same bytes as "a" followed by "bc". The byte FF does not occur in valid UTF-8, so it cannot be
  // mistaken for part of such a text.
  t.text("ab");
  EXPECT_EQ(t.finish(), of_bytes({'a', 'b', 0xFF}));
  Hasher empty;
  // An empty text still feeds its terminator, so a record with an empty text differs in its feed
  // from one with no text item at all.
  empty.text("");
  EXPECT_EQ(empty.finish(), of_bytes({0xFF}));
}

// An expected feed, item by item: an integer (u64) or a text.
using Feed = std::vector<std::variant<std::uint64_t, std::string>>;

// The left side is taken by value, so the shared constants below stay unchanged when they are
// joined. Feed is an alias of a standard type, so argument-dependent lookup does not find this
// operator; code that uses it has to be in this namespace.
Feed operator+(Feed a, const Feed& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The leading 0 is the tag of a literal, and the value follows as the bit pattern of a double,
// with nothing to say whether it was an integer or a float. The bits are taken as they are, so the
// row for -0.0 has to pass 0.0 here to express that the two zeros feed alike.
Feed lit_feed(double v) {
  return {0u, std::bit_cast<std::uint64_t>(v)};
}
// The result has no tag, because the tag depends on where the placeholder stands: 1 as an
// expression, 1 as the set of an element, but 0 as a subscripted variable or as the array of a
// length.
Feed placeholder_feed(const char* name, std::uint64_t ndim) {
  return {name, ndim};
}
// These constants are built from one another and are initialized from top to bottom within this
// file, so each must stay below the ones it uses. Moving kIFeed above kElementIFeed, for example,
// would join an object that is not yet constructed.
const Feed kXFeed = Feed{1u} + placeholder_feed("x", 0);
const Feed kNFeed = Feed{1u} + placeholder_feed("n", 0);
// After the name come the ndim 0 and the set's tag 0 for a range, then the two bounds as full
// expressions. The element's own expression tag, 2, is added only in kIFeed, since a reduction
// feeds its index without it.
const Feed kElementIFeed = Feed{"i", 0u, 0u} + lit_feed(0.0) + kNFeed;  // i over [0, n)
const Feed kIFeed = Feed{2u} + kElementIFeed;
// The rows of b have one dimension left, hence the first 1; the second 1 is the tag of a
// placeholder used as a set.
const Feed kElementEFeed = Feed{"e", 1u, 1u} + placeholder_feed("b", 2);  // e over b
// The parts are the variable's tag 0 with b, a 1 ahead of the single subscript, the subscript i,
// the remaining ndim 1, and a 0 for absent LaTeX. With LaTeX present that last item becomes a 1
// followed by the text, as the row for a[i] shows.
const Feed kSubscriptBIFeed =
    Feed{0u} + placeholder_feed("b", 2) + Feed{1u} + kIFeed + Feed{1u, 0u};

TEST(HashFeed, Table) {
  Fixture f;
  PySubscript a_i_latex = f.a_i();
  a_i_latex.custom_latex = "A";
  // The kind, the bounds and the LaTeX are set so that the row can show them missing from the
  // feed, which holds just the name and the shape. Variables that differ in a bound alone thus
  // hash alike and are separated by equality.
  DecisionVar w = bounded_var(DecisionVarKind::Integer, "w", {f.n}, lit(0), lit(10));
  w.custom_latex = "W";
  ConditionalExpr i_ne_0 = f.cmp(K::NotEqual, f.ei(), lit(0));
  // LaTeX and description are filled in on purpose: the expected feeds contain neither "N" nor
  // "rows", so a feed that added them would fail all the array length rows.
  auto length = [](Array array, std::uint64_t axis) {
    return Expression(PyArrayLength::try_new(std::move(array), axis, "N", "rows"));
  };
  struct Row {
    std::string name;
    Tree tree;
    Feed expected;
  };
  // The first item is the tag of the record: 0 to 9 for expressions, from literal to reduction,
  // and 0 or 1 for a comparison or a logical operation. In the row with a logical condition, the
  // run 1, 1, 0 after the index reads as condition present, logical operation, comparison.
  // Operation kinds have no item, so the Prod reduction uses the same layout as a Sum.
  const Row rows[] = {
      {"Integer 1 as the float 1.0", lit(1), lit_feed(1.0)},
      {"Float -0.0 as 0.0", flt(-0.0), lit_feed(0.0)},
      {"Integer 2^53 + 1 as the float 2^53", lit(k2p53 + 1), lit_feed(9007199254740992.0)},
      {"placeholder: name and ndim only",
       Expression(PyPlaceholder::make("p", std::nullopt,
                                      std::vector<std::optional<Expression>>{lit(3), std::nullopt},
                                      PyDataType::FLOAT, true, "d", "L")),
       Feed{1u} + placeholder_feed("p", 2)},
      {"element over a range", f.ei(), kIFeed},
      {"element over a placeholder", Expression(element("j", set_from(f.a))),
       Feed{2u, "j", 0u, 1u} + placeholder_feed("a", 1)},
      {"element over an element", Expression(element("k", set_from(f.e))),
       Feed{2u, "k", 0u, 2u} + kElementEFeed},
      {"element over a subscript", Expression(element("k", set_from(f.b_i()))),
       Feed{2u, "k", 0u, 3u} + kSubscriptBIFeed},
      {"decision variable: name and shape only", Expression(w), Feed{3u, "w", 1u} + kNFeed},
      {"subscript of a placeholder with LaTeX", Expression(a_i_latex),
       Feed{4u, 0u} + placeholder_feed("a", 1) + Feed{1u} + kIFeed + Feed{0u, 1u, "A"}},
      {"subscript of an element", Expression(subscript_record(subscripted_variable(f.e), {f.ei()})),
       Feed{4u, 1u} + kElementEFeed + Feed{1u} + kIFeed + Feed{0u, 0u}},
      {"subscript of a decision variable",
       Expression(subscript_record(subscripted_variable(f.xs), {f.ei()})),
       Feed{4u, 2u, "xs", 1u} + kNFeed + Feed{1u} + kIFeed + Feed{0u, 0u}},
      {"array length of a placeholder", length(array_from(f.b), 1),
       Feed{5u, 0u} + placeholder_feed("b", 2) + Feed{1u}},
      {"array length of an element", length(array_from(f.e), 0),
       Feed{5u, 1u} + kElementEFeed + Feed{0u}},
      {"array length of a subscript", length(array_from(f.b_i()), 0),
       Feed{5u, 2u} + kSubscriptBIFeed + Feed{0u}},
      {"unary operation: operand only", unary(UnaryOpKind::Log2, f.x), Feed{6u} + kXFeed},
      {"binary operation: sides only", modulo(f.x, lit(2)), Feed{7u} + kXFeed + lit_feed(2.0)},
      {"commutative operation: terms only", max_of({f.x, lit(1)}),
       Feed{8u} + kXFeed + lit_feed(1.0)},
      {"reduction with a comparison condition", sum_over(f.i, f.x, i_ne_0),
       Feed{9u} + kElementIFeed + Feed{1u, 0u} + kIFeed + lit_feed(0.0) + kXFeed},
      {"reduction with a logical condition",
       reduction(ReductionOpKind::Prod, f.i, logical(LK::And, {i_ne_0}), f.x),
       Feed{9u} + kElementIFeed + Feed{1u, 1u, 0u} + kIFeed + lit_feed(0.0) + kXFeed},
      {"reduction without a condition", sum_over(f.i, f.x),
       Feed{9u} + kElementIFeed + Feed{0u} + kXFeed},
      {"comparison: sides only", f.cmp(K::GreaterThan, f.x, lit(1), "c"),
       Feed{0u} + kXFeed + lit_feed(1.0)},
      {"logical operation: terms only",
       logical(LK::Or, {f.cmp(K::Equal, f.x, lit(1)), f.cmp(K::Equal, f.n, lit(2))}),
       Feed{1u, 0u} + kXFeed + lit_feed(1.0) + Feed{0u} + kNFeed + lit_feed(2.0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Hasher expected;
    for (const auto& item : row.expected) {
      // The alternative held decides how the item is fed: eight bytes for an integer, or the
      // characters and FF for a text. An integer written as a text in the table would therefore
      // give a different hash.
      if (auto* u = std::get_if<std::uint64_t>(&item)) {
        expected.u64(*u);
      } else {
        expected.text(std::get<std::string>(item));
      }
    }
    // Only the final hashes are compared, so a failure does not show which item is wrong; the
    // row's name in the trace is the starting point.
    EXPECT_EQ(hash_of(row.tree), expected.finish());
  }
}

// ---- diagnostic form ------------------------------------------------------------------

TEST(DiagnosticForm, Floats) {
  // The text always shows that the value is a float, by a decimal point, an exponent or a word.
  // Plain notation covers 0.0001 up to just below 1e16, and the neighbouring rows on each side of
  // those limits, 1e-5 and 1e16, need an exponent. The sign of -0.0 is kept here, although
  // equality and the hash feed ignore it.
  const std::pair<double, std::string> rows[] = {
      {1.0, "1.0"},         {0.1, "0.1"},
      {-2.5, "-2.5"},       {-0.0, "-0.0"},
      {0.0001, "0.0001"},   {1e-5, "1e-5"},
      {1.25e-7, "1.25e-7"}, {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},       {-1.5e16, "-1.5e16"},
      {1e300, "1e300"},     {5e-324, "5e-324"},
      {kNaN, "NaN"},        {kInf, "inf"},
      {-kInf, "-inf"},
  };
  for (const auto& [value, text] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(debug_text(PyNumberLit{value}), "PyNumberLit { value: Float(" + text + ") }");
  }
  // The smallest 64-bit integer has no positive counterpart, so a formatter that negated the value
  // before printing its digits would overflow on this row.
  EXPECT_EQ(debug_text(PyNumberLit{kMin}), "PyNumberLit { value: Integer(-9223372036854775808) }");
}

// The strings below are assembled from these at start-up, in the order of their definitions, so a
// form must follow the ones it contains: kElementI needs kZero and kN, and kI needs kElementI.
const std::string kZero = "NumberLit(PyNumberLit { value: Integer(0) })";
const std::string kOne = "NumberLit(PyNumberLit { value: Integer(1) })";
// This is the form of a placeholder built from its ndim alone, where the shape stays None. One
// built with neither ndim nor shape prints Some([]) instead, so that row writes its text out in
// full.
std::string placeholder_form(const std::string& name, int ndim) {
  return "PyPlaceholder { name: \"" + name + "\", ndim: " + std::to_string(ndim) +
         ", shape: None, dtype: None, jagged: false, description: None, custom_latex: None }";
}
const std::string kN = "Placeholder(" + placeholder_form("n", 0) + ")";
const std::string kX = "Placeholder(" + placeholder_form("x", 0) + ")";
const std::string kElementI =
    "PyElement { name: \"i\", ndim: 0, belong_to: Range(PyRange { start: " + kZero +
    ", end: " + kN + " }), description: None, custom_latex: None }";
const std::string kI = "Element(" + kElementI + ")";
// The text has no outer "Subscript(" because the wrapper depends on the holder: an expression or a
// set uses Subscript, while an array length uses SubscriptedVariable.
const std::string kSubscriptBI = "PySubscript { variable: Placeholder(" + placeholder_form("b", 2) +
                                 "), subscripts: SubscriptList([" + kI +
                                 "]), ndim: 1, custom_latex: None }";

TEST(DiagnosticForm, Table) {
  Fixture f;
  PyPlaceholder rich = PyPlaceholder::make(
      "q", std::nullopt, std::vector<std::optional<Expression>>{lit(3), std::nullopt},
      PyDataType::FLOAT, true, "d", "L");
  PyElement j = element("j", set_from(f.a));
  j.description = "d";
  j.custom_latex = "J";
  // The bounds are whole arrays rather than expressions, one a placeholder and the other a
  // subscript with a dimension left, so that the row covers the two bound variants the binary
  // variables do not.
  DecisionVar s = bounded_var(DecisionVarKind::SemiContinuous, "s", {f.n},
                              bound_from_placeholder(f.a), bound_from_subscript(f.b_i()));
  s.description = "flow";
  // The raw string holds a single backslash. The diagnostic form escapes it to two, which the
  // expected text, an ordinary literal, has to write as four.
  s.custom_latex = R"(\sigma)";
  Expression max_latex = max_of({f.n, lit(1)});
  max_latex.modify<CommutativeOp>([](CommutativeOp& c) { c.custom_latex = "m"; });
  ConditionalExpr i_ne_0 = f.cmp(K::NotEqual, f.ei(), lit(0));
  std::string i_ne_0_form = "ComparisonOp(ComparisonOp { kind: NotEqual, left: " + kI +
                            ", right: " + kZero + ", custom_latex: None })";

  struct Row {
    std::string name, actual, expected;
  };
  const Row rows[] = {
      {"integer literal", debug_text(lit(1)), kOne},
      {"abs of 1", debug_text(unary(UnaryOpKind::Abs, lit(1))),
       "UnaryOp(UnaryOp { kind: Abs, operand: NumberLit(PyNumberLit { value: Integer(1) }), "
       "custom_latex: None })"},
      {"placeholder with every field", debug_text(rich),
       "PyPlaceholder { name: \"q\", ndim: 2, shape: Some([Some(NumberLit(PyNumberLit { value: "
       "Integer(3) })), None]), dtype: Some(FLOAT), jagged: true, description: Some(\"d\"), "
       "custom_latex: Some(\"L\") }"},
      {"placeholder without ndim or shape",
       debug_text(PyPlaceholder::make("z", std::nullopt, std::nullopt, std::nullopt, false,
                                      std::nullopt, std::nullopt)),
       "PyPlaceholder { name: \"z\", ndim: 0, shape: Some([]), dtype: None, jagged: false, "
       "description: None, custom_latex: None }"},
      {"element over a range", debug_text(f.i), kElementI},
      {"element over a placeholder, described", debug_text(j),
       "PyElement { name: \"j\", ndim: 0, belong_to: Placeholder(" + placeholder_form("a", 1) +
           "), description: Some(\"d\"), custom_latex: Some(\"J\") }"},
      {"element over an element", debug_text(element("k", set_from(f.e))),
       "PyElement { name: \"k\", ndim: 0, belong_to: Element(PyElement { name: \"e\", ndim: 1, "
       "belong_to: Placeholder(" +
           placeholder_form("b", 2) +
           "), description: None, custom_latex: None }), description: None, custom_latex: None "
           "}"},
      {"element over a subscript", debug_text(element("k", set_from(f.b_i()))),
       "PyElement { name: \"k\", ndim: 0, belong_to: Subscript(" + kSubscriptBI +
           "), description: None, custom_latex: None }"},
      {"range", debug_text(PyRange::try_new(lit(0), flt(2.5))),
       "PyRange { start: " + kZero + ", end: NumberLit(PyNumberLit { value: Float(2.5) }) }"},
      {"subscript of a placeholder", debug_text(Expression(f.b_i())),
       "Subscript(" + kSubscriptBI + ")"},
      {"subscript of a decision variable",
       debug_text(subscript_record(subscripted_variable(f.xs), {f.ei()})),
       "PySubscript { variable: DecisionVar(DecisionVar { name: \"xs\", shape: [" + kN +
           "], kind: Binary, lower_bound: Expression(" + kZero + "), upper_bound: Expression(" +
           kOne + "), description: None, custom_latex: None }), subscripts: SubscriptList([" + kI +
           "]), ndim: 0, custom_latex: None }"},
      {"array length of a placeholder",
       debug_text(Expression(PyArrayLength::try_new(array_from(f.a), 0, "N", "len"))),
       "ArrayLength(PyArrayLength { array: Placeholder(" + placeholder_form("a", 1) +
           "), axis: 0, description: Some(\"len\"), custom_latex: Some(\"N\") })"},
      {"array length of a subscript",
       debug_text(PyArrayLength::try_new(array_from(f.b_i()), 0, std::nullopt, std::nullopt)),
       "PyArrayLength { array: SubscriptedVariable(" + kSubscriptBI +
           "), axis: 0, description: None, custom_latex: None }"},
      {"scalar binary variable", debug_text(f.v),
       "DecisionVar { name: \"v\", shape: [], kind: Binary, lower_bound: Expression(" + kZero +
           "), upper_bound: Expression(" + kOne + "), description: None, custom_latex: None }"},
      {"semi-continuous variable with array bounds", debug_text(s),
       "DecisionVar { name: \"s\", shape: [" + kN +
           "], kind: SemiContinuous, lower_bound: Placeholder(" + placeholder_form("a", 1) +
           "), upper_bound: Subscript(" + kSubscriptBI +
           "), description: Some(\"flow\"), custom_latex: Some(\"\\\\sigma\") }"},
      {"power", debug_text(power(f.x, lit(2))),
       "BinaryOp(BinaryOp { kind: Pow, left: " + kX +
           ", right: NumberLit(PyNumberLit { value: Integer(2) }), custom_latex: None })"},
      {"max with LaTeX", debug_text(max_latex),
       "CommutativeOp(CommutativeOp { kind: Max, terms: [" + kN + ", " + kOne +
           "], custom_latex: Some(\"m\") })"},
      {"product over i with a condition",
       debug_text(reduction(ReductionOpKind::Prod, f.i, i_ne_0, f.x)),
       "ReductionOp(ReductionOp { kind: Prod, index: " + kElementI + ", condition: Some(" +
           i_ne_0_form + "), operand: " + kX + ", custom_latex: None })"},
      {"sum over i without a condition", debug_text(sum_over(f.i, f.x).get<ReductionOp>()),
       "ReductionOp { kind: Sum, index: " + kElementI + ", condition: None, operand: " + kX +
           ", custom_latex: None }"},
      {"logical operation",
       debug_text(logical(LK::Xor, {f.cmp(K::GreaterThanEqual, f.n, lit(1), "c")})),
       "LogicalOp(LogicalOp { kind: Xor, terms: [ComparisonOp(ComparisonOp { kind: "
       "GreaterThanEqual, left: " +
           kN + ", right: " + kOne + ", custom_latex: Some(\"c\") })], custom_latex: None })"},
      // Quotes, backslashes and control characters (C0, DEL and C1) are escaped;
      // other characters stand as they are.
      {"escaped name", debug_text(placeholder("t\"\\\n\r\t\x01\x7f\xc2\x85'\xc3\xa9", 0)),
       R"(PyPlaceholder { name: "t\"\\\n\r\t\u{1}\u{7f}\u{85}'é", ndim: 0, shape: None, dtype: None, jagged: false, description: None, custom_latex: None })"},
      {"NUL in a name", debug_text(placeholder(std::string("a\0b", 3), 0)),
       R"(PyPlaceholder { name: "a\0b", ndim: 0, shape: None, dtype: None, jagged: false, description: None, custom_latex: None })"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.actual, row.expected);
  }
}

// ---- kinds from text ----------------------------------------------------------------------

TEST(KindFromText, ComparisonOpKind) {
  // The accepted texts include their brackets; they are the very tokens that the error message
  // lists as expected.
  const std::pair<std::string, K> accepted[] = {
      {"[=]", K::Equal},          {"[!=]", K::NotEqual},   {"[<]", K::LessThan},
      {"[<=]", K::LessThanEqual}, {"[>]", K::GreaterThan}, {"[>=]", K::GreaterThanEqual},
  };
  for (const auto& [text, kind] : accepted) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_comparison_kind(text), kind);
  }
  // The second text is the input as the message must show it, in quotes and escaped. The match is
  // exact: a trailing blank, a missing bracket and a doubled sign are all refused, and an empty
  // input appears as a pair of quotes rather than as nothing.
  const std::pair<std::string, std::string> refused[] = {
      {"[==]", R"("[==]")"}, {"=", R"("=")"},         {"", R"("")"},
      {"[=] ", R"("[=] ")"}, {"Equal", R"("Equal")"}, {"[\"]\n", R"("[\"]\n")"},
  };
  for (const auto& [text, shown] : refused) {
    SCOPED_TRACE(text);
    expect_failure([&] { parse_comparison_kind(text); },
                   {ErrorKind::ValueError, "Could not parse: " + shown +
                                               R"(; expected: "[=], [!=], [<], [<=], [>], [>=]")"});
  }
}

// Parsing and kind_text are checked as inverses of each other: each of the five names yields its
// kind, and that kind yields the same name again. A new kind needs both directions.
TEST(KindFromText, DecisionVarKind) {
  using DK = DecisionVarKind;
  const std::pair<std::string, DK> accepted[] = {
      {"Binary", DK::Binary},
      {"Integer", DK::Integer},
      {"Continuous", DK::Continuous},
      {"SemiInteger", DK::SemiInteger},
      {"SemiContinuous", DK::SemiContinuous},
  };
  for (const auto& [text, kind] : accepted) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_decision_var_kind(text), kind);
    EXPECT_EQ(kind_text(kind), text);
  }
  // Case matters, and so does the exact word: "BinaryVar", which the dimension messages further
  // down use for such a variable, is not accepted as the name of a kind.
  const std::pair<std::string, std::string> refused[] = {
      {"binary", R"("binary")"},
      {"BinaryVar", R"("BinaryVar")"},
      {"", R"("")"},
      {"Semi\"Integer\\", R"("Semi\"Integer\\")"},
  };
  for (const auto& [text, shown] : refused) {
    SCOPED_TRACE(text);
    expect_failure([&] { parse_decision_var_kind(text); },
                   {ErrorKind::ValueError,
                    "Unknown decision variable kind; expected `Binary', `Integer', `Continuous', "
                    "`SemiInteger', or `SemiContinuous', but got: " +
                        shown});
  }
}

// ---- condition negation ------------------------------------------------------------------

TEST(ConditionNegation, Table) {
  Fixture f;
  // c(k) is x == k; its negation x != k.
  auto c = [&](std::int64_t k, OptText latex = std::nullopt) {
    // Different values of k make the terms distinguishable, so a swapped or repeated term shows in
    // the diagnostic text. The optional LaTeX serves to mark a term whose text must survive.
    return f.cmp(K::Equal, f.x, lit(k), std::move(latex));
  };
  // This takes no LaTeX because a negated comparison loses its own: the old text would still
  // describe the opposite relation.
  auto nc = [&](std::int64_t k) { return f.cmp(K::NotEqual, f.x, lit(k)); };
  // The operation is built directly with the given terms, including none, and with its nesting as
  // written. Expected trees can thus contain an empty And or an Or inside an Or.
  auto all = [](LK kind, std::vector<ConditionalExpr> terms, OptText latex = std::nullopt) {
    return ConditionalExpr(LogicalOp{kind, std::move(terms), std::move(latex)});
  };
  struct Row {
    std::string name;
    ConditionalExpr input, expected;
  };
  std::vector<Row> rows;
  // Each pair also appears the other way round, so negating a comparison twice gives back its
  // kind. The strict and non-strict kinds swap: not x < y is x >= y, and not x > y.
  const std::pair<K, K> kinds[] = {
      {K::Equal, K::NotEqual},
      {K::NotEqual, K::Equal},
      {K::LessThan, K::GreaterThanEqual},
      {K::LessThanEqual, K::GreaterThan},
      {K::GreaterThan, K::LessThanEqual},
      {K::GreaterThanEqual, K::LessThan},
  };
  for (const auto& [from, to] : kinds) {
    // The sides stay in place and the custom LaTeX goes.
    rows.push_back({"comparison " + std::string(kind_name(from)), f.cmp(from, f.x, f.y, "c"),
                    f.cmp(to, f.x, f.y)});
  }
  // De Morgan's law: the connective flips and each term is negated in its place. The operation's
  // LaTeX "L" is absent from the expected tree, as it belonged to the expression before negation.
  rows.push_back({"And", all(LK::And, {c(1), c(2)}, "L"), all(LK::Or, {nc(1), nc(2)})});
  rows.push_back({"Or", all(LK::Or, {c(1), c(2), c(3)}, "L"), all(LK::And, {nc(1), nc(2), nc(3)})});
  // An Xor of no terms is false, so its negation must be true. One clause that keeps no term
  // expresses this: an And of nothing is true, and so is the Or around it.
  rows.push_back({"Xor of none", all(LK::Xor, {}), all(LK::Or, {all(LK::And, {})})});
  rows.push_back({"Xor of one", all(LK::Xor, {c(1)}), all(LK::Or, {all(LK::And, {nc(1)})})});
  // An Xor holds when an odd number of its terms hold, so its negation lists the cases with an
  // even number. For two terms these are none and both, which gives the two clauses here. The
  // clause that keeps no term comes first.
  rows.push_back({"Xor of two", all(LK::Xor, {c(1), c(2)}, "L"),
                  all(LK::Or, {all(LK::And, {nc(1), nc(2)}), all(LK::And, {c(1), c(2)})})});
  // Three terms give 2^(3-1) = 4 clauses: one that keeps nothing, then those that keep the pairs 1
  // and 2, 1 and 3, and 2 and 3. Each clause names all three terms, because leaving out a negated
  // one would also admit the case where all three hold.
  rows.push_back(
      {"Xor of three", all(LK::Xor, {c(1), c(2), c(3)}),
       all(LK::Or, {all(LK::And, {nc(1), nc(2), nc(3)}), all(LK::And, {c(1), c(2), nc(3)}),
                    all(LK::And, {c(1), nc(2), c(3)}), all(LK::And, {nc(1), c(2), c(3)})})});
  // A term kept as it is keeps its LaTeX.
  rows.push_back({"Xor keeps the LaTeX of kept terms", all(LK::Xor, {c(1, "A"), c(2)}),
                  all(LK::Or, {all(LK::And, {nc(1), nc(2)}), all(LK::And, {c(1, "A"), c(2)})})});
  // Negation goes down into nested operations: the inner Xor becomes its own Or of clauses and
  // stays a single term of the outer Or. The result is not flattened, even though both levels are
  // an Or.
  rows.push_back(
      {"And of Xor", all(LK::And, {all(LK::Xor, {c(1), c(2)}), c(3)}),
       all(LK::Or,
           {all(LK::Or, {all(LK::And, {nc(1), nc(2)}), all(LK::And, {c(1), c(2)})}), nc(3)})});
  // Structural equality would be too weak for this check, since it ignores the LaTeX of
  // comparisons and logical operations; a term that wrongly kept or lost its text would still
  // pass.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The diagnostic form shows kinds, order and LaTeX texts exactly.
    EXPECT_EQ(debug_text(negate(row.input)), debug_text(row.expected));
  }
}

// Not Xor of four terms: one clause per even-sized set of kept terms, by
// size, then lexicographically.
TEST(ConditionNegation, XorOfFourClauseOrder) {
  Fixture f;
  std::vector<ConditionalExpr> terms;
  // Term k compares x with the literal k, so the right side of a term records the position it
  // started from. The check inside the loop below relies on this.
  for (int k = 0; k < 4; ++k) terms.push_back(f.cmp(K::Equal, f.x, lit(k)));
  ConditionalExpr negated = negate(logical(LK::Xor, terms));
  // A plus marks a kept term and a minus a negated one, by position. Four terms give 1 + 6 + 1 = 8
  // clauses, for the sets of size 0, 2 and 4; "+-+-" is the set of positions 0 and 2, and it comes
  // after "++--", positions 0 and 1.
  const std::vector<std::string> kept = {"----", "++--", "+-+-", "+--+",
                                         "-++-", "-+-+", "--++", "++++"};
  const LogicalOp& outer = negated.get<LogicalOp>();
  ASSERT_EQ(outer.kind, LK::Or);
  // This has to stop the test on a mismatch, because the loop below indexes the clauses by the
  // length of kept.
  ASSERT_EQ(outer.terms.size(), kept.size());
  for (std::size_t c = 0; c < kept.size(); ++c) {
    SCOPED_TRACE(kept[c]);
    const LogicalOp& clause = outer.terms[c].get<LogicalOp>();
    ASSERT_EQ(clause.kind, LK::And);
    std::string shape;
    for (std::size_t t = 0; t < clause.terms.size(); ++t) {
      const ComparisonOp& term = clause.terms[t].get<ComparisonOp>();
      EXPECT_TRUE(term.right == lit(static_cast<std::int64_t>(t)));  // positions stay in order
      // A comparison still of kind Equal was kept, and any other kind counts as negated. The
      // finished string also checks the number of terms: a clause with three of them would give
      // three signs and fail the comparison with kept[c].
      shape += term.kind == K::Equal ? '+' : '-';
    }
    EXPECT_EQ(shape, kept[c]);
  }
}

// ---- tree queries ---------------------------------------------------------------------

TEST(TreeQueries, HasDecisionVar) {
  Fixture f;
  Expression v(f.v);
  Expression xs_i = subscript_record(subscripted_variable(f.xs), {f.ei()});
  // Records built directly: the builders refuse a decision variable here.
  Expression unary_of_v = UnaryOp{UnaryOpKind::Abs, v, std::nullopt};
  // The variable stands only in the condition, while the operand x is free of it, so the row can
  // tell whether the query looks into conditions. It does not.
  Expression sum_with_v_condition =
      ReductionOp{ReductionOpKind::Sum, f.i, f.cmp(K::Equal, v, lit(1)), f.x, std::nullopt};
  struct Row {
    std::string name;
    Tree tree;
    bool expected;
  };
  // The query reports variables in the positions where they are allowed: sides, terms, operands of
  // reductions and subscripted variables. It passes over the condition of a reduction, the operand
  // of a unary operation and the array of a length, so a false result does not prove that the
  // whole tree is free of variables. The array length is built directly because array_from refuses
  // a subscript of a decision variable.
  const Row rows[] = {
      {"decision variable", v, true},
      {"subscript of a decision variable", xs_i, true},
      {"subscript of a placeholder", Expression(f.a_i()), false},
      {"literal", lit(1), false},
      {"array length of a decision-variable subscript",
       Expression(PyArrayLength{
           Array(subscript_record(subscripted_variable(binary_var("m", {f.n, f.n})), {f.ei()})), 0,
           std::nullopt, std::nullopt}),
       false},
      {"power with the variable on the left", power(v, lit(2)), true},
      {"power with the variable on the right", power(lit(2), v), true},
      {"sum with the variable last", sum_of({f.x, f.y, v}), true},
      {"min without a variable", min_of({f.x, f.y}), false},
      {"reduction over the variable", sum_over(f.i, xs_i), true},
      {"reduction with the variable only in its condition", sum_with_v_condition, false},
      {"unary operation of the variable", unary_of_v, false},
      {"comparison with the variable on the right", f.cmp(K::Equal, f.x, v), true},
      {"logical operation with one variable term",
       logical(LK::Or, {f.cmp(K::Equal, f.x, f.y), f.cmp(K::Equal, v, lit(0))}), true},
      {"logical operation without a variable", logical(LK::Or, {f.cmp(K::Equal, f.x, f.y)}), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::visit([&](const auto& t) { EXPECT_EQ(t.has_decision_var(), row.expected); }, row.tree);
  }
}

TEST(TreeQueries, CustomLatex) {
  Fixture f;
  // The records are copied out of the fixture and changed before they are wrapped in an
  // Expression, so no tree built from f carries the LaTeX.
  PyPlaceholder p = f.a;
  p.custom_latex = "L";
  PyElement e = f.i;
  e.custom_latex = "L";
  DecisionVar d = f.v;
  d.custom_latex = "L";
  PySubscript s = f.a_i();
  s.custom_latex = "L";
  // The visit finds the record type that the node holds, and modify then sets the text on the
  // lambda's own copy. The test on R is made at compile time because the lambda is instantiated
  // for each record type, and a number literal has a value but no LaTeX field to assign.
  auto latex_on = [](Expression x) {
    x.node().visit([&](const auto& r) {
      using R = std::decay_t<decltype(r)>;
      if constexpr (!std::is_same_v<R, PyNumberLit> && !std::is_same_v<R, PySubscript>)
        x.modify<R>([](R& m) { m.custom_latex = "L"; });
    });
    return x;
  };
  struct Row {
    std::string name;
    Expression tree;
    OptText expected;
  };
  const Row rows[] = {
      {"placeholder", Expression(p), "L"},
      {"element", Expression(e), "L"},
      {"decision variable", Expression(d), "L"},
      {"array length", Expression(PyArrayLength::try_new(array_from(f.a), 0, "L", std::nullopt)),
       "L"},
      {"unary operation", latex_on(unary(UnaryOpKind::Ln, f.x)), "L"},
      {"binary operation", latex_on(power(f.x, lit(2))), "L"},
      {"commutative operation", latex_on(sum_of({f.x, f.y})), "L"},
      {"reduction", latex_on(sum_over(f.i, f.x)), "L"},
      {"operation without LaTeX", sum_of({f.x, f.y}), std::nullopt},
      {"literal", lit(1), std::nullopt},
      // The printer applies a subscript's LaTeX itself.
      {"subscript with LaTeX", Expression(s), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.tree.custom_latex(), row.expected);
  }
}

// Copies share their nodes; changing one copy leaves the other as it was,
// cached facts included.
TEST(TreeValues, CopiesShareNodesUntilChanged) {
  Fixture f;
  // This handle stays alive throughout the test, so the node is shared when modify runs on the
  // copy and a change in place would be visible here.
  Expression original = sum_of({f.x, f.y});
  Expression copy = original;
  EXPECT_EQ(&copy.node(), &original.node());
  // The added term is a decision variable on purpose: it changes not just the list of terms but
  // also the answer of has_decision_var, which has to be worked out anew for the changed node and
  // left alone for the other.
  copy.modify<CommutativeOp>([&](CommutativeOp& c) { c.terms.push_back(Expression(f.v)); });
  EXPECT_NE(&copy.node(), &original.node());
  EXPECT_EQ(copy.get<CommutativeOp>().terms.size(), 3u);
  EXPECT_EQ(original.get<CommutativeOp>().terms.size(), 2u);
  EXPECT_TRUE(copy.has_decision_var());
  EXPECT_FALSE(original.has_decision_var());
}

// ---- record builders and their messages --------------------------------------------------

TEST(RecordBuilders, Refusals) {
  Fixture f;
  Expression v(f.v);
  // These records are built once here and used by several rows. The rows capture them by
  // reference, so they must stay declared ahead of the table and unchanged until the loop has run.
  PySubscript b_i = f.b_i();  // one dimension left
  PySubscript a_i = f.a_i();  // scalar
  // The placeholder c has three dimensions, so its element g has two and g[i] has one. As it is
  // not a scalar, it gets past the scalar test of bound_from_subscript and reaches the refusal of
  // anything but a subscripted placeholder.
  PySubscript e_i =
      subscript_record(subscripted_variable(element("g", set_from(placeholder("c", 3)))),
                       {f.ei()});  // an element's subscript, one dimension left
  // This record is both a scalar and a subscript of a decision variable, so it shows which test a
  // function makes first: array_from complains about the variable, bound_from_subscript about the
  // scalar.
  PySubscript xs_i = subscript_record(subscripted_variable(f.xs), {f.ei()});
  DecisionVar iv = bounded_var(DecisionVarKind::Integer, "iv", {}, lit(0), lit(3));
  // A std::string rather than a literal, so that the row below can append to it with the plus
  // operator.
  const std::string scalar_sub = "the scalar `";
  struct Row {
    std::string name;
    std::function<void()> call;
    Failure expected;
  };
  // The calls are stored as functions and run only in the loop, so building the table throws
  // nothing. Messages print a float bound without a trailing ".0": 2.0 appears as 2, unlike in the
  // diagnostic form. A scalar used as a set stands for the range from 0 up to it, so the subscript
  // xs[i] is refused with the message about the upper bound of a range.
  const Row rows[] = {
      {"range start above end",
       [] { PyRange::try_new(lit(2), lit(1)); },
       {ErrorKind::ValueError, "`Range.start` (= 2) is larger than `Range.end` (= 1)"}},
      {"range bounds equal across types",
       [] { PyRange::try_new(flt(2.0), lit(2)); },
       {ErrorKind::ValueError, "`Range.start` (= 2) is equal to `Range.end` (= 2)"}},
      {"range over floats",
       [] { PyRange::try_new(flt(0.5), flt(-1.5)); },
       {ErrorKind::ValueError, "`Range.start` (= 0.5) is larger than `Range.end` (= -1.5)"}},
      {"range of a decision variable",
       [&] { PyRange::try_new(v, f.n); },
       {ErrorKind::ModelingError, "the lower bound contains a decision variable"}},
      {"range up to a decision variable",
       [&] { PyRange::try_new(lit(0), v); },
       {ErrorKind::ModelingError, "the upper bound contains a decision variable"}},
      {"set of a scalar decision variable subscript",
       [&] { set_from(subscript_record(subscripted_variable(f.xs), {f.ei()})); },
       {ErrorKind::ModelingError, "the upper bound contains a decision variable"}},
      {"placeholder ndim and shape disagree",
       [&] {
         // The two sizes are given explicitly and contradict each other, ndim 2 against a shape of
         // one entry. If either is left out there is nothing to compare, as the results test
         // shows.
         PyPlaceholder::make("p", 2, std::vector<std::optional<Expression>>{f.n}, std::nullopt,
                             false, std::nullopt, std::nullopt);
       },
       {ErrorKind::ValueError,
        "The length of the shape must be equal to the number of dimensions: expected 2, but got "
        "1."}},
      {"subscripted scalar placeholder",
       [&] { subscripted_variable(placeholder("p")); },
       {ErrorKind::ModelingError, "the scalar `Placeholder { name: p }` is not subscriptable"}},
      {"subscripted scalar element",
       [&] { subscripted_variable(f.i); },
       {ErrorKind::ModelingError, "the scalar `Element { name: i }` is not subscriptable"}},
      {"subscripted scalar variable",
       [&] { subscripted_variable(iv); },
       {ErrorKind::ModelingError, "the scalar `IntegerVar { name: iv }` is not subscriptable"}},
      {"subscripted scalar subscript",
       [&] { subscripted_variable(a_i); },
       {ErrorKind::ModelingError, scalar_sub + "a[i]` is not subscriptable"}},
      {"no subscript",
       [] { SubscriptList::try_from(std::vector<Expression>{}); },
       {ErrorKind::ModelingError, "the number of subscripts is zero"}},
      {"a decision variable as a subscript",
       [&] {
         // The variable is hidden in the second subscript and inside a sum, so the test has to
         // examine each subscript and the tree below it, not just its top record.
         SubscriptList::try_from(std::vector<Expression>{f.ei(), sum_of({f.x, v})});
       },
       {ErrorKind::ModelingError, "a subscript contains a decision variable"}},
      {"an element with dimensions as a subscript",
       [&] { SubscriptList::try_from(f.e); },
       {ErrorKind::ModelingError,
        "the dimensionality of the Element { name: e } must be zero, but is actually 1"}},
      {"more subscripts than dimensions",
       [&] {
         subscript_record(subscripted_variable(f.a), {f.ei(), f.ei()});
       },
       {ErrorKind::ModelingError,
        "the number of subscripts (= 2) is greater than the dimensionality of the variable `a` "
        "(= 1)"}},
      {"more subscripts than a subscript has left",
       [&] {
         // The limit is what the subscript has left, not the size of b: two subscripts would fit b
         // itself, but b[i] has used one of its two dimensions, so the message reports 2 against
         // 1.
         subscript_record(subscripted_variable(b_i), {f.ei(), f.ei()});
       },
       {ErrorKind::ModelingError,
        "the number of subscripts (= 2) is greater than the dimensionality of the variable "
        "`b[i]` (= 1)"}},
      {"length of a scalar placeholder",
       [&] { array_from(placeholder("p")); },
       {ErrorKind::ModelingError, "the placeholder p is a scalar"}},
      {"length of a scalar element",
       [&] { array_from(f.i); },
       {ErrorKind::ModelingError, "the element i is a scalar"}},
      // The decision-variable test comes first, also for a scalar subscript.
      {"length of a decision-variable subscript",
       [&] { array_from(xs_i); },
       {ErrorKind::ModelingError, "the subscripted variable xs[i] is a decision variable"}},
      {"length of a scalar subscript",
       [&] { array_from(a_i); },
       {ErrorKind::ModelingError, "the subscripted variable a[i] is a scalar"}},
      {"axis out of bounds",
       [&] { PyArrayLength::try_new(array_from(f.a), 1, std::nullopt, std::nullopt); },
       {ErrorKind::ModelingError, "axis 1 is out of bounds for the axis of the array a"}},
      {"axis out of bounds of a subscript",
       [&] { PyArrayLength::try_new(array_from(b_i), 1, std::nullopt, std::nullopt); },
       {ErrorKind::ModelingError, "axis 1 is out of bounds for the axis of the array b[i]"}},
      {"placeholder with dimensions as an expression",
       [&] { expr_from(f.a); },
       {ErrorKind::ModelingError,
        "the dimensionality of the Placeholder { name: a } must be zero, but is actually 1"}},
      {"variable with dimensions as an expression",
       [&] { expr_from(f.xs); },
       {ErrorKind::ModelingError,
        "the dimensionality of the BinaryVar { name: xs } must be zero, but is actually 1"}},
      {"subscript with dimensions as an expression",
       [&] { expr_from(b_i); },
       {ErrorKind::ModelingError,
        "the dimensionality of the subscripted variable `b[i]` must be zero, but actually 1"}},
      {"scalar placeholder as a bound",
       [&] { bound_from_placeholder(placeholder("p")); },
       {ErrorKind::ModelingError, "the placeholder is a scalar"}},
      {"scalar subscript as a bound",
       [&] { bound_from_subscript(a_i); },
       {ErrorKind::ModelingError, "the subscripted variable is a scalar"}},
      // The scalar test comes first, also for a subscript of a variable.
      {"scalar decision-variable subscript as a bound",
       [&] { bound_from_subscript(xs_i); },
       {ErrorKind::ModelingError, "the subscripted variable is a scalar"}},
      {"element subscript as a bound",
       [&] { bound_from_subscript(e_i); },
       {ErrorKind::ModelingError,
        "only a subscripted placeholder can be used as the bound of a decision variable"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    expect_failure(row.call, row.expected);
  }
}

TEST(RecordBuilders, Results) {
  Fixture f;
  // Binary variables are bounded by the integer literals 0 and 1.
  DecisionVar x = DecisionVar::binary("x", {});
  // The diagnostic text is compared because equality could not show the type of the bounds: the
  // literals Integer 1 and Float 1.0 are equal by structure.
  EXPECT_EQ(debug_text(x),
            "DecisionVar { name: \"x\", shape: [], kind: Binary, lower_bound: Expression(" + kZero +
                "), upper_bound: Expression(" + kOne +
                "), description: None, custom_latex: None }");

  // Placeholders: the shape settles ndim; with neither, an empty shape is held.
  PyPlaceholder by_shape = PyPlaceholder::make(
      "p", std::nullopt, std::vector<std::optional<Expression>>{f.n, std::nullopt}, std::nullopt,
      false, std::nullopt, std::nullopt);
  EXPECT_EQ(by_shape.ndim, 2u);
  PyPlaceholder by_ndim =
      PyPlaceholder::make("p", 2, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt);
  // An ndim given without a shape leaves the shape absent; no list of unknown sizes is made up
  // from it. The next check holds all the same, because equality looks at name and ndim only.
  EXPECT_FALSE(by_ndim.shape.has_value());
  EXPECT_TRUE(by_shape == by_ndim);

  // An element's ndim is one less than its set's.
  struct NdimRow {
    std::string name;
    PyElement element;
    std::uint64_t ndim;
  };
  PyPlaceholder c3 = placeholder("c", 3);
  // The set e runs over the rows of the two-dimensional b and so has ndim 1, which leaves 0 for an
  // element of e. For c[i], three dimensions less one subscript leave 2, and an element of that
  // has 1.
  const NdimRow ndims[] = {
      {"range", f.i, 0},
      {"placeholder of 3", element("g", set_from(c3)), 2},
      {"element of 1", element("k", set_from(f.e)), 0},
      {"subscript with 1 left", element("k", set_from(f.b_i())), 0},
      {"subscript with 2 left",
       element("k", set_from(subscript_record(subscripted_variable(c3), {f.ei()}))), 1},
  };
  for (const NdimRow& row : ndims) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.element.ndim, row.ndim);
  }
  // A scalar record as a set is the range from 0 to it.
  EXPECT_TRUE(element("k", set_from(placeholder("n"))) == element("k", lit(0), f.n));
  // A NaN bound passes the literal comparison.
  EXPECT_FALSE(error_of([] { PyRange::try_new(lit(0), flt(kNaN)); }).has_value());

  // Subscripting a subscript joins the lists and drops the inner LaTeX.
  PySubscript b_i = f.b_i();
  // The text described b[i] alone. Once a further subscript is added it would misname the result,
  // so joining has to lose it.
  b_i.custom_latex = "B";
  PySubscript joined = subscript_record(subscripted_variable(b_i), {f.n});
  PySubscript at_once = subscript_record(subscripted_variable(f.b), {f.ei(), f.n});
  // Comparing the texts covers the variable, the flat list [i, n], the remaining ndim 0 and the
  // absent LaTeX in one step. Equality of subscripts would also notice a leftover LaTeX text, but
  // the text shows where the two differ.
  EXPECT_EQ(debug_text(joined), debug_text(at_once));

  // Bounds from arrays keep their variants.
  EXPECT_EQ(bound_from_placeholder(f.a).index(), 1u);
  // Index 1 is the placeholder variant and index 2 the subscript variant, so neither array has
  // been turned into a plain expression on the way.
  EXPECT_EQ(bound_from_subscript(f.b_i()).index(), 2u);
}

// ---- deep trees -------------------------------------------------------------------------------

constexpr int kDepth = 1'000'000;

// A walk of a deep tree either ends normally or in RecursionError, never in
// a crash. Returns whether it ended normally.
bool walks_or_recursion_error(const std::function<void()>& f) {
  auto err = error_of(f);
  if (!err) return true;
  // An EXPECT is required here, because the ASSERT macros return without a value and do not
  // compile in a function that returns bool. An error of another kind fails the test, and the
  // caller is still told that the walk gave no result.
  EXPECT_EQ(static_cast<int>(err->kind()), static_cast<int>(ErrorKind::RecursionError));
  return false;
}

// Copying and freeing a deep tree never recurse; comparing, hashing, the
// diagnostic form and negation give their result or a RecursionError.
TEST(DeepTrees, ExpressionsAndConditions) {
  Fixture f;
  Expression e = f.x;  // deep on the left, so that no walk ends in a tail call
  // Each round makes the tree so far the left side of a new power, which adds one level; all
  // rounds share the node of y. The result is a chain a million levels deep.
  for (int k = 0; k < kDepth; ++k) e = power(e, f.y);
  Expression copy = e;
  EXPECT_EQ(&copy.node(), &e.node());
  bool same = false;
  // The value of same has a meaning only if the comparison finished, so it is checked only then. A
  // RecursionError is an accepted outcome and leaves the variable as it was.
  if (walks_or_recursion_error([&] { same = e == copy; })) {
    EXPECT_TRUE(same);
  }
  walks_or_recursion_error([&] { FeedHash<Expression>{}(e); });
  walks_or_recursion_error([&] { debug_text(e); });
  e = f.x;  // frees all but the shared copy
  // This drops the last handle to the chain, so its million nodes are released here. A destructor
  // that called itself for the left side would use up the stack at this point.
  copy = f.y;

  ConditionalExpr c = f.cmp(K::Equal, f.x, lit(1));
  // The previous condition is the first of two terms, so the nesting is again on the left and the
  // walk still has the comparison to visit after it returns from the deep term.
  for (int k = 0; k < kDepth; ++k) c = logical(LK::And, {c, f.cmp(K::Equal, f.y, lit(k))});
  ConditionalExpr c_copy = c;
  if (walks_or_recursion_error([&] { same = c == c_copy; })) {
    EXPECT_TRUE(same);
  }
  walks_or_recursion_error([&] { FeedHash<ConditionalExpr>{}(c); });
  walks_or_recursion_error([&] { debug_text(c); });
  // A negation that finishes builds a second tree of the same depth, which is discarded at once,
  // so this line also covers the release of a deep result.
  walks_or_recursion_error([&] { negate(c); });
}

// Elements over elements nest one level per dimension of the innermost array.
TEST(DeepTrees, ElementsOverElements) {
  PyElement e = element("e", set_from(placeholder("a", kDepth)));
  // Each round takes one dimension away. The first element has kDepth - 1 of them and the loop
  // runs kDepth - 2 times, which leaves the 1 asserted below; another round would give 0, and an
  // element without dimensions is no longer an array to run over. Moving e hands the chain on to
  // the new element's set before e is assigned again.
  for (int k = 1; k < kDepth - 1; ++k) e = element("e", set_from(std::move(e)));
  ASSERT_EQ(e.ndim, 1u);
  PyElement copy = e;
  bool same = false;
  if (walks_or_recursion_error([&] { same = e == copy; })) {
    EXPECT_TRUE(same);
  }
  // The element still has one dimension. The direct constructor of Expression takes it as it is,
  // whereas expr_from refuses records with dimensions and would end this call in a ModelingError.
  walks_or_recursion_error([&] { FeedHash<Expression>{}(Expression(e)); });
  walks_or_recursion_error([&] { debug_text(e); });
}

}  // namespace
}  // namespace quennic
