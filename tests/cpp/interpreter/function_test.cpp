// Sorting and merging the terms of a function: the radix sort of many terms
// gives the same function, bit for bit, as a stable sort and merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <vector>

#include "ommx/function.hpp"

namespace quennic {
namespace {

// The terms merged as the definition says: stable order by key, equal keys
// added in order of appearance, near-zero sums dropped.
template <class T, class Key>
std::vector<T> reference(std::vector<T> v, Key key) {
  std::stable_sort(v.begin(), v.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
  std::vector<T> out;
  for (const T& t : v) {
    if (!out.empty() && key(out.back()) == key(t)) {
      out.back().coefficient += t.coefficient;
    } else {
      out.push_back(t);
    }
  }
  std::erase_if(out, [](const T& t) { return std::fabs(t.coefficient) <= 2.220446049250313e-16; });
  return out;
}

TEST(FunctionNormalize, ManyTermsMergeAsAStableSortWould) {
  std::mt19937_64 rng(7);
  // `count` terms of ids drawn from [base, base + spread): their differing
  // bits with the terms' positions in 64 bits (in buckets of a few terms and
  // of many), without them, and beyond 64 bits.
  struct Range {
    std::uint64_t base;
    std::uint64_t spread;
    int count;
  };
  const Range ranges[] = {
      {0, 50, 5000},    {std::uint64_t{1} << 40, 50, 5000}, {0, 70000, 5000},
      {0, 300, 200000}, {7, std::uint64_t{1} << 28, 5000},  {0, UINT64_MAX, 5000}};
  for (auto [base, spread, count] : ranges) {
    SCOPED_TRACE(spread);
    Function f;
    f.merged = true;
    std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
    auto id = [&] { return spread == UINT64_MAX ? rng() : base + rng() % spread; };
    for (int k = 0; k < count; ++k) {
      f.push_linear(id(), coefficient(rng));
      f.push_quadratic(id(), id(), coefficient(rng));
    }
    f.push_linear(3, 1e-17);  // alone: kept only without a merge partner
    auto linear = reference(f.linear, [](const LinearTerm& t) { return t.id; });
    auto quadratic =
        reference(f.quadratic, [](const QuadraticTerm& t) { return std::pair(t.row, t.column); });
    f.normalize();
    ASSERT_EQ(f.linear.size(), linear.size());
    for (std::size_t i = 0; i < linear.size(); ++i) {
      EXPECT_EQ(f.linear[i].id, linear[i].id);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(f.linear[i].coefficient),
                std::bit_cast<std::uint64_t>(linear[i].coefficient));
    }
    ASSERT_EQ(f.quadratic.size(), quadratic.size());
    for (std::size_t i = 0; i < quadratic.size(); ++i) {
      EXPECT_EQ(f.quadratic[i].row, quadratic[i].row);
      EXPECT_EQ(f.quadratic[i].column, quadratic[i].column);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(f.quadratic[i].coefficient),
                std::bit_cast<std::uint64_t>(quadratic[i].coefficient));
    }
  }
}

}  // namespace
}  // namespace quennic
