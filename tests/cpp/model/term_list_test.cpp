// The literal terms of sums (one literal, last) and products (one literal,
// first): the term-list operations and the flattening of products of
// products that relies on them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "model/expression/expression.hpp"
#include "model/expression/operator/operators.hpp"
#include "model/print/printer.hpp"
#include "model_builders.hpp"

namespace quennic {
namespace {

using namespace build;
using Terms = std::vector<Expression>;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A literal as its value with "f" after a Float ("6", "1.5f"); any other term
// as its text form.
std::string describe(const Expression& e) {
  if (auto* v = literal_value(e)) return number_text(*v) + (is_integer(*v) ? "" : "f");
  return to_text(e);
}
std::string describe(const Terms& terms) {
  std::string out = "[";
  for (std::size_t k = 0; k < terms.size(); ++k) {
    if (k) out += ", ";
    out += describe(terms[k]);
  }
  return out + "]";
}
std::string describe(const std::optional<NumericValue>& v) {
  if (!v) return "none";
  return describe(literal(*v));
}
// A sum or product as its kind and terms ("Mul[6, x]"); anything else as
// describe() gives it.
std::string shape_of(const Expression& e) {
  auto* c = e.get_if<CommutativeOp>();
  if (!c) return describe(e);
  return std::string(kind_name(c->kind)) + describe(c->terms);
}

const Expression a = scalar("a"), b = scalar("b"), c = scalar("c"), d = scalar("d"),
                 e = scalar("e"), f = scalar("f"), x = scalar("x"), y = scalar("y"),
                 z = scalar("z");

struct ValueRow {
  std::string name;
  Terms terms;
  NumericValue value;
  std::string expected;
};

struct PopRow {
  std::string name;
  Terms terms;
  std::string popped, rest;
};

struct MoveRow {
  std::string name;
  Terms terms;
  std::string expected;
};

// The cases of arithmetic_test.cpp are not repeated here: these rows add the
// value types, empty and literal-only lists, and the overflow mend.

TEST(MulTerms, MulLiteralTerm) {
  const ValueRow rows[] = {
      {"into an empty list", {}, std::int64_t{2}, "[2]"},
      {"Float times Integer", {lit(3)}, 0.5, "[1.5f]"},
      {"Integer times Float", {flt(2.5)}, std::int64_t{2}, "[5f]"},
      // Beyond 64 bits the product is the nearest Float, not a wrapped 0.
      {"overflow gives a Float",
       {lit(std::int64_t{1} << 62), x},
       std::int64_t{4},
       "[18446744073709552000f, x]"},
  };
  for (const ValueRow& row : rows) {
    SCOPED_TRACE(row.name);
    Terms terms = row.terms;
    mul_terms::mul_literal_term(terms, row.value);
    EXPECT_EQ(describe(terms), row.expected);
  }
}

TEST(MulTerms, PopLiteralTerm) {
  const PopRow rows[] = {
      // The last factor takes the freed first place; the others keep theirs.
      {"leading literal", {lit(2), a, b, c}, "2", "[c, a, b]"},
      {"literal alone", {lit(2)}, "2", "[]"},
      {"no literal", {a, b}, "none", "[a, b]"},
  };
  for (const PopRow& row : rows) {
    SCOPED_TRACE(row.name);
    Terms terms = row.terms;
    EXPECT_EQ(describe(mul_terms::pop_literal_term(terms)), row.popped);
    EXPECT_EQ(describe(terms), row.rest);
  }
}

TEST(MulTerms, MoveLiteralTerm) {
  const MoveRow rows[] = {
      {"literals only", {lit(2), lit(3)}, "[6]"},
      {"Integer one dropped", {lit(1), a}, "[a]"},
      {"a single Float keeps its type", {a, flt(-0.0)}, "[-0f, a]"},
      {"empty", {}, "[]"},
      {"overflow gives a Float", {lit(kMax), a, lit(2)}, "[18446744073709552000f, a]"},
  };
  for (const MoveRow& row : rows) {
    SCOPED_TRACE(row.name);
    Terms terms = row.terms;
    mul_terms::move_literal_term(terms);
    EXPECT_EQ(describe(terms), row.expected);
  }
}

TEST(AddTerms, InsertLiteralAndTerm) {
  struct Row {
    std::string name;
    Terms terms;
    Expression term;
    std::string expected;
  };
  const Row rows[] = {
      {"a literal not last is left alone", {lit(1), x}, lit(2), "[1, x, 2]"},
      {"zero appended to an empty list", {}, lit(0), "[0]"},
      {"a Float added into the literal", {x, lit(1)}, flt(2.0), "[x, 3f]"},
      {"a literal appended", {x, y}, lit(4), "[x, y, 4]"},
      {"a term into an empty list", {}, y, "[y]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Terms terms = row.terms;
    add_terms::insert_term(terms, row.term);
    EXPECT_EQ(describe(terms), row.expected);
    // A literal goes through insert_literal_term alike.
    if (auto* v = literal_value(row.term)) {
      Terms again = row.terms;
      add_terms::insert_literal_term(again, *v);
      EXPECT_EQ(describe(again), row.expected);
    }
  }
}

TEST(AddTerms, MoveLiteralTerm) {
  const MoveRow rows[] = {
      // The sum runs 1, 3.5, 0.5: a Float from the first Float on.
      {"gathered last", {lit(1), x, flt(2.5), y, lit(-3)}, "[x, y, 0.5f]"},
      {"literals only, zero sum", {flt(1.5), flt(-1.5)}, "[]"},
      {"NaN is not zero", {x, flt(std::numeric_limits<double>::quiet_NaN())}, "[x, NaNf]"},
      {"overflow gives a Float", {lit(kMin), x, lit(-1)}, "[x, -9223372036854776000f]"},
  };
  for (const MoveRow& row : rows) {
    SCOPED_TRACE(row.name);
    Terms terms = row.terms;
    add_terms::move_literal_term(terms);
    EXPECT_EQ(describe(terms), row.expected);
  }
}

Expression with_latex(Expression expr) {
  expr.modify<CommutativeOp>([](CommutativeOp& r) { r.custom_latex = "P"; });
  return expr;
}

// Products of products: the right one's literal popped (its last factor
// moving first) and multiplied in; a product with custom LaTeX is one factor.
TEST(ProductFlattening, ProductsOfProducts) {
  const Expression ab = product_of({a, b}), xy = product_of({x, y});
  struct Row {
    std::string name;
    Expression result;
    std::string expected;
  };
  const Row rows[] = {
      {"ab * 3cd", mul(ab, product_of({lit(3), c, d})), "Mul[3, a, b, d, c]"},
      {"2abc * 3def", mul(product_of({lit(2), a, b, c}), product_of({lit(3), d, e, f})),
       "Mul[6, a, b, c, f, d, e]"},
      {"(2z) * (xy with LaTeX)", mul(product_of({lit(2), z}), with_latex(xy)), "Mul[2, z, x * y]"},
      {"(xy with LaTeX) * 2", mul(with_latex(xy), lit(2)), "Mul[2, x * y]"},
      {"2 * (xy with LaTeX)", mul(lit(2), with_latex(xy)), "Mul[2, x * y]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(shape_of(row.result), row.expected);
  }
}

}  // namespace
}  // namespace quennic
