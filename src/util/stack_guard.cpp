#include "util/stack_guard.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "error/error.hpp"

namespace quennic {
namespace {

// The stack kept free below the deepest walk: for the leaf work after the
// last check and for throwing the error. A quarter of the thread's stack,
// within these bounds, so that a small stack (musl's 128 KiB threads) still
// has most of its room for the walks.
constexpr std::size_t kMinMargin = 16 * 1024;
constexpr std::size_t kMaxMargin = 256 * 1024;

std::size_t stack_margin(std::size_t stack_size) {
  return std::clamp(stack_size / 4, kMinMargin, kMaxMargin);
}

// The lowest usable address of this thread's stack plus the margin; computed
// once per thread.
std::uintptr_t stack_floor() {
  static thread_local std::uintptr_t floor = [] {
    pthread_attr_t attr;
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstack(&attr, &low, &size);
      pthread_attr_destroy(&attr);
    }
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (low == nullptr || size == 0) return here > (1u << 20) ? here - (1u << 20) : 0;
    return reinterpret_cast<std::uintptr_t>(low) + stack_margin(size);
  }();
  return floor;
}

}  // namespace

void check_stack() {
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (here < stack_floor()) {
    raise(ErrorKind::RecursionError, "maximum recursion depth exceeded while walking a model tree");
  }
}

}  // namespace quennic
