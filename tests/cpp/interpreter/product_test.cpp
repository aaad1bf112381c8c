// The product of two functions: the same function, bit for bit, as every
// pair of terms made in order, then sorted and merged; a check for an
// interrupt as the pairs are made; and a table of terms that ids chosen to
// collide do not crowd.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ommx/product.hpp"
#include "ommx/term_table.hpp"

namespace quennic {
namespace {

// The product as the algebra defines it: the pairs of terms in order (the
// constant first, then by degree), merged by `normalize`.
Function reference(Function a, Function b) {
  a.normalize();
  b.normalize();
  struct Term {
    std::vector<std::uint64_t> ids;
    double c;
  };
  auto terms = [](const Function& f) {
    std::vector<Term> t{{{}, f.constant}};
    for (const LinearTerm& l : f.linear) t.push_back({{l.id}, l.coefficient});
    for (const QuadraticTerm& q : f.quadratic) t.push_back({{q.row, q.column}, q.coefficient});
    for (const Monomial& m : f.higher) t.push_back({m.ids, m.coefficient});
    return t;
  };
  Function out;
  out.merged = true;
  out.constant = a.constant * b.constant;
  auto ta = terms(a), tb = terms(b);
  for (std::size_t i = 0; i < ta.size(); ++i) {
    for (std::size_t j = i == 0 ? 1 : 0; j < tb.size(); ++j) {
      const double c = ta[i].c * tb[j].c;
      if (c == 0.0) continue;
      std::vector<std::uint64_t> ids = ta[i].ids;
      ids.insert(ids.end(), tb[j].ids.begin(), tb[j].ids.end());
      out.push_product(std::move(ids), c);
    }
  }
  out.normalize();
  return out;
}

std::uint64_t bits(double c) {
  return std::bit_cast<std::uint64_t>(c);
}

void expect_same(const Function& got, const Function& want) {
  EXPECT_EQ(bits(got.constant), bits(want.constant));
  ASSERT_EQ(got.linear.size(), want.linear.size());
  for (std::size_t k = 0; k < want.linear.size(); ++k) {
    EXPECT_EQ(got.linear[k].id, want.linear[k].id);
    EXPECT_EQ(bits(got.linear[k].coefficient), bits(want.linear[k].coefficient));
  }
  ASSERT_EQ(got.quadratic.size(), want.quadratic.size());
  for (std::size_t k = 0; k < want.quadratic.size(); ++k) {
    EXPECT_EQ(got.quadratic[k].row, want.quadratic[k].row);
    EXPECT_EQ(got.quadratic[k].column, want.quadratic[k].column);
    EXPECT_EQ(bits(got.quadratic[k].coefficient), bits(want.quadratic[k].coefficient));
  }
  ASSERT_EQ(got.higher.size(), want.higher.size());
  for (std::size_t k = 0; k < want.higher.size(); ++k) {
    EXPECT_EQ(got.higher[k].ids, want.higher[k].ids);
    EXPECT_EQ(bits(got.higher[k].coefficient), bits(want.higher[k].coefficient));
  }
}

// A function of `terms` terms of degree 1 to `degree` over the ids of
// `pool`, with coefficients that cancel and round (thirds, opposites,
// numbers near epsilon), unless `plain`.
struct Shape {
  std::vector<std::uint64_t> pool;
  int terms;
  int degree;
  double constant;
};

std::vector<std::uint64_t> ids_from(std::uint64_t first, std::uint64_t count) {
  std::vector<std::uint64_t> ids;
  for (std::uint64_t k = 0; k < count; ++k) ids.push_back(first + k);
  return ids;
}

Function random_function(std::mt19937_64& rng, const Shape& s, bool plain = false) {
  const double pool[] = {1.0, -1.0, 1.0 / 3.0, -2.0 / 3.0, 2.5, 1e-17, -1e-16, 0.1, -0.3, 7.0};
  Function f;
  f.constant = s.constant;
  for (int k = 0; k < s.terms; ++k) {
    const int degree = 1 + static_cast<int>(rng() % static_cast<std::uint64_t>(s.degree));
    std::vector<std::uint64_t> ids;
    for (int d = 0; d < degree; ++d) ids.push_back(s.pool[rng() % s.pool.size()]);
    const double c = plain ? 1.0 + static_cast<double>(k % 7) : pool[rng() % std::size(pool)];
    f.raise_form(degree == 1   ? FnForm::Linear
                 : degree == 2 ? FnForm::Quadratic
                               : FnForm::Polynomial);
    f.push_product(std::move(ids), c);
  }
  return f;
}

struct Case {
  const char* name;
  Shape a;
  Shape b;
};

constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();

// Shared ids with many pairs to a term, ids apart (each pair a term of its
// own), linear factors, and ids far apart (from a few bits to all 64).
const Case kCases[] = {
    {"shared", {ids_from(0, 6), 60, 4, -2.5}, {ids_from(0, 6), 40, 3, 0.0}},
    {"shared-many", {ids_from(0, 40), 3000, 3, 1.5}, {ids_from(0, 40), 200, 2, -1.0}},
    {"apart", {ids_from(0, 50), 400, 3, 0.0}, {ids_from(100, 50), 300, 3, 2.0}},
    {"apart-linear-times-higher", {ids_from(0, 50), 40, 1, 3.0}, {ids_from(100, 20), 300, 4, 0.0}},
    {"linear", {ids_from(0, 30), 30, 1, -2.5}, {ids_from(0, 30), 30, 1, 0.5}},
    {"ids-33-bits-apart", {{0, 1, 1ull << 32}, 40, 5, 1.0}, {{1, 1ull << 32}, 30, 4, 1.0}},
    {"ids-64-bits-apart", {{0, 1, kLast}, 40, 5, 1.0}, {{0, kLast - 1, kLast}, 30, 4, 1.0}},
    // A few terms, made without a table.
    {"small-shared", {ids_from(0, 3), 4, 3, -0.5}, {ids_from(0, 3), 3, 2, 1.0}},
    {"small-linear", {ids_from(0, 4), 3, 1, 1.0}, {ids_from(2, 4), 2, 1, -1.0}},
    {"small-apart", {ids_from(0, 3), 2, 4, 0.0}, {ids_from(9, 3), 5, 2, 2.5}},
};

TEST(Product, EqualsEveryPairMergedInOrder) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 rng(11);
    for (int round = 0; round < 3; ++round) {
      Function a = random_function(rng, c.a);
      Function b = random_function(rng, c.b);
      InterruptPoll poll;
      expect_same(multiply(a, b, poll), reference(a, b));
    }
  }
}

TEST(Product, PowersOfASumKeepTheirMonomialsOnce) {
  // (x0 + ... + x5 - 2.5)^k: as many terms as monomials of degree <= k.
  std::mt19937_64 rng(3);
  const Function sum = random_function(rng, {ids_from(0, 6), 6, 1, -2.5}, true);
  Function power = sum;
  InterruptPoll poll;
  for (int k = 2; k <= 6; ++k) {
    Function want = reference(power, sum);
    power = multiply(power, sum, poll);
    expect_same(power, want);
  }
}

TEST(Product, NonFiniteCoefficientsAndEmptyFactors) {
  const double inf = std::numeric_limits<double>::infinity();
  Function a;
  a.form = FnForm::Polynomial;
  a.push_product({1, 2, 3}, inf);
  a.push_linear(1, std::nan(""));
  Function b;
  b.form = FnForm::Linear;
  b.push_linear(2, 1.0);
  b.push_linear(2, -1.0);  // merges into nothing: a linear function without terms
  InterruptPoll poll;
  expect_same(multiply(a, b, poll), reference(a, b));
  b.constant = 0.0;
  b.push_linear(1, 2.0);
  expect_same(multiply(a, b, poll), reference(a, b));
}

int checks = 0;
void count_check() {
  ++checks;
}

TEST(Product, ChecksForAnInterruptAsItsPairsAreMade) {
  // Each way of making the pairs: linear factors, factors apart, and
  // factors whose pairs meet in one term.
  std::mt19937_64 rng(5);
  const Shape shapes[][2] = {{{ids_from(0, 1000), 300, 1, 1.0}, {ids_from(0, 1000), 300, 1, 1.0}},
                             {{ids_from(0, 100), 300, 2, 1.0}, {ids_from(500, 100), 200, 2, 1.0}},
                             {{ids_from(0, 30), 600, 3, 1.0}, {ids_from(0, 30), 300, 3, 1.0}}};
  for (const auto& [a, b] : shapes) {
    Function x = random_function(rng, a), y = random_function(rng, b);
    x.normalize();
    y.normalize();
    const std::size_t pairs = (x.linear.size() + x.quadratic.size() + x.higher.size() + 1) *
                              (y.linear.size() + y.quadratic.size() + y.higher.size() + 1);
    ASSERT_GE(pairs, 30000u);
    checks = 0;
    InterruptPoll poll(count_check);
    multiply(std::move(x), std::move(y), poll);
    // A check every 4,096 steps: one a pair.
    EXPECT_GE(checks, static_cast<int>(pairs / 4096) - 1);
  }
}

// The longest probe of a table of every pair of `ids` (each term of two ids),
// hashed with `key`, once all its terms are sorted out of it.
std::size_t longest_probe_of_pairs(const std::vector<std::uint64_t>& ids, std::uint64_t key) {
  TermTable terms(0, 1, IdPacking(ids.front(), ids.back()), 2);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    for (std::size_t j = i + 1; j < ids.size(); ++j) {
      const std::uint64_t pair[] = {ids[i], ids[j]};
      terms.add(pair, term_hash(pair, key), 1.0);
    }
  }
  const std::size_t longest = terms.longest_probe();
  Function f;
  f.form = FnForm::Quadratic;
  f = std::move(terms).into(std::move(f));
  EXPECT_EQ(f.quadratic.size(), ids.size() * (ids.size() - 1) / 2);
  EXPECT_TRUE(std::is_sorted(f.quadratic.begin(), f.quadratic.end(), [](auto& x, auto& y) {
    return std::pair(x.row, x.column) < std::pair(y.row, y.column);
  }));
  return longest;
}

TEST(TermTable, IdsChosenToShareTheirTopBitsDoNotCrowdTheSlots) {
  // Ids whose plain mixes all lie below 2^56: unkeyed, the sums of the mixes
  // of two put all 19,900 terms of their pairs in the first 1/128 of the
  // slots, a probe of thousands of slots for every term.
  std::vector<std::uint64_t> ids;
  for (std::uint64_t id = 0; ids.size() < 200; ++id) {
    if (mix_id(id) >> 56 == 0) ids.push_back(id);
  }
  EXPECT_GT(longest_probe_of_pairs(ids, 0), 1000u);
  EXPECT_LE(longest_probe_of_pairs(ids, hash_key()), 64u);
}

}  // namespace
}  // namespace quennic
