// A check against running out of native stack in the recursive walks
// (printing, comparing, hashing, evaluating, ...): a deep tree ends in a
// RecursionError instead of a crash, on a thread stack of any size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quennic {

// The lowest frame address the walks of this thread may reach: the end of
// its stack plus a margin that holds the largest stretch of frames between
// two checks and the raising of the error. Computed once per thread.
std::uintptr_t stack_limit();

// RecursionError "maximum recursion depth exceeded while walking a model
// tree".
[[noreturn]] void stack_exhausted();

// Throws RecursionError when this thread's stack has reached its limit.
void check_stack();

// The bytes of stack between the caller's frame and the limit (0 once the
// limit is reached): what recursive code that checks no stack of its own,
// such as a library's, may take when called from here.
std::size_t stack_room();

}  // namespace quennic
