/*
 * Checks coroutine tasks on very deep await chains, the visiting order of a tree walk, and the
 * form and uniqueness of generated UUIDs. The two recursive coroutines differ in what travels back
 * up the chain: a sum or an exception.
 */
#include "util/task.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "util/post_order.hpp"
#include "util/uuid.hpp"

namespace quennic {
namespace {

// n + (n - 1) + ... + 1, each step waiting for the next as a task.
Task<long> chain(long n) {
  if (n == 0) co_return 0;
  long rest = co_await chain(n - 1);
  co_return n + rest;
}

Task<long> failing(long n) {
  // Thrown at the innermost task, so it must pass through every waiting co_await before run() can
  // rethrow it.
  if (n == 0) throw std::runtime_error("bottom");
  long rest = co_await failing(n - 1);
  co_return rest + 1;
}

TEST(Task, ChainsDeeperThanTheNativeStack) {
  // The sum is 1,000,000 * 1,000,001 / 2.
  EXPECT_EQ(chain(1'000'000).run(), 500'000'500'000);
  EXPECT_EQ(Task<long>(7).run(), 7);
}

TEST(Task, ExceptionsReachTheTop) {
  EXPECT_THROW(failing(100'000).run(), std::runtime_error);
}

TEST(PostOrder, ChildrenFirstInOrder) {
  // Node k has the children 2k + 1 and 2k + 2 below 7.
  std::string seen;
  post_order(
      0,
      [](int k, auto& push) {
        // Pushing the left child first makes its subtree come first: 3 4 1, then 5 6 2, then the
        // root 0.
        for (int c : {2 * k + 1, 2 * k + 2}) {
          if (c < 7) push(c);
        }
      },
      [&](int k) { seen += std::to_string(k); });
  EXPECT_EQ(seen, "3415620");
}

TEST(Uuid4Source, FreshVersion4Texts) {
  Uuid4Source source;
  std::set<std::string> seen;
  for (int k = 0; k < 1000; ++k) {
    std::string id = source.next();
    ASSERT_EQ(id.size(), 36u);
    for (int dash : {8, 13, 18, 23}) EXPECT_EQ(id[dash], '-');
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);
    seen.insert(id);
  }
  // The set drops repeats, so a smaller size would mean a duplicate.
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace quennic
