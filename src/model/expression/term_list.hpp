// The terms of a sum or the factors of a product: a sequence of expressions
// with value semantics whose copies share structure.
//
// The terms sit in a B-tree ordered by position, each node shared through
// Rc and copied only on the path that a change goes down (copy on write),
// followed by a short tail block of the last terms. Copying a list is O(1);
// adding, replacing or removing one term is O(log n). Appending, the way
// sums are built in a loop (`e = e + x[k]`, every step keeping the previous
// sum alive as a value), writes into the tail block in place, even when
// other lists share it, as long as none of them has appended past this
// list's end: each list sees only its own length of the block, and the
// terms within it never change. A full tail joins the tree as a leaf. Each
// node, and the list for its tail, also counts the facts the arithmetic asks
// about its terms (decision variables, self-equality, literals), so they are
// answered without walking the terms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "model/expression/handles.hpp"
#include "util/rc.hpp"

namespace quennic {

// What the nodes of a term list count about their terms.
enum class TermFact : std::uint8_t {
  DecisionVar,   // the term holds a decision variable
  NotSelfEqual,  // the term is not known to equal itself
  Literal,       // the term is a number literal
  ZeroLiteral,   // the term is a number literal equal to zero
};

namespace detail {

// A node of a term list: a leaf holds terms, an inner node its children
// (never both, never neither); `size` and `counts` cover its whole subtree.
struct TermNode {
  static constexpr std::size_t kFacts = 4;

  TermNode() = default;
  // Copies are made to be changed (copy on write): they get room for one
  // more item.
  TermNode(const TermNode& other);
  TermNode& operator=(const TermNode&) = delete;

  std::vector<Expression> terms;
  std::vector<Rc<TermNode>> children;
  std::size_t size = 0;
  std::size_t counts[kFacts] = {};

  bool leaf() const { return children.empty(); }
  void recount();
};

// The tail block of a list: the lists sharing it each see a prefix of its
// terms. The block only grows, and only within its capacity, so what a list
// sees never moves or changes while the block is shared.
struct TermTail {
  explicit TermTail(std::size_t capacity) { terms.reserve(capacity); }
  explicit TermTail(std::vector<Expression> block) : terms(std::move(block)) {}
  TermTail(const TermTail&) = delete;
  TermTail& operator=(const TermTail&) = delete;

  mutable std::vector<Expression> terms;
};

}  // namespace detail

class Terms {
 public:
  using Fact = TermFact;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Expression;
    using difference_type = std::ptrdiff_t;
    using pointer = const Expression*;
    using reference = const Expression&;

    const_iterator() = default;
    const Expression& operator*() const { return leaf_[index_ - leaf_start_]; }
    const Expression* operator->() const { return &**this; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator& o) const { return index_ == o.index_; }

   private:
    friend class Terms;
    const_iterator(const Terms* list, std::size_t index);
    void find_leaf();

    const Terms* list_ = nullptr;
    std::size_t index_ = 0;
    // The leaf holding position index_: its terms and its first position.
    const Expression* leaf_ = nullptr;
    std::size_t leaf_start_ = 0;
    std::size_t leaf_end_ = 0;
  };

  Terms() = default;
  Terms(std::vector<Expression> terms);  // NOLINT: a list of terms is a term list
  Terms(std::initializer_list<Expression> terms);

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  const Expression& operator[](std::size_t i) const;
  const Expression& front() const { return (*this)[0]; }
  const Expression& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  void push_back(Expression term);
  void pop_back();
  // Inserts before position i (i == size() appends).
  void insert(std::size_t i, Expression term);
  void erase(std::size_t i);
  void set(std::size_t i, Expression term);
  // Appends every term of `other`.
  void append(const Terms& other);

  // How many terms have the fact, and the position of the first one.
  std::size_t count(Fact f) const;
  std::optional<std::size_t> first(Fact f) const;

  std::vector<Expression> to_vector() const { return {begin(), end()}; }

 private:
  using Node = detail::TermNode;
  using Tail = detail::TermTail;

  std::size_t tree_size() const;
  // The leaf holding position i of the tree, and the position of its first
  // term.
  const Node& leaf_at(std::size_t i, std::size_t& start) const;
  // The tail's terms for changing: a block of this list's own, holding
  // exactly its tail.
  std::vector<Expression>& own_tail();
  // After a change of the tail's own block: moves terms into the tree while
  // the tail is too long, and recounts it.
  void settle_tail();
  // Moves the tail's first `n` terms into the tree as a leaf; unless `n` is
  // the whole tail, the block must be this list's own.
  void tail_to_tree(std::size_t n);
  void count_tail(const Expression& t, int sign);

  Rc<Node> root_;  // null when the tree is empty
  Rc<Tail> tail_;  // null when the tail is empty
  std::uint32_t tail_size_ = 0;
  std::uint8_t tail_counts_[Node::kFacts] = {};
};

// Term by term, with the structural equality of expressions.
bool operator==(const Terms& a, const Terms& b);

}  // namespace quennic
