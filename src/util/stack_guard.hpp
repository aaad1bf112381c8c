// A check against running out of native stack in the recursive walks
// (printing, comparing, hashing, evaluating): a deep tree ends in a
// RecursionError instead of a crash.
#pragma once

namespace quennic {

// Throws RecursionError when less than a safety margin of this thread's
// stack is left.
void check_stack();

}  // namespace quennic
