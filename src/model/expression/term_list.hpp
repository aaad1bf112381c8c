// The terms of a sum or the factors of a product: a sequence of expressions
// with value semantics whose copies share structure.
//
// The terms sit in a B-tree ordered by position, each node shared through
// Rc and copied only on the path that a change goes down (copy on write).
// Copying a list is O(1); adding, replacing or removing one term is
// O(log n); so a sum built term by term in a loop (`e = e + x[k]`, every
// step keeping the previous sum alive as a value) costs O(n log n), not a
// copy of every term at every step. Each node also counts the facts the
// arithmetic asks about its terms (decision variables, self-equality,
// literals), so they are answered without walking the terms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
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

  void push_back(Expression term) { insert(size(), std::move(term)); }
  void pop_back() { erase(size() - 1); }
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

  // The leaf holding position i, and the position of its first term.
  const Node& leaf_at(std::size_t i, std::size_t& start) const;

  Rc<Node> root_;  // null when empty
};

// Term by term, with the structural equality of expressions.
bool operator==(const Terms& a, const Terms& b);

}  // namespace quennic
