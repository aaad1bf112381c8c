/*
 * Joins class ids through parent links: a new id starts as its own parent, and linking refuses
 * non-roots, since overwriting their link would split a set.
 */
#include "egraph/union_find.hpp"

#include <string>

namespace quennic::egraph {

void UnionFind::unknown(Id id) {
  throw EngineError("unknown class id " + std::to_string(id));
}

Id UnionFind::make_set() {
  if (parent_.size() >= kNoId) throw EngineError("too many classes");
  Id id = static_cast<Id>(parent_.size());
  parent_.push_back(id);
  return id;
}

void UnionFind::link(Id root, Id child) {
  if (find(root) != root || find(child) != child) throw EngineError("link of a non-root");
  parent_[child] = root;
}

}  // namespace quennic::egraph
