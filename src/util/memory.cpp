#include "util/memory.hpp"

#include <unistd.h>

#include <limits>
#include <string>

#include "error/error.hpp"

namespace quennic {

std::uint64_t memory_budget() {
  // Read once: the machine's memory does not change while the module runs.
  static const std::uint64_t budget = [] {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(pages) / 2 * static_cast<std::uint64_t>(page_size);
  }();
  return budget;
}

void check_holdable(std::uint64_t count, std::uint64_t item_size, std::string_view what) {
  std::uint64_t bytes = 0;
  if (!__builtin_mul_overflow(count, item_size, &bytes) && bytes <= memory_budget()) return;
  raise(ErrorKind::MemoryError, "cannot hold " + std::to_string(count) + " " + std::string(what) +
                                    ": more than the memory of this machine allows");
}

}  // namespace quennic
