// What the engine needs of a term language and of an analysis.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "egraph/id.hpp"

namespace quennic::egraph {

// A node of a term language: an operator with child class ids, or a leaf
// with its datum.
// - `children()` / `children_mut()`: the child ids in order (none for a leaf);
// - `op_key()`: the operator without its children, a small number; the total
//   order `<` must compare `op_key()` first, so that the nodes of one
//   operator lie together in a sorted class;
// - `matches(other)`: same operator, same leaf datum and same number of
//   children, the child ids not compared;
// - `hash()` agreeing with `==`; `debug_text()` for messages;
// - `L::from_op(word, children)`: the node that a pattern word with these
//   children reads as, or nothing.
template <class L>
concept Language = std::copyable<L> && std::totally_ordered<L> &&
    requires(const L& a, L& m, std::string_view word, std::vector<Id> ids) {
  { a.children() } -> std::convertible_to<std::span<const Id>>;
  { m.children_mut() } -> std::convertible_to<std::span<Id>>;
  { a.op_key() } -> std::convertible_to<std::uint32_t>;
  { a.matches(a) } -> std::convertible_to<bool>;
  { a.hash() } -> std::convertible_to<std::size_t>;
  { a.debug_text() } -> std::convertible_to<std::string>;
  { L::from_op(word, ids) } -> std::same_as<std::optional<L>>;
};

// The result of joining two class data: whether the kept datum differs from
// the one that was `into`, and whether it differs from `other`.
struct MergeFlags {
  bool into_changed = false;
  bool other_changed = false;
};

// An analysis keeps one datum per class:
// - `Data make(const EGraph&, const L& node)`: the datum of one node, from its
//   children's data;
// - `MergeFlags merge(Data& into, Data other)`: joins `other` into `into`;
// - `void modify(EGraph&, Id)`: runs after a class's datum has changed; it may
//   add nodes and unite classes.

}  // namespace quennic::egraph
