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
  Id find(Id id) const;
  Id find_mut(Id id);
  // Makes `root` the parent of `child`; both must be roots.
  void link(Id root, Id child);

 private:
  std::vector<Id> parent_;
};

}  // namespace quennic::egraph
