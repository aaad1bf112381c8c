#include "model/expression/term_list.hpp"

#include <algorithm>
#include <cassert>
#include <type_traits>
#include <utility>

#include "model/expression/expression.hpp"

namespace quennic {
namespace {

// The most terms of a leaf and children of an inner node; a full node splits
// in two halves.
constexpr std::size_t kMaxWidth = 32;

using Node = detail::TermNode;

bool has(const Expression& t, TermFact f) {
  switch (f) {
    case TermFact::DecisionVar:
      return t.has_decision_var();
    case TermFact::NotSelfEqual:
      return !self_equal(t);
    case TermFact::Literal:
      return literal_value(t) != nullptr;
    case TermFact::ZeroLiteral: {
      const NumericValue* v = literal_value(t);
      return v && is_zero(*v);
    }
  }
  return false;
}

}  // namespace

detail::TermNode::TermNode(const TermNode& other) : size(other.size) {
  std::copy(std::begin(other.counts), std::end(other.counts), std::begin(counts));
  if (other.leaf()) {
    terms.reserve(other.terms.size() + 1);
    terms.insert(terms.end(), other.terms.begin(), other.terms.end());
  } else {
    children.reserve(other.children.size() + 1);
    children.insert(children.end(), other.children.begin(), other.children.end());
  }
}

void detail::TermNode::recount() {
  std::fill(std::begin(counts), std::end(counts), std::size_t{0});
  if (leaf()) {
    size = terms.size();
    for (const Expression& t : terms) {
      for (std::size_t f = 0; f < kFacts; ++f)
        counts[f] += has(t, static_cast<TermFact>(f)) ? 1 : 0;
    }
    return;
  }
  size = 0;
  for (const Rc<TermNode>& c : children) {
    size += c->size;
    for (std::size_t f = 0; f < kFacts; ++f) counts[f] += c->counts[f];
  }
}

namespace {

// The child of `n` holding position i (for an insertion, i may be one past
// its last term), with i made relative to it. Searched from the nearer end:
// most edits are at the end of the list.
std::size_t child_at(const Node& n, std::size_t& i, bool inserting) {
  const std::size_t last = n.children.size() - 1;
  if (2 * i < n.size) {
    std::size_t c = 0;
    for (; c < last; ++c) {
      const std::size_t size = n.children[c]->size;
      if (i < size || (inserting && i == size)) break;
      i -= size;
    }
    return c;
  }
  std::size_t start = n.size;
  std::size_t c = last;
  for (;; --c) {
    start -= n.children[c]->size;
    if (c == 0 || i > start || (i == start && !inserting)) break;
  }
  i -= start;
  return c;
}

// The change of a node's size and counts that one term makes.
struct Delta {
  std::ptrdiff_t size = 0;
  std::ptrdiff_t counts[Node::kFacts] = {};

  Delta& add(const Expression& t, std::ptrdiff_t sign) {
    size += sign;
    for (std::size_t f = 0; f < Node::kFacts; ++f) {
      if (has(t, static_cast<TermFact>(f))) counts[f] += sign;
    }
    return *this;
  }
  void apply(Node& n) const {
    n.size += static_cast<std::size_t>(size);
    for (std::size_t f = 0; f < Node::kFacts; ++f)
      n.counts[f] += static_cast<std::size_t>(counts[f]);
  }
};

// Splits a node that has grown past the width, its items from `at` on going
// to a new node, returned; both are recounted.
template <class Items>
Rc<Node> split(Node& n, Items Node::*items, std::size_t at) {
  Rc<Node> right = Rc<Node>::make();
  Node& r = right.make_mut();
  Items& from = n.*items;
  (r.*items).assign(std::make_move_iterator(from.begin() + static_cast<std::ptrdiff_t>(at)),
                    std::make_move_iterator(from.end()));
  from.erase(from.begin() + static_cast<std::ptrdiff_t>(at), from.end());
  n.recount();
  r.recount();
  return right;
}

// Where a node that grew by an item at `pos` splits: after a full left part
// when the item went last (so that appending keeps the nodes full), else in
// the middle.
std::size_t split_point(std::size_t pos, std::size_t size) {
  return pos + 1 == size ? kMaxWidth : size / 2;
}

// Inserts into the subtree at `p`; returns the node split off, if any.
std::optional<Rc<Node>> insert_into(Rc<Node>& p, std::size_t i, Expression term, const Delta& d) {
  Node& n = p.make_mut();
  if (n.leaf()) {
    n.terms.insert(n.terms.begin() + static_cast<std::ptrdiff_t>(i), std::move(term));
    if (n.terms.size() > kMaxWidth) {
      return split(n, &Node::terms, split_point(i, n.terms.size()));
    }
  } else {
    const std::size_t c = child_at(n, i, true);
    if (auto grown = insert_into(n.children[c], i, std::move(term), d)) {
      n.children.insert(n.children.begin() + static_cast<std::ptrdiff_t>(c) + 1, std::move(*grown));
      if (n.children.size() > kMaxWidth) {
        return split(n, &Node::children, split_point(c + 1, n.children.size()));
      }
    }
  }
  d.apply(n);
  return std::nullopt;
}

// Removes the term at i from the subtree at `p`; returns the change.
Delta erase_from(Rc<Node>& p, std::size_t i) {
  Node& n = p.make_mut();
  Delta d;
  if (n.leaf()) {
    d.add(n.terms[i], -1);
    n.terms.erase(n.terms.begin() + static_cast<std::ptrdiff_t>(i));
  } else {
    const std::size_t c = child_at(n, i, false);
    d = erase_from(n.children[c], i);
    if (n.children[c]->size == 0) {
      n.children.erase(n.children.begin() + static_cast<std::ptrdiff_t>(c));
    }
  }
  d.apply(n);
  return d;
}

// Replaces the term at i in the subtree at `p`; returns the change.
Delta set_in(Rc<Node>& p, std::size_t i, Expression term) {
  Node& n = p.make_mut();
  Delta d;
  if (n.leaf()) {
    d.add(n.terms[i], -1).add(term, 1);
    n.terms[i] = std::move(term);
  } else {
    const std::size_t c = child_at(n, i, false);
    d = set_in(n.children[c], i, std::move(term));
  }
  d.apply(n);
  return d;
}

// Appends a leaf after the last leaf of the subtree at inner node `p`;
// returns the node split off, if any.
std::optional<Rc<Node>> push_leaf(Rc<Node>& p, Rc<Node>& leaf, const Delta& d) {
  Node& n = p.make_mut();
  if (n.children.front()->leaf()) {
    n.children.push_back(std::move(leaf));
  } else if (auto grown = push_leaf(n.children.back(), leaf, d)) {
    n.children.push_back(std::move(*grown));
  }
  if (n.children.size() > kMaxWidth) return split(n, &Node::children, kMaxWidth);
  d.apply(n);
  return std::nullopt;
}

// The capacity of a new tail block that must hold n terms: doubled, so that
// appending copies O(1) terms per term on average.
std::size_t tail_capacity(std::size_t n) {
  return std::min(kMaxWidth, std::max<std::size_t>(4, 2 * n));
}

// Full nodes holding `items` (terms or children) in order, as `field`.
template <class Item>
std::vector<Rc<Node>> group(std::vector<Item>& items, std::vector<Item> Node::*field) {
  std::vector<Rc<Node>> nodes;
  for (std::size_t k = 0; k < items.size(); k += kMaxWidth) {
    Rc<Node> node = Rc<Node>::make();
    Node& n = node.make_mut();
    const std::size_t end = std::min(items.size(), k + kMaxWidth);
    (n.*field).assign(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(k)),
                      std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(end)));
    n.recount();
    nodes.push_back(std::move(node));
  }
  return nodes;
}

}  // namespace

Terms::Terms(std::vector<Expression> terms) {
  if (terms.empty()) return;
  if (terms.size() <= kMaxWidth) {
    tail_ = Rc<Tail>::make(std::move(terms));
    settle_tail();
    return;
  }
  // Full leaves, then full inner nodes above them, up to one root.
  std::vector<Rc<Node>> level = group(terms, &Node::terms);
  while (level.size() > 1) level = group(level, &Node::children);
  root_ = std::move(level.front());
}

Terms::Terms(std::initializer_list<Expression> terms) : Terms(std::vector<Expression>(terms)) {}

std::size_t Terms::tree_size() const {
  return root_ ? root_->size : 0;
}

std::size_t Terms::size() const {
  return tree_size() + tail_size_;
}

const Terms::Node& Terms::leaf_at(std::size_t i, std::size_t& start) const {
  assert(i < tree_size());
  const Node* n = root_.get();
  start = 0;
  while (!n->leaf()) {
    std::size_t rest = i - start;
    const std::size_t c = child_at(*n, rest, false);
    start = i - rest;
    n = n->children[c].get();
  }
  return *n;
}

const Expression& Terms::operator[](std::size_t i) const {
  const std::size_t tree = tree_size();
  if (i >= tree) return tail_->terms[i - tree];
  std::size_t start;
  const Node& leaf = leaf_at(i, start);
  return leaf.terms[i - start];
}

void Terms::count_tail(const Expression& t, int sign) {
  for (std::size_t f = 0; f < Node::kFacts; ++f) {
    if (has(t, static_cast<TermFact>(f)))
      tail_counts_[f] = static_cast<std::uint8_t>(tail_counts_[f] + sign);
  }
}

std::vector<Expression>& Terms::own_tail() {
  if (!tail_) {
    // A list with a tree is likely to grow on.
    tail_ = Rc<Tail>::make(tail_capacity(root_ ? kMaxWidth : 0));
  } else if (!tail_.unique()) {
    Rc<Tail> own = Rc<Tail>::make(tail_capacity(tail_size_));
    own->terms.assign(tail_->terms.begin(), tail_->terms.begin() + tail_size_);
    tail_ = std::move(own);
  } else {
    // Terms appended by lists that are gone.
    tail_->terms.erase(tail_->terms.begin() + tail_size_, tail_->terms.end());
  }
  return tail_->terms;
}

void Terms::tail_to_tree(std::size_t n) {
  Rc<Node> leaf = Rc<Node>::make();
  Node& l = leaf.make_mut();
  std::vector<Expression>& block = tail_->terms;
  const auto first = block.begin();
  const auto last = first + static_cast<std::ptrdiff_t>(n);
  if (tail_.unique()) {
    l.terms.assign(std::make_move_iterator(first), std::make_move_iterator(last));
    block.erase(block.begin() + tail_size_, block.end());
    block.erase(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
  } else {
    assert(n == tail_size_);
    l.terms.assign(first, last);
    tail_ = Rc<Tail>::make(kMaxWidth);
  }
  tail_size_ -= static_cast<std::uint32_t>(n);
  l.recount();
  Rc<Node> right;
  if (!root_) {
    root_ = std::move(leaf);
    return;
  }
  if (root_->leaf()) {
    right = std::move(leaf);
  } else {
    Delta d;
    d.size = static_cast<std::ptrdiff_t>(l.size);
    for (std::size_t f = 0; f < Node::kFacts; ++f) {
      d.counts[f] = static_cast<std::ptrdiff_t>(l.counts[f]);
    }
    auto grown = push_leaf(root_, leaf, d);
    if (!grown) return;
    right = std::move(*grown);
  }
  Rc<Node> root = Rc<Node>::make();
  Node& r = root.make_mut();
  r.children.push_back(std::move(root_));
  r.children.push_back(std::move(right));
  r.recount();
  root_ = std::move(root);
}

void Terms::settle_tail() {
  tail_size_ = static_cast<std::uint32_t>(tail_->terms.size());
  while (tail_size_ > kMaxWidth) tail_to_tree(kMaxWidth);
  std::fill(std::begin(tail_counts_), std::end(tail_counts_), std::uint8_t{0});
  for (const Expression& t : tail_->terms) count_tail(t, 1);
}

void Terms::push_back(Expression term) {
  if (tail_size_ == kMaxWidth) {
    tail_to_tree(kMaxWidth);
    std::fill(std::begin(tail_counts_), std::end(tail_counts_), std::uint8_t{0});
  }
  // In place when no list sharing the block has appended past this one.
  if (tail_ && tail_->terms.size() == tail_size_ && tail_size_ < tail_->terms.capacity()) {
    tail_->terms.push_back(std::move(term));
  } else {
    std::vector<Expression>& tail = own_tail();
    if (tail.size() == tail.capacity()) tail.reserve(tail_capacity(tail.size()));
    tail.push_back(std::move(term));
  }
  count_tail(tail_->terms.back(), 1);
  ++tail_size_;
}

void Terms::pop_back() {
  assert(!empty());
  if (tail_size_ == 0) {
    erase(size() - 1);
    return;
  }
  count_tail(tail_->terms[tail_size_ - 1], -1);
  // A shared block keeps the term for the lists that see it.
  if (tail_.unique()) tail_->terms.erase(tail_->terms.begin() + tail_size_ - 1, tail_->terms.end());
  --tail_size_;
}

void Terms::insert(std::size_t i, Expression term) {
  assert(i <= size());
  const std::size_t tree = tree_size();
  if (i == size()) {
    push_back(std::move(term));
  } else if (i >= tree) {
    std::vector<Expression>& tail = own_tail();
    tail.insert(tail.begin() + static_cast<std::ptrdiff_t>(i - tree), std::move(term));
    settle_tail();
  } else {
    Delta d;
    d.add(term, 1);
    if (auto right = insert_into(root_, i, std::move(term), d)) {
      Rc<Node> root = Rc<Node>::make();
      Node& n = root.make_mut();
      n.children.push_back(std::move(root_));
      n.children.push_back(std::move(*right));
      n.recount();
      root_ = std::move(root);
    }
  }
}

void Terms::erase(std::size_t i) {
  assert(i < size());
  const std::size_t tree = tree_size();
  if (i + 1 == size() && tail_size_ > 0) {
    pop_back();
    return;
  }
  if (i >= tree) {
    std::vector<Expression>& tail = own_tail();
    tail.erase(tail.begin() + static_cast<std::ptrdiff_t>(i - tree));
    settle_tail();
    return;
  }
  erase_from(root_, i);
  // An inner root left with one child gives way to it.
  while (root_ && !root_->leaf() && root_->children.size() == 1) {
    Rc<Node> child = root_->children.front();
    root_ = std::move(child);
  }
  if (root_ && root_->size == 0) root_ = Rc<Node>();
}

void Terms::set(std::size_t i, Expression term) {
  assert(i < size());
  const std::size_t tree = tree_size();
  if (i >= tree) {
    std::vector<Expression>& tail = own_tail();
    count_tail(tail[i - tree], -1);
    count_tail(term, 1);
    tail[i - tree] = std::move(term);
    return;
  }
  set_in(root_, i, std::move(term));
}

void Terms::append(const Terms& other) {
  // A copy: appending never moves the terms it sees, even when `other` is
  // this list.
  const Terms source = other;
  for (const Expression& t : source) push_back(t);
}

std::size_t Terms::count(Fact f) const {
  const auto k = static_cast<std::size_t>(f);
  return (root_ ? root_->counts[k] : 0) + tail_counts_[k];
}

std::optional<std::size_t> Terms::first(Fact f) const {
  const auto k = static_cast<std::size_t>(f);
  if (count(f) == 0) return std::nullopt;
  if (!root_ || root_->counts[k] == 0) {
    for (std::size_t i = 0; i < tail_size_; ++i) {
      if (has(tail_->terms[i], f)) return tree_size() + i;
    }
    return std::nullopt;
  }
  const Node* n = root_.get();
  std::size_t start = 0;
  while (!n->leaf()) {
    for (const Rc<Node>& c : n->children) {
      if (c->counts[k] > 0) {
        n = c.get();
        break;
      }
      start += c->size;
    }
  }
  for (std::size_t i = 0; i < n->terms.size(); ++i) {
    if (has(n->terms[i], f)) return start + i;
  }
  return std::nullopt;
}

Terms::const_iterator::const_iterator(const Terms* list, std::size_t index)
    : list_(list), index_(index) {
  find_leaf();
}

void Terms::const_iterator::find_leaf() {
  if (index_ >= list_->size()) return;
  const std::size_t tree = list_->tree_size();
  if (index_ >= tree) {
    leaf_ = list_->tail_->terms.data();
    leaf_start_ = tree;
    leaf_end_ = list_->size();
    return;
  }
  const Node& leaf = list_->leaf_at(index_, leaf_start_);
  leaf_ = leaf.terms.data();
  leaf_end_ = leaf_start_ + leaf.terms.size();
}

Terms::const_iterator& Terms::const_iterator::operator++() {
  if (++index_ == leaf_end_) find_leaf();
  return *this;
}

bool operator==(const Terms& a, const Terms& b) {
  if (a.size() != b.size()) return false;
  auto j = b.begin();
  for (const Expression& t : a) {
    if (!(t == *j)) return false;
    ++j;
  }
  return true;
}

}  // namespace quennic
