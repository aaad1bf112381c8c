// The iterative post-order walk behind the tree walks: it keeps its own
// stack, so trees of any depth are walked without native recursion.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace quennic {

// An item of the walk's stack.
template <class Item>
struct PostOrderEntry {
  Item item;
  bool expanded;
};

// Calls `leave(item)` for every item of the tree below `root`, each after all
// its children. `expand(item, push)` lists the children of an item by calling
// `push(child)` for each, in walk order (an item may list none, and the same
// child may be listed by several items); the children are left in that order.
// The walk keeps its items in `stack`, which it empties first: a caller that
// walks many small trees passes the same one, whose room is kept.
template <class Item, class Expand, class Leave>
void post_order(Item root, Expand&& expand, Leave&& leave,
                std::vector<PostOrderEntry<Item>>& stack) {
  stack.clear();
  stack.push_back({root, false});
  auto push = [&](Item child) { stack.push_back({child, false}); };
  while (!stack.empty()) {
    if (stack.back().expanded) {
      Item done = stack.back().item;
      stack.pop_back();
      leave(done);
      continue;
    }
    stack.back().expanded = true;
    Item item = stack.back().item;
    std::size_t first = stack.size();
    expand(item, push);
    // Pushed in walk order; popped first must be the first child.
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
  }
}

template <class Item, class Expand, class Leave>
void post_order(Item root, Expand&& expand, Leave&& leave) {
  std::vector<PostOrderEntry<Item>> stack;
  post_order(root, std::forward<Expand>(expand), std::forward<Leave>(leave), stack);
}

}  // namespace quennic
