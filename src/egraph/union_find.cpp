#include "egraph/union_find.hpp"

#include <string>

namespace quennic::egraph {

namespace {
[[noreturn]] void unknown(Id id) {
  throw EngineError("unknown class id " + std::to_string(id));
}
}  // namespace

Id UnionFind::make_set() {
  if (parent_.size() >= kNoId) throw EngineError("too many classes");
  Id id = static_cast<Id>(parent_.size());
  parent_.push_back(id);
  return id;
}

Id UnionFind::find(Id id) const {
  if (id >= parent_.size()) unknown(id);
  while (parent_[id] != id) id = parent_[id];
  return id;
}

Id UnionFind::find_mut(Id id) {
  if (id >= parent_.size()) unknown(id);
  while (parent_[id] != id) {
    parent_[id] = parent_[parent_[id]];
    id = parent_[id];
  }
  return id;
}

void UnionFind::link(Id root, Id child) {
  if (find(root) != root || find(child) != child) throw EngineError("link of a non-root");
  parent_[child] = root;
}

}  // namespace quennic::egraph
