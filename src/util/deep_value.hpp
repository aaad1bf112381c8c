// Values that nest values of their own kind (lists of lists, dicts of
// lists, ...) copy, compare and destroy themselves by recursion, one level of
// the native stack per level of nesting. Their copies and comparisons check
// the stack at each level (RecursionError beyond it); their destructors take
// the nested values apart level by level with `dismantle`, so that dropping
// a deep value never recurses.
#pragma once

#include <utility>
#include <vector>

namespace quennic {

// Destroys what `root` nests without recursion: `T::take_nested(out)` moves
// the values of one level that nest others into `out`; each of them is
// taken apart in turn and then dropped with nothing nested left inside.
template <class T>
void dismantle(T& root) noexcept {
  try {
    std::vector<T> pending;
    root.take_nested(pending);
    while (!pending.empty()) {
      T next = std::move(pending.back());
      pending.pop_back();
      next.take_nested(pending);
    }
  } catch (...) {
    // No memory for the list: what is left is dropped by recursion.
  }
}

}  // namespace quennic
