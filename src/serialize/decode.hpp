// The decoder of the model protobuf format (proto/model.proto): the bytes of
// one `Header` into plain records, checked against the wire format as a
// whole before anything is rebuilt from them. Texts stay views into the
// bytes, which must outlive the records.
//
// What the wire format allows and the decoder follows: fields in any order,
// unknown fields skipped by their wire type (groups up to their end), a
// repeated id list packed or as single varints (also mixed), the last value
// of a singular field, a singular message that occurs more than once merged,
// a oneof member replacing another one. Decode errors: a truncated varint or
// one above 64 bits, a key above 32 bits, field number 0, wire types 6 and 7,
// an unmatched end of group, a length past the end of its message, a known
// field with another wire type than its own, text that is not UTF-8, and
// nesting more than 100 levels below the `Header`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "serialize/format.hpp"
#include "util/interrupt.hpp"

namespace quennic::decoded {

// One `ExprNode`: the member of its oneof and that member's fields, in the
// slots below (a field not listed is not kept).
//
//   NumberLit      type, value
//   Placeholder    name, value = ndim
//   DecisionVar    type, name, ids = shape_ids, kLower: lower_type and
//                  b = its bound_id, kUpper: upper_type and c = its bound_id
//   ArrayLength    a = array_id, value = axis
//   UnaryOp        type = kind, a = operand_id
//   BinaryOp       type = kind, a = left_id, b = right_id
//   CommutativeOp  type = kind, ids = term_ids
//   Element        name, kBound: b = bound_id, kRange: b = start_id and
//                  c = end_id
//   Subscript      b = variable_id, ids = subscript_ids
//   ReductionOp    type = kind, a = operand_id, kIndex: b = element_id,
//                  kCondition: c = condition_id
//
// Ids are kept in 32 bits: a larger id becomes kFarId, which is past every
// arena (a message of less than 2 GiB holds fewer nodes). Enumerations are
// kept in 8 bits: a number that no enumeration defines becomes
// kUndefined. The 64 bits of `value` share the slots b and c, so that a
// node takes 36 bytes.
struct Node {
  enum Has : std::uint8_t {
    kLower = 1,
    kUpper = 2,
    kBound = 4,
    kRange = 8,
    kIndex = 16,
    kCondition = 32,
  };
  static constexpr std::uint32_t kFarId = UINT32_MAX;
  static constexpr std::int8_t kUndefined = -1;

  std::uint32_t a = 0, b = 0, c = 0;
  // The name's place in the bytes.
  std::uint32_t name_at = 0, name_size = 0;
  // The id list: `count` ids of the arena's pool from `first`.
  std::uint32_t first = 0, count = 0;
  std::int8_t type = 0;
  std::int8_t lower_type = 0, upper_type = 0;
  format::NodeKind kind = format::NodeKind::None;
  std::uint8_t has = 0;

  std::uint64_t value() const { return std::uint64_t{c} << 32 | b; }
  void set_value(std::uint64_t v) {
    b = static_cast<std::uint32_t>(v);
    c = static_cast<std::uint32_t>(v >> 32);
  }
};

// The ids of the lists of an arena's nodes, one list after another.
class IdPool {
 public:
  std::size_t size() const { return size_; }
  const std::uint32_t* data() const { return data_.get(); }
  void reserve(std::size_t capacity);
  void push_back(std::uint32_t id) {
    if (size_ == capacity_) reserve(2 * capacity_ + 16);
    data_[size_++] = id;
  }
  // Room for `n` more ids after the last, to write; `commit` adds those
  // written.
  std::uint32_t* room(std::size_t n) {
    if (capacity_ - size_ < n) reserve(std::max(2 * capacity_, size_ + n));
    return data_.get() + size_;
  }
  void commit(std::size_t n) { size_ += n; }

 private:
  std::unique_ptr<std::uint32_t[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

// The nodes of one `Expr` or `ForallList`, and the pool of their id lists.
//
// While every id names a node decoded before the one naming it (as the
// writer lists them), the decoder also counts, per node, the size of its
// tree (every shared node counted at each use, saturating) and how many
// nodes name it (up to 2), and how many nodes no node names.
struct Arena {
  std::vector<Node> nodes;
  IdPool ids;
  const char* bytes = nullptr;
  bool ids_point_back = true;
  std::vector<std::uint64_t> weights;
  std::vector<std::uint8_t> uses;
  std::uint64_t unnamed = 0;

  std::uint64_t size() const { return nodes.size(); }
  std::string_view name(const Node& n) const { return {bytes + n.name_at, n.name_size}; }
  const std::uint32_t* list(const Node& n) const { return ids.data() + n.first; }
};

// Calls f(id) for each id a node names that its reading may follow.
template <class F>
void for_each_child(const Arena& arena, const Node& n, F&& f) {
  const std::uint32_t* list = arena.list(n);
  auto has = [&](Node::Has bit) { return (n.has & bit) != 0; };
  switch (n.kind) {
    case format::NodeKind::DecisionVar:
      for (std::uint32_t k = 0; k < n.count; ++k) f(list[k]);
      if (n.type == format::kBinary) return;  // its bounds are not read
      if (has(Node::kLower)) f(n.b);
      if (has(Node::kUpper)) f(n.c);
      return;
    case format::NodeKind::ArrayLength:
    case format::NodeKind::UnaryOp:
      f(n.a);
      return;
    case format::NodeKind::BinaryOp:
      f(n.a);
      f(n.b);
      return;
    case format::NodeKind::CommutativeOp:
      for (std::uint32_t k = 0; k < n.count; ++k) f(list[k]);
      return;
    case format::NodeKind::Element:
      if (has(Node::kRange)) {
        f(n.b);
        f(n.c);
      } else if (has(Node::kBound)) {
        f(n.b);
      }
      return;
    case format::NodeKind::Subscript:
      f(n.b);
      for (std::uint32_t k = 0; k < n.count; ++k) f(list[k]);
      return;
    case format::NodeKind::ReductionOp:
      if (has(Node::kIndex)) f(n.b);
      if (has(Node::kCondition)) f(n.c);
      f(n.a);
      return;
    case format::NodeKind::NumberLit:
    case format::NodeKind::Placeholder:
    case format::NodeKind::None:
      return;
  }
}

struct Expr {
  bool present = false;
  std::uint64_t root_id = 0;
  Arena arena;
};

struct Index {
  std::uint64_t element_id = 0;
  bool has_condition = false;
  std::uint64_t condition_id = 0;
};

struct ForallList {
  bool present = false;
  std::vector<Index> indices;
  Arena arena;
};

struct Constraint {
  std::string_view name;
  std::int32_t sense = 0;
  Expr left, right;
  ForallList forall_list;
};

struct CustomPenaltyTerm {
  std::string_view name;
  Expr term;
  ForallList forall_list;
};

// A map's entries in the order read; a key may repeat (the last entry
// counts).
template <class Value>
using Entries = std::vector<std::pair<std::string_view, Value>>;

struct Problem {
  std::string_view name;
  std::int32_t sense = 0;
  Expr objective_function;
  Entries<Constraint> constraints;
  Entries<CustomPenaltyTerm> custom_penalty_terms;
};

struct Header {
  std::uint64_t version = 0;
  // The field number of the member of `body` (format::Body), or 0.
  std::uint32_t body = 0;
  Problem problem;
  Constraint constraint;
  CustomPenaltyTerm custom_penalty_term;
  Expr expr;
};

// The `Header` the bytes hold; ProtobufDeserializationError "failed to
// decode the input buffer because it did not contain a valid Protobuf
// message." when they are not one. `poll` takes a step at every node and
// every index of a forall list.
Header decode_header(std::string_view bytes, InterruptPoll& poll);

}  // namespace quennic::decoded
