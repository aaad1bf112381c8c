// What the core may hold at once: work whose size is known before it starts
// is checked here and refused with MemoryError instead of an allocation the
// system cannot serve.
#pragma once

#include <cstdint>
#include <string_view>

namespace quennic {

// a * b, or the largest value when it overflows.
inline std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out;
  return __builtin_mul_overflow(a, b, &out) ? UINT64_MAX : out;
}

// a + b, or the largest value when it overflows.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out;
  return __builtin_add_overflow(a, b, &out) ? UINT64_MAX : out;
}

// Half the machine's physical memory (the results are copied once more when
// handed to Python).
std::uint64_t memory_budget();

// What this process can still take: the budget, or less under an address-space
// or data limit (setrlimit), half of what the limit leaves beside the memory
// in use. Reads the process's state: for checks made once per large piece of
// work, not in loops (see `can_take`).
std::uint64_t available_memory();

// Allocations smaller than this are not held against `available_memory`:
// reading the process's state costs more than they do, and one that the
// system refuses raises MemoryError all the same.
inline constexpr std::uint64_t kUncheckedBytes = std::uint64_t{1} << 20;

// Whether the process can take `bytes` more: below kUncheckedBytes without a
// look, else as `available_memory` says.
inline bool can_take(std::uint64_t bytes) {
  return bytes < kUncheckedBytes || bytes <= available_memory();
}

// MemoryError "cannot hold {count} {what} ..." when `count` items of
// `item_size` bytes pass the budget.
void check_holdable(std::uint64_t count, std::uint64_t item_size, std::string_view what);

// The same refusal for work that grows as it goes, checked before each
// allocation: when the work would then hold `held` bytes in all, more than
// the budget, or when the `fresh` bytes it allocates pass what the process
// can still take (`can_take`). `count` is what it would hold then.
void check_growth(std::uint64_t count, std::uint64_t held, std::uint64_t fresh,
                  std::string_view what);

}  // namespace quennic
