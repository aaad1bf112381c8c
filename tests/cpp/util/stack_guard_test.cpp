#include "util/stack_guard.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <cstring>
#include <functional>

#include "error/error.hpp"

namespace quennic {
namespace {

// Runs `f` in a new thread with a stack of `stack_size` bytes.
void run_on_stack(std::size_t stack_size, const std::function<void()>& f) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stack_size), 0);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&f)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// A walk that checks the stack at every level and uses about 512 bytes of
// it per level. Returns the depth reached.
int descend(int depth, int limit) {
  check_stack();
  volatile char frame[512];
  std::memset(const_cast<char*>(frame), depth & 0xff, sizeof frame);
  if (depth == limit) return depth;
  return descend(depth + 1, limit) + frame[depth % sizeof frame] * 0;
}

enum class Outcome { Reached, RecursionError };

Outcome walk(std::size_t stack_size, int limit) {
  Outcome outcome = Outcome::Reached;
  run_on_stack(stack_size, [&] {
    try {
      descend(0, limit);
    } catch (const Error& e) {
      if (e.kind() == ErrorKind::RecursionError) outcome = Outcome::RecursionError;
    }
  });
  return outcome;
}

// AddressSanitizer's larger frames take a larger margin, which leaves a
// 32 KiB stack no room for a walk at all.
#if defined(__SANITIZE_ADDRESS__)
constexpr Outcome kShortWalkOn32KiB = Outcome::RecursionError;
#else
constexpr Outcome kShortWalkOn32KiB = Outcome::Reached;
#endif

TEST(StackGuard, SmallThreadStacks) {
  struct Case {
    std::size_t stack_kib;
    int depth;
    Outcome expected;
  };
  // Ordinary walks (tens of levels) fit in a 128 KiB stack, short ones in
  // the 32 KiB Python allows at least; a walk that cannot fit ends in
  // RecursionError instead of overflowing.
  const Case cases[] = {
      {32, 5, kShortWalkOn32KiB},
      {32, 1000000, Outcome::RecursionError},
      {64, 20, Outcome::Reached},
      {128, 60, Outcome::Reached},
      {256, 200, Outcome::Reached},
      {8192, 10000, Outcome::Reached},
      {64, 1000000, Outcome::RecursionError},
      {128, 1000000, Outcome::RecursionError},
      {1024, 1000000, Outcome::RecursionError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(walk(c.stack_kib * 1024, c.depth), c.expected)
        << c.stack_kib << " KiB stack, depth " << c.depth;
  }
}

TEST(StackGuard, RoomLeftAboveTheLimit) {
  // The limit keeps a quarter of the stack, and at least 16 KiB, free.
  std::size_t room = 0, small = 0;
  run_on_stack(256 * 1024, [&] { room = stack_room(); });
  run_on_stack(32 * 1024, [&] { small = stack_room(); });
  EXPECT_GT(room, 64u * 1024);
  EXPECT_LT(room, 192u * 1024);
  EXPECT_LT(small, 16u * 1024);
}

}  // namespace
}  // namespace quennic
