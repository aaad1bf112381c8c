// The literal terms of sums (one literal, last) and products (one literal,
// first): the term-list operations and the flattening of products of
// products that relies on them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/expression/expression.hpp"
#include "model/expression/operator/operators.hpp"
#include "model/print/printer.hpp"
#include "model_builders.hpp"

namespace quennic {
namespace {

using namespace build;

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

// ---- the persistent list ------------------------------------------------------------------

// A list checked against a plain vector holding the same terms.
struct Model {
  Terms list;
  std::vector<Expression> terms;
};

std::size_t model_count(const std::vector<Expression>& terms, TermFact f) {
  std::size_t n = 0;
  for (const Expression& t : terms) {
    const NumericValue* v = literal_value(t);
    switch (f) {
      case TermFact::DecisionVar:
        n += t.has_decision_var();
        break;
      case TermFact::NotSelfEqual:
        n += v && !is_integer(*v) && std::isnan(std::get<double>(*v));
        break;
      case TermFact::Literal:
        n += v != nullptr;
        break;
      case TermFact::ZeroLiteral:
        n += v && is_zero(*v);
        break;
    }
  }
  return n;
}

// Same terms (the very nodes), in the same order, by every way of reading
// them, and the same counts.
void expect_same(const Model& m) {
  ASSERT_EQ(m.list.size(), m.terms.size());
  std::size_t k = 0;
  for (const Expression& t : m.list) {
    ASSERT_EQ(&t.node(), &m.terms[k].node()) << "iterating, position " << k;
    ++k;
  }
  ASSERT_EQ(k, m.terms.size());
  for (std::size_t i = 0; i < m.terms.size(); i += 1 + i / 8) {
    ASSERT_EQ(&m.list[i].node(), &m.terms[i].node()) << "indexing, position " << i;
  }
  for (TermFact f :
       {TermFact::DecisionVar, TermFact::NotSelfEqual, TermFact::Literal, TermFact::ZeroLiteral}) {
    ASSERT_EQ(m.list.count(f), model_count(m.terms, f)) << static_cast<int>(f);
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < m.terms.size() && !first; ++i) {
      if (model_count({m.terms[i]}, f)) first = i;
    }
    ASSERT_EQ(m.list.first(f), first) << static_cast<int>(f);
  }
}

// Random edits at every position of lists large enough for three levels of
// nodes; copies taken along the way keep their terms.
TEST(PersistentTermList, EditsMatchAVector) {
  const Expression v = Expression(binary_var("v"));
  const Expression kinds[] = {x, y, lit(0), flt(0.0), lit(7), flt(std::nan("")), v};
  std::mt19937 rng(11);
  auto pick = [&] { return kinds[rng() % std::size(kinds)]; };
  auto pos = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };

  std::vector<Expression> start;
  for (int k = 0; k < 2000; ++k) start.push_back(pick());
  Model m{Terms(start), start};
  expect_same(m);
  std::vector<Model> copies;
  for (int step = 0; step < 6000; ++step) {
    const std::size_t n = m.terms.size();
    switch (rng() % 6) {
      case 0:
      case 1: {
        Expression t = pick();
        m.list.push_back(t);
        m.terms.push_back(t);
        break;
      }
      case 2: {
        Expression t = pick();
        const std::size_t i = pos(n + 1);
        m.list.insert(i, t);
        m.terms.insert(m.terms.begin() + static_cast<std::ptrdiff_t>(i), t);
        break;
      }
      case 3:
        if (n > 0) {
          const std::size_t i = pos(n);
          m.list.erase(i);
          m.terms.erase(m.terms.begin() + static_cast<std::ptrdiff_t>(i));
        }
        break;
      case 4:
        if (n > 0) {
          Expression t = pick();
          const std::size_t i = pos(n);
          m.list.set(i, t);
          m.terms[i] = t;
        }
        break;
      case 5:
        if (n > 0) {
          m.list.pop_back();
          m.terms.pop_back();
        }
        break;
    }
    if (step % 500 == 0) {
      copies.push_back(m);
      expect_same(m);
    }
  }
  expect_same(m);
  for (const Model& c : copies) expect_same(c);

  // Emptied one term at a time, from the front.
  while (!m.terms.empty()) {
    m.list.erase(0);
    m.terms.erase(m.terms.begin());
  }
  expect_same(m);
  m.list.push_back(x);
  m.terms.push_back(x);
  expect_same(m);
}

// Copies share their last terms until one of them changes: lists copied
// from one another and then edited apart each keep exactly their own terms,
// whichever of them appends, removes or replaces first.
TEST(PersistentTermList, CopiesEditedApart) {
  const Expression kinds[] = {x, y, lit(0), lit(7), flt(std::nan("")), Expression(binary_var("v"))};
  std::mt19937 rng(5);
  auto pick = [&] { return kinds[rng() % std::size(kinds)]; };
  std::vector<Model> pool(1);
  for (int step = 0; step < 20000; ++step) {
    Model& m = pool[rng() % pool.size()];
    const std::size_t n = m.terms.size();
    switch (rng() % 8) {
      case 0:
        if (pool.size() < 24) {
          pool.push_back(m);
        } else {
          pool[rng() % pool.size()] = m;
        }
        break;
      case 1:
        if (n > 0) {
          m.list.pop_back();
          m.terms.pop_back();
        }
        break;
      case 2:
        if (n > 0) {
          const std::size_t i = n - 1 - rng() % std::min<std::size_t>(n, 40);
          Expression t = pick();
          m.list.set(i, t);
          m.terms[i] = t;
        }
        break;
      case 3:
        if (n > 0) {
          const std::size_t i = n - 1 - rng() % std::min<std::size_t>(n, 40);
          m.list.erase(i);
          m.terms.erase(m.terms.begin() + static_cast<std::ptrdiff_t>(i));
        }
        break;
      case 4: {
        const std::size_t i = n - rng() % (std::min<std::size_t>(n, 40) + 1);
        Expression t = pick();
        m.list.insert(i, t);
        m.terms.insert(m.terms.begin() + static_cast<std::ptrdiff_t>(i), t);
        break;
      }
      default: {
        Expression t = pick();
        m.list.push_back(t);
        m.terms.push_back(t);
        break;
      }
    }
    if (step % 1000 == 0) {
      for (const Model& c : pool) expect_same(c);
    }
  }
  for (Model& c : pool) {
    expect_same(c);
    c.list.append(c.list);
    const std::vector<Expression> before = c.terms;
    c.terms.insert(c.terms.end(), before.begin(), before.end());
    expect_same(c);
  }
}

TEST(PersistentTermList, BuiltFromVectorsAndByAppending) {
  for (std::size_t n : {0, 1, 32, 33, 1024, 1025, 40000}) {
    SCOPED_TRACE(n);
    std::vector<Expression> terms;
    for (std::size_t k = 0; k < n; ++k)
      terms.push_back(k % 3 ? x : lit(static_cast<std::int64_t>(k)));
    expect_same(Model{Terms(terms), terms});
    Model appended;
    std::vector<Model> before;
    for (const Expression& t : terms) {
      if (appended.terms.size() % 997 == 0) before.push_back(appended);
      appended.list.push_back(t);
      appended.terms.push_back(t);
    }
    // The earlier values are untouched by the appends.
    for (const Model& b : before) expect_same(b);
    expect_same(appended);
    EXPECT_TRUE(appended.list == Terms(terms));
  }
}

}  // namespace
}  // namespace quennic
