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

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "serialize/format.hpp"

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
// kUndefined.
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

  std::uint64_t value = 0;
  std::uint32_t a = 0, b = 0, c = 0;
  // The name's place in the bytes.
  std::uint32_t name_at = 0, name_size = 0;
  // The id list: `count` ids of the arena's pool from `first`.
  std::uint32_t first = 0, count = 0;
  std::int8_t type = 0;
  std::int8_t lower_type = 0, upper_type = 0;
  format::NodeKind kind = format::NodeKind::None;
  std::uint8_t has = 0;
};

// The nodes of one `Expr` or `ForallList`, and the pool of their id lists.
struct Arena {
  std::vector<Node> nodes;
  std::vector<std::uint32_t> ids;
  const char* bytes = nullptr;

  std::uint64_t size() const { return nodes.size(); }
  std::string_view name(const Node& n) const { return {bytes + n.name_at, n.name_size}; }
  const std::uint32_t* list(const Node& n) const { return ids.data() + n.first; }
};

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
// message." when they are not one.
Header decode_header(std::string_view bytes);

}  // namespace quennic::decoded
