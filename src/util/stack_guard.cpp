#include "util/stack_guard.hpp"

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "error/error.hpp"

namespace quennic {
namespace {

constexpr std::size_t kMargin = 256 * 1024;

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
    return reinterpret_cast<std::uintptr_t>(low) + kMargin;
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
