// The e-graph: hash-consed nodes grouped into classes under a union-find,
// with one analysis datum per class. Unions break congruence; `rebuild`
// restores it with a worklist of dirty classes (egg, POPL 2021).
//
// Determinism: classes are visited by ascending id, the nodes of a class are
// kept sorted by the language's order, and the hash map is only ever looked
// up, never iterated for anything that orders work.
//
// Change stamps: every class records the epoch in which it last changed (a
// node added, removed or re-canonicalised because a child class was united,
// or its datum changed), and every node of a class the epochs since which it
// has had its form and been in that class. A runner advances the epoch once
// per iteration, so that what is older than a search is as that search saw
// it.
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "egraph/id.hpp"
#include "egraph/language.hpp"
#include "egraph/node_map.hpp"
#include "egraph/union_find.hpp"

namespace quennic::egraph {

template <Language L, class N>
class EGraph {
 public:
  using Node = L;
  using Data = typename N::Data;

  struct EClass {
    Id id;
    std::vector<L> nodes;
    // Per node: the epoch since which the node has had this form (in this
    // class or in one it has absorbed), and since which this class holds it.
    std::vector<std::uint32_t> born;
    std::vector<std::uint32_t> joined;
    Data data;
    // The ids of the nodes that have this class as a child.
    std::vector<Id> parents;
  };

  explicit EGraph(N analysis = N()) : analysis_(std::move(analysis)) {}

  Id find(Id id) const { return uf_.find(id); }

  // The class that `id` belongs to.
  const EClass& operator[](Id id) const {
    Id root = uf_.find(id);
    if (!classes_[root]) throw EngineError("no class for root " + std::to_string(root));
    return *classes_[root];
  }

  // Adds a node (its children canonicalised first) and gives its class; an
  // equal node already present gives that node's class.
  Id add(L node) {
    for (Id& c : node.children_mut()) c = uf_.find_mut(c);
    if (const Id* known = memo_.find(node)) return uf_.find_mut(*known);
    const Id id = uf_.make_set();
    Data data = analysis_.make(*this, node);
    for (Id c : node.children()) {
      classes_[c]->parents.push_back(id);
      dirty_[c] |= kParentsAdded;
    }
    nodes_.push_back(node);
    stamps_.push_back(epoch_);
    dirty_.push_back(kNodesMoved);
    seen_.emplace_back();
    classes_.push_back(
        std::make_unique<EClass>(EClass{id, {node}, {epoch_}, {epoch_}, std::move(data), {}}));
    memo_.try_emplace(std::move(node), id);
    queued_.push_back(0);
    ++class_count_;
    clean_ = false;
    analysis_.modify(*this, id);
    return uf_.find_mut(id);
  }

  // Adds a term list (each node's children are indices of earlier entries;
  // the last entry is the root) and gives the root's class.
  Id add_expr(const std::vector<L>& terms) {
    if (terms.empty()) throw EngineError("empty term list");
    std::vector<Id> ids;
    ids.reserve(terms.size());
    for (const L& term : terms) {
      L node = term;
      for (Id& c : node.children_mut()) {
        if (c >= ids.size()) throw EngineError("term list child refers forward");
        c = ids[c];
      }
      ids.push_back(add(std::move(node)));
    }
    return uf_.find_mut(ids.back());
  }

  // Unites the classes of `a` and `b`; false when they were one already.
  bool unite(Id a, Id b) {
    a = uf_.find_mut(a);
    b = uf_.find_mut(b);
    if (a == b) return false;
    // The class with fewer parents joins the other (fewer nodes to repair);
    // on a tie the older class stays the root.
    if (classes_[b]->parents.size() > classes_[a]->parents.size() ||
        (classes_[b]->parents.size() == classes_[a]->parents.size() && b < a)) {
      std::swap(a, b);
    }
    uf_.link(a, b);
    ++unions_;
    --class_count_;
    clean_ = false;
    dirty_[a] |= kNodesMoved;
    std::unique_ptr<EClass> absorbed = std::move(classes_[b]);
    EClass& kept = *classes_[a];
    const MergeFlags flags = analysis_.merge(kept.data, std::move(absorbed->data));
    if (flags.into_changed) dirty_[a] |= kDataChanged;
    if (flags.into_changed) enqueue_analysis(kept.parents);
    if (flags.other_changed) enqueue_analysis(absorbed->parents);
    kept.nodes.insert(kept.nodes.end(), std::make_move_iterator(absorbed->nodes.begin()),
                      std::make_move_iterator(absorbed->nodes.end()));
    kept.born.insert(kept.born.end(), absorbed->born.begin(), absorbed->born.end());
    kept.joined.resize(kept.nodes.size(), epoch_);
    kept.parents.insert(kept.parents.end(), absorbed->parents.begin(), absorbed->parents.end());
    dirty_[a] |= kParentsAdded;
    seen_[b] = {};
    pending_.push_back(a);
    analysis_.modify(*this, a);
    return true;
  }

  // Drops the nodes of `id`'s class for which `keep` is false, as an
  // analysis may do when a class's datum makes its other nodes redundant (a
  // class known to be a constant needs only the constant). The dropped nodes
  // stay in the memo, so adding one again finds the class. EngineError when
  // no node would be left.
  template <class Keep>
  void retain_nodes(Id id, Keep keep) {
    EClass& cls = *classes_[uf_.find_mut(id)];
    std::size_t kept = 0;
    for (std::size_t k = 0; k < cls.nodes.size(); ++k) {
      if (!keep(static_cast<const L&>(cls.nodes[k]))) continue;
      if (kept != k) {
        cls.nodes[kept] = std::move(cls.nodes[k]);
        cls.born[kept] = cls.born[k];
        cls.joined[kept] = cls.joined[k];
      }
      ++kept;
    }
    if (kept == 0) throw EngineError("a class would be left without nodes");
    if (kept == cls.nodes.size()) return;
    dirty_[cls.id] |= kNodesMoved;
    cls.nodes.erase(cls.nodes.begin() + static_cast<std::ptrdiff_t>(kept), cls.nodes.end());
    cls.born.resize(kept);
    cls.joined.resize(kept);
  }

  // Restores congruence and the analysis after unions, then canonicalises,
  // sorts and deduplicates every class's nodes. Gives the number of unions
  // it made.
  std::size_t rebuild() {
    const std::size_t before = unions_;
    while (!pending_.empty() || !analysis_pending_.empty()) {
      while (!pending_.empty()) {
        std::vector<Id> todo;
        todo.swap(pending_);
        for (Id& c : todo) c = uf_.find_mut(c);
        std::sort(todo.begin(), todo.end());
        todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
        for (Id c : todo) repair(c);
      }
      while (!analysis_pending_.empty()) {
        const Id p = analysis_pending_.front();
        analysis_pending_.pop_front();
        queued_[p] = 0;
        const L node = canonical(nodes_[p]);
        const Id c = uf_.find_mut(p);
        const MergeFlags flags = analysis_.merge(classes_[c]->data, analysis_.make(*this, node));
        if (flags.into_changed) {
          dirty_[c] |= kDataChanged;
          enqueue_analysis(classes_[c]->parents);
          analysis_.modify(*this, c);
        }
      }
    }
    rebuild_classes();
    memo_.update_ids([this](Id id) { return uf_.find_mut(id); });
    clean_ = true;
    return unions_ - before;
  }

  // The class of an equal node, if there is one.
  std::optional<Id> lookup(L node) const {
    node = canonical(std::move(node));
    const Id* known = memo_.find(node);
    if (!known) return std::nullopt;
    return uf_.find(*known);
  }

  L canonical(L node) const {
    for (Id& c : node.children_mut()) c = uf_.find(c);
    return node;
  }

  // Distinct nodes, classes, and unions made so far.
  std::size_t total_size() const { return memo_.size(); }
  std::size_t class_count() const { return class_count_; }
  std::size_t union_count() const { return unions_; }
  // True after `rebuild` until the next change.
  bool is_clean() const { return clean_; }

  // The root ids in ascending order.
  std::vector<Id> class_ids() const {
    std::vector<Id> out;
    out.reserve(class_count_);
    for (Id id = 0; id < classes_.size(); ++id) {
      if (classes_[id]) out.push_back(id);
    }
    return out;
  }

  // The classes holding a node of operator `op`, ascending; only while clean.
  const std::vector<Id>& classes_with_op(std::uint32_t op) const {
    if (!clean_) throw EngineError("search on an e-graph that needs a rebuild");
    static const std::vector<Id> none;
    return op < by_op_.size() ? by_op_[op] : none;
  }

  const N& analysis() const { return analysis_; }

  // The current epoch, and the epoch in which the class of root `id` last
  // changed.
  std::uint32_t epoch() const { return epoch_; }
  std::uint32_t stamp(Id id) const { return stamps_[id]; }
  // Changes from now on carry a later epoch.
  void advance_epoch() { ++epoch_; }

  // Throws EngineError unless the e-graph is clean and every invariant holds:
  // memo keys canonical and mapped to roots, every class's nodes canonical,
  // sorted, distinct and mapped to that class by the memo.
  void check_invariants() const {
    if (!clean_) throw EngineError("not rebuilt");
    std::size_t classes = 0;
    for (Id id = 0; id < classes_.size(); ++id) {
      if (!classes_[id]) continue;
      ++classes;
      if (uf_.find(id) != id) throw EngineError("class " + std::to_string(id) + " is no root");
      const std::vector<L>& nodes = classes_[id]->nodes;
      for (std::size_t k = 0; k < nodes.size(); ++k) {
        const L& n = nodes[k];
        if (!(canonical(n) == n)) throw EngineError("non-canonical node " + n.debug_text());
        if (k > 0 && !(nodes[k - 1] < n)) throw EngineError("class nodes not sorted and distinct");
        if (classes_[id]->born.size() != nodes.size() ||
            classes_[id]->joined.size() != nodes.size()) {
          throw EngineError("birth list mismatch");
        }
        const Id* known = memo_.find(n);
        if (!known || *known != id) {
          throw EngineError("node " + n.debug_text() + " not in the memo under its class");
        }
      }
    }
    if (classes != class_count_) throw EngineError("class count mismatch");
    memo_.for_each([this](const L& node, Id id) {
      if (!(canonical(node) == node)) throw EngineError("non-canonical memo key");
      if (uf_.find(id) != id) throw EngineError("memo value is no root");
    });
  }

 private:
  void enqueue_analysis(const std::vector<Id>& parents) {
    for (Id p : parents) {
      if (!queued_[p]) {
        queued_[p] = 1;
        analysis_pending_.push_back(p);
      }
    }
  }

  // Re-canonicalises the parents of a dirty class in the memo, uniting any
  // two that have become equal.
  void repair(Id c) {
    c = uf_.find_mut(c);
    const std::vector<Id> parents = classes_[c]->parents;  // unions below may move the list
    for (Id p : parents) {
      L node = canonical(nodes_[p]);
      const Id pc = uf_.find_mut(p);
      if (!(node == nodes_[p])) {
        memo_.erase(nodes_[p]);  // a stale key: a child is no root any more
        nodes_[p] = node;
        dirty_[pc] |= kNodesMoved;
      }
      const auto [known, inserted] = memo_.try_emplace(std::move(node), pc);
      if (!inserted) {
        const Id other = uf_.find_mut(known);
        if (other != pc) unite(other, pc);
      }
    }
  }

  // Canonicalises, sorts and deduplicates a class's nodes; a node that a
  // union below it has changed is born now, and of two equal nodes the older
  // dates are kept.
  void sort_nodes(EClass& cls) {
    const std::size_t n = cls.nodes.size();
    order_.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      bool moved = false;
      for (Id& c : cls.nodes[k].children_mut()) {
        const Id root = uf_.find_mut(c);
        moved = moved || root != c;
        c = root;
      }
      if (moved) cls.born[k] = cls.joined[k] = epoch_;
      order_[k] = static_cast<Id>(k);
    }
    std::sort(order_.begin(), order_.end(), [&](Id a, Id b) {
      if (cls.nodes[a] < cls.nodes[b]) return true;
      if (cls.nodes[b] < cls.nodes[a]) return false;
      return cls.born[a] < cls.born[b];
    });
    // Into scratch lists whose buffers the class's old lists become.
    std::vector<L>& nodes = sorted_nodes_;
    std::vector<std::uint32_t>&born = sorted_born_, &joined = sorted_joined_;
    nodes.clear();
    born.clear();
    joined.clear();
    for (Id k : order_) {
      if (!nodes.empty() && nodes.back() == cls.nodes[k]) {
        joined.back() = std::min(joined.back(), cls.joined[k]);
        continue;
      }
      nodes.push_back(std::move(cls.nodes[k]));
      born.push_back(cls.born[k]);
      joined.push_back(cls.joined[k]);
    }
    cls.nodes.swap(nodes);
    cls.born.swap(born);
    cls.joined.swap(joined);
  }

  // Canonicalises, sorts and deduplicates the nodes of the classes that may
  // have changed (the others are as the last rebuild left them), stamps
  // those whose nodes or datum did change, and lists the classes by
  // operator.
  void rebuild_classes() {
    for (std::vector<Id>& classes : by_op_) classes.clear();
    for (Id id = 0; id < classes_.size(); ++id) {
      if (!classes_[id]) continue;
      EClass& cls = *classes_[id];
      if (dirty_[id] & (kNodesMoved | kDataChanged)) {
        sort_nodes(cls);
        if ((dirty_[id] & kDataChanged) || cls.nodes != seen_[id]) {
          stamps_[id] = epoch_;
          seen_[id] = cls.nodes;
        }
      }
      if (dirty_[id] & kParentsAdded) {
        std::sort(cls.parents.begin(), cls.parents.end());
        cls.parents.erase(std::unique(cls.parents.begin(), cls.parents.end()), cls.parents.end());
      }
      dirty_[id] = 0;
      for (std::size_t k = 0; k < cls.nodes.size(); ++k) {
        const std::uint32_t op = cls.nodes[k].op_key();
        if (k > 0 && cls.nodes[k - 1].op_key() == op) continue;
        if (op >= by_op_.size()) by_op_.resize(op + 1);
        by_op_[op].push_back(id);
      }
    }
  }

  N analysis_;
  UnionFind uf_;
  // Per node id: the node in the form last entered in the memo.
  std::vector<L> nodes_;
  // Per id: the class when the id is a root, else null.
  std::vector<std::unique_ptr<EClass>> classes_;
  NodeMap<L> memo_;
  // Classes whose parents need repair.
  std::vector<Id> pending_;
  // Nodes whose datum must be made again, and whether each is queued.
  std::deque<Id> analysis_pending_;
  std::vector<char> queued_;
  std::vector<std::vector<Id>> by_op_;
  // Per id, while it is a root: the epoch of the last change of its class;
  // what may have changed since the last rebuild; its nodes as of the last
  // change.
  static constexpr char kNodesMoved = 1, kDataChanged = 2, kParentsAdded = 4;
  std::vector<std::uint32_t> stamps_;
  std::vector<char> dirty_;
  std::vector<std::vector<L>> seen_;
  std::uint32_t epoch_ = 0;
  // Scratch of sort_nodes.
  std::vector<Id> order_;
  std::vector<L> sorted_nodes_;
  std::vector<std::uint32_t> sorted_born_, sorted_joined_;
  std::size_t class_count_ = 0;
  std::size_t unions_ = 0;
  bool clean_ = true;
};

}  // namespace quennic::egraph
