/*
 * Works out how many bytes the process may hold and raises MemoryError for requests beyond that.
 * check_holdable compares a size known in advance with memory_budget, which is computed once from
 * physical memory; check_growth also asks, through can_take, what available_memory finds left
 * under the process's own limits. A figure the system does not give leaves its bound out rather
 * than refusing the work.
 */
#include "util/memory.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

std::uint64_t available_memory() {
  std::uint64_t out = memory_budget();
  rlimit as{}, data{};
  const bool as_limited = getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY;
  const bool data_limited = getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY;
  if (!as_limited && !data_limited) return out;
  // The address space and the data (with the stack) in use, in pages.
  unsigned long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, used_data = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return out;
  const int read = std::fscanf(statm, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared,
                               &text, &lib, &used_data);
  std::fclose(statm);
  if (read != 6) return out;
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  auto left = [&](rlim_t limit, unsigned long long pages) {
    const std::uint64_t used = saturating_mul(pages, page);
    // Half of what is left: a limit of 1000 bytes with 600 in use gives 200. At or past the limit
    // nothing is left, and the comparison keeps the unsigned subtraction from wrapping.
    return limit > used ? (static_cast<std::uint64_t>(limit) - used) / 2 : 0;
  };
  if (as_limited) out = std::min(out, left(as.rlim_cur, size));
  if (data_limited) out = std::min(out, left(data.rlim_cur, used_data));
  return out;
}

namespace {

[[noreturn]] void refuse(std::uint64_t count, std::string_view what) {
  raise(ErrorKind::MemoryError, "cannot hold " + std::to_string(count) + " " + std::string(what) +
                                    ": more than the memory of this machine allows");
}

}  // namespace

void check_holdable(std::uint64_t count, std::uint64_t item_size, std::string_view what) {
  std::uint64_t bytes = 0;
  // A product that overflows is refused, even when the budget is the largest 64-bit value.
  if (!__builtin_mul_overflow(count, item_size, &bytes) && bytes <= memory_budget()) return;
  refuse(count, what);
}

void check_growth(std::uint64_t count, std::uint64_t held, std::uint64_t fresh,
                  std::string_view what) {
  // The total is compared first, so work over the budget is refused without opening /proc.
  if (held <= memory_budget() && can_take(fresh)) return;
  refuse(count, what);
}

}  // namespace quennic
