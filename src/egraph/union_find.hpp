// Union-find over class ids, with path halving.
#pragma once

#include <vector>

#include "egraph/id.hpp"

namespace quennic::egraph {

class UnionFind {
 public:
  // A new singleton set; its id is the number of sets made before it.
  Id make_set();
  std::size_t size() const { return parent_.size(); }
  // The root of `id`'s set. EngineError for an id that was never made.
  Id find(Id id) const {
    if (id >= parent_.size()) unknown(id);
    while (parent_[id] != id) id = parent_[id];
    return id;
  }
  // The same, halving the path on the way.
  Id find_mut(Id id) {
    if (id >= parent_.size()) unknown(id);
    while (parent_[id] != id) {
      parent_[id] = parent_[parent_[id]];
      id = parent_[id];
    }
    return id;
  }
  // Makes `root` the parent of `child`; both must be roots.
  void link(Id root, Id child);

 private:
  [[noreturn]] static void unknown(Id id);
  std::vector<Id> parent_;
};

}  // namespace quennic::egraph
