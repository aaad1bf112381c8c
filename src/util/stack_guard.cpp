#include "util/stack_guard.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "error/error.hpp"

namespace quennic {
namespace {

// The stack kept free below the deepest check: it holds the frames a walk
// runs between two checks (a few KiB at most), the leaf work after the last
// one, and the unwinding of the error (about 5 KiB on first use). A quarter
// of the thread's stack within these bounds, so that a small stack (32 KiB,
// the least Python accepts, or musl's 128 KiB threads) keeps room for the
// walks. AddressSanitizer's frames and unwinding take up to twice as much.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kFrameScale = 2;
#else
constexpr std::size_t kFrameScale = 1;
#endif
constexpr std::size_t kMinMargin = 16 * 1024 * kFrameScale;
constexpr std::size_t kMaxMargin = 256 * 1024 * kFrameScale;

std::size_t stack_margin(std::size_t stack_size) {
  return std::clamp(stack_size / 4, kMinMargin, kMaxMargin);
}

}  // namespace

std::uintptr_t stack_limit() {
  static thread_local std::uintptr_t limit = [] {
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
  return limit;
}

void stack_exhausted() {
  raise(ErrorKind::RecursionError, "maximum recursion depth exceeded while walking a model tree");
}

void check_stack() {
  if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < stack_limit()) {
    stack_exhausted();
  }
}

std::size_t stack_room() {
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  std::uintptr_t limit = stack_limit();
  return here > limit ? here - limit : 0;
}

}  // namespace quennic
