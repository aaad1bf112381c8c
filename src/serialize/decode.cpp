#include "serialize/decode.hpp"

#include <algorithm>
#include <climits>
#include <cstring>

#include "error/error.hpp"
#include "util/utf8.hpp"

namespace quennic::decoded {

namespace {

using format::NodeKind;

constexpr const char* kNotHeader =
    "failed to decode the input buffer because it did not contain a valid Protobuf message.";

// Messages and groups nest at most this many levels below the header.
constexpr int kMaxDepth = 100;

// The sizes of trees saturate here.
constexpr std::uint64_t kMaxWeight = std::uint64_t{1} << 62;

// The wire types.
enum WireType : std::uint32_t {
  kVarint = 0,
  kFixed64 = 1,
  kDelimited = 2,
  kStartGroup = 3,
  kEndGroup = 4,
  kFixed32 = 5
};

[[noreturn]] void fail() {
  raise(ErrorKind::ProtobufDeserializationError, kNotHeader);
}

// Reads the fields of one message, between two positions of the bytes.
class Cursor {
 public:
  Cursor(const unsigned char* p, const unsigned char* end) : p_(p), end_(end) {}

  bool done() const { return p_ == end_; }
  const unsigned char* position() const { return p_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

  std::uint64_t varint() {
    if (p_ != end_ && *p_ < 0x80) return *p_++;
    // Ids and lengths take up to three bytes.
    if (end_ - p_ >= 3) {
      std::uint64_t b0 = p_[0], b1 = p_[1];
      if (b1 < 0x80) {
        p_ += 2;
        return (b0 & 0x7F) | b1 << 7;
      }
      std::uint64_t b2 = p_[2];
      if (b2 < 0x80) {
        p_ += 3;
        return (b0 & 0x7F) | (b1 & 0x7F) << 7 | b2 << 14;
      }
    }
    return long_varint();
  }

  // A field's key: its number (not 0) and its wire type (not 6 or 7), at
  // most 32 bits.
  std::uint32_t key() {
    std::uint64_t k = varint();
    if (k > UINT32_MAX || k < 8 || (k & 7) > kFixed32) fail();
    return static_cast<std::uint32_t>(k);
  }

  // The content of a length-delimited field.
  Cursor delimited() {
    std::uint64_t n = varint();
    if (n > static_cast<std::uint64_t>(end_ - p_)) fail();
    Cursor inner(p_, p_ + n);
    p_ += n;
    return inner;
  }

  // Skips the value of a field that the message does not define; `depth` is
  // the message's level below the header.
  void skip(std::uint32_t key, int depth) {
    switch (key & 7) {
      case kVarint:
        varint();
        return;
      case kFixed64:
        advance(8);
        return;
      case kDelimited:
        delimited();
        return;
      case kFixed32:
        advance(4);
        return;
      case kStartGroup:
        skip_group(key >> 3, depth);
        return;
      default:  // an end of group that closes no group
        fail();
    }
  }

 private:
  std::uint64_t long_varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (p_ == end_) fail();
      std::uint64_t byte = *p_++;
      // The tenth byte holds the 64th bit only.
      if (shift == 63 && byte > 1) fail();
      v |= (byte & 0x7F) << shift;
      if (byte < 0x80) return v;
    }
    fail();
  }

  void advance(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) < n) fail();
    p_ += n;
  }

  // Skips a group up to its end, and the groups within it, without
  // recursion.
  void skip_group(std::uint32_t field, int depth) {
    std::uint32_t open[kMaxDepth];
    int count = 0;
    auto enter = [&](std::uint32_t f) {
      if (depth + count + 1 > kMaxDepth) fail();
      open[count++] = f;
    };
    enter(field);
    while (count > 0) {
      if (done()) fail();
      std::uint32_t k = key();
      switch (k & 7) {
        case kStartGroup:
          enter(k >> 3);
          break;
        case kEndGroup:
          if ((k >> 3) != open[count - 1]) fail();
          --count;
          break;
        default:
          skip(k, depth + count);
      }
    }
  }

  const unsigned char* p_;
  const unsigned char* end_;
};

// Calls on_field(cursor, key) for every field of the message; a field it
// does not take (it returns false) is skipped.
template <class OnField>
void each_field(Cursor c, int depth, OnField&& on_field) {
  while (!c.done()) {
    std::uint32_t key = c.key();
    if (!on_field(c, key)) c.skip(key, depth);
  }
}

// The value of a known field, which must have its own wire type.
void expect(std::uint32_t key, WireType type) {
  if ((key & 7) != type) fail();
}
std::uint64_t scalar(Cursor& c, std::uint32_t key) {
  expect(key, kVarint);
  return c.varint();
}
// An enumeration: an int32, whatever the varint's upper bits hold.
std::int32_t enumeration(Cursor& c, std::uint32_t key) {
  return static_cast<std::int32_t>(scalar(c, key));
}
// An id, in 32 bits.
std::uint32_t id(Cursor& c, std::uint32_t key) {
  std::uint64_t v = scalar(c, key);
  return v < Node::kFarId ? static_cast<std::uint32_t>(v) : Node::kFarId;
}
// An enumeration that a node keeps: small numbers as they are, others as
// undefined.
std::int8_t kind_number(Cursor& c, std::uint32_t key) {
  std::int32_t v = enumeration(c, key);
  return v >= 0 && v <= 100 ? static_cast<std::int8_t>(v) : Node::kUndefined;
}
Cursor message(Cursor& c, std::uint32_t key) {
  expect(key, kDelimited);
  return c.delimited();
}

class Decoder {
 public:
  Decoder(std::string_view bytes, InterruptPoll& poll)
      : base_(reinterpret_cast<const unsigned char*>(bytes.data())),
        end_(base_ + bytes.size()),
        poll_(poll) {}

  Header header() {
    Header h;
    each_field(Cursor(base_, end_), 0, [&](Cursor& c, std::uint32_t key) {
      switch (key >> 3) {
        case 1:  // id
          text(c, key);
          return true;
        case 2:  // version
          h.version = scalar(c, key);
          return true;
        case format::kProblem:
          problem(message(c, key), 1, body(h, format::kProblem).problem);
          return true;
        case format::kConstraint:
          constraint(message(c, key), 1, body(h, format::kConstraint).constraint);
          return true;
        case format::kCustomPenaltyTerm:
          penalty_term(message(c, key), 1, body(h, format::kCustomPenaltyTerm).custom_penalty_term);
          return true;
        case format::kExpr:
          expr(message(c, key), 1, body(h, format::kExpr).expr);
          return true;
      }
      return false;
    });
    return h;
  }

 private:
  // A text field: checked, and kept as a view into the bytes.
  static std::string_view text(Cursor& c, std::uint32_t key) {
    Cursor t = message(c, key);
    std::string_view s(reinterpret_cast<const char*>(t.position()), t.remaining());
    if (!is_utf8(s)) fail();
    return s;
  }

  // The header with `member` as its body: another member is dropped.
  static Header& body(Header& h, std::uint32_t member) {
    if (h.body != member) {
      h.problem = {};
      h.constraint = {};
      h.custom_penalty_term = {};
      h.expr = {};
      h.body = member;
    }
    return h;
  }

  void problem(Cursor m, int depth, Problem& p) {
    each_field(m, depth, [&](Cursor& c, std::uint32_t key) {
      switch (key >> 3) {
        case 1:  // id
          text(c, key);
          return true;
        case 2:
          p.name = text(c, key);
          return true;
        case 3:
          p.sense = enumeration(c, key);
          return true;
        case 4:
          expr(message(c, key), depth + 1, p.objective_function);
          return true;
        case 5:
          entry(message(c, key), depth + 1, p.constraints, &Decoder::constraint);
          return true;
        case 6:
          entry(message(c, key), depth + 1, p.custom_penalty_terms, &Decoder::penalty_term);
          return true;
      }
      return false;
    });
  }

  // A map entry: the key (1) and the value (2).
  template <class Value>
  void entry(Cursor m, int depth, Entries<Value>& entries,
             void (Decoder::*value)(Cursor, int, Value&)) {
    std::string_view key_text;
    Value v;
    each_field(m, depth, [&](Cursor& c, std::uint32_t key) {
      switch (key >> 3) {
        case 1:
          key_text = text(c, key);
          return true;
        case 2:
          (this->*value)(message(c, key), depth + 1, v);
          return true;
      }
      return false;
    });
    entries.emplace_back(key_text, std::move(v));
  }

  void constraint(Cursor m, int depth, Constraint& out) {
    each_field(m, depth, [&](Cursor& c, std::uint32_t key) {
      switch (key >> 3) {
        case 1:  // id
          text(c, key);
          return true;
        case 2:
          out.name = text(c, key);
          return true;
        case 3:
          out.sense = enumeration(c, key);
          return true;
        case 4:
          expr(message(c, key), depth + 1, out.left);
          return true;
        case 5:
          expr(message(c, key), depth + 1, out.right);
          return true;
        case 6:
          forall_list(message(c, key), depth + 1, out.forall_list);
          return true;
      }
      return false;
    });
  }

  void penalty_term(Cursor m, int depth, CustomPenaltyTerm& out) {
    each_field(m, depth, [&](Cursor& c, std::uint32_t key) {
      switch (key >> 3) {
        case 1:  // id
          text(c, key);
          return true;
        case 2:
          out.name = text(c, key);
          return true;
        case 3:
          expr(message(c, key), depth + 1, out.term);
          return true;
        case 4:
          forall_list(message(c, key), depth + 1, out.forall_list);
          return true;
      }
      return false;
    });
  }

  // Room for the nodes of an arena message, counted first: its fields
  // `field` (the nodes) are skipped by their length.
  static void reserve(Cursor m, int depth, std::uint32_t field, Arena& arena) {
    std::size_t count = 0;
    each_field(m, depth, [&](Cursor&, std::uint32_t key) {
      if (key == (field << 3 | kDelimited)) ++count;
      return false;
    });
    arena.nodes.reserve(arena.nodes.size() + count);
    arena.ids.reserve(arena.ids.size() + count);
    if (arena.ids_point_back) {
      arena.weights.reserve(arena.weights.size() + count);
      arena.uses.reserve(arena.uses.size() + count);
    }
  }

  void forall_list(Cursor m, int depth, ForallList& out) {
    out.present = true;
    out.arena.bytes = reinterpret_cast<const char*>(base_);
    reserve(m, depth, 2, out.arena);
    each_field(m, depth, [&](Cursor& c, std::uint32_t key) {
      switch (key >> 3) {
        case 1:  // indices
          poll_.step();
          index(message(c, key), depth + 1, out.indices.emplace_back());
          return true;
        case 2:  // expr_nodes
          node(message(c, key), depth + 1, out.arena);
          return true;
      }
      return false;
    });
  }

  // An Index, merged into `out`.
  static void index(Cursor m, int depth, Index& out) {
    each_field(m, depth, [&](Cursor& c, std::uint32_t key) {
      switch (key >> 3) {
        case 1:
          out.element_id = scalar(c, key);
          return true;
        case 2:
          out.condition_id = scalar(c, key);
          out.has_condition = true;
          return true;
      }
      return false;
    });
  }

  void expr(Cursor m, int depth, Expr& out) {
    out.present = true;
    out.arena.bytes = reinterpret_cast<const char*>(base_);
    reserve(m, depth, 3, out.arena);
    each_field(m, depth, [&](Cursor& c, std::uint32_t key) {
      switch (key >> 3) {
        case 1:  // id
          text(c, key);
          return true;
        case 2:
          out.root_id = scalar(c, key);
          return true;
        case 3:  // expr_nodes
          node(message(c, key), depth + 1, out.arena);
          return true;
      }
      return false;
    });
  }

  // One ExprNode: its only fields are the members of the oneof `kind`.
  void node(Cursor m, int depth, Arena& arena) {
    poll_.step();
    Node& n = arena.nodes.emplace_back();
    n.first = static_cast<std::uint32_t>(arena.ids.size());
    each_field(m, depth, [&](Cursor& c, std::uint32_t key) {
      std::uint32_t field = key >> 3;
      if (field < 1 || field > 10) return false;
      auto kind = static_cast<NodeKind>(field);
      if (n.kind != kind) {
        if (n.kind != NodeKind::None) {
          n = Node{};
          n.first = static_cast<std::uint32_t>(arena.ids.size());
        }
        n.kind = kind;
      }
      member(message(c, key), depth + 1, arena, n);
      return true;
    });
    if (arena.ids_point_back) tally(arena);
  }

  // The sizes and uses of the arena's last node, while ids point back.
  static void tally(Arena& arena) {
    const std::uint64_t k = arena.nodes.size() - 1;
    std::uint64_t weight = 1;
    bool back = true;
    for_each_child(arena, arena.nodes.back(), [&](std::uint64_t child) {
      if (child >= k) back = false;
      if (!back) return;
      weight += std::min(arena.weights[child], kMaxWeight - weight);
      if (arena.uses[child] == 0) --arena.unnamed;
      if (arena.uses[child] < 2) ++arena.uses[child];
    });
    if (!back) {
      arena.ids_point_back = false;
      arena.weights = {};
      arena.uses = {};
      return;
    }
    arena.weights.push_back(weight);
    arena.uses.push_back(0);
    ++arena.unnamed;
  }

  // The fields of the member `n.kind` of a node, merged into `n`.
  void member(Cursor m, int depth, Arena& arena, Node& n) {
    each_field(m, depth, [&](Cursor& c, std::uint32_t key) {
      switch (n.kind) {
        case NodeKind::NumberLit:
          return number_lit(c, key, n);
        case NodeKind::Placeholder:
          return placeholder(c, key, n);
        case NodeKind::DecisionVar:
          return decision_var(c, key, depth, arena, n);
        case NodeKind::ArrayLength:
          return array_length(c, key, n);
        case NodeKind::UnaryOp:
          return operation(c, key, arena, n);
        case NodeKind::BinaryOp:
          return operation(c, key, arena, n);
        case NodeKind::CommutativeOp:
          return operation(c, key, arena, n);
        case NodeKind::Element:
          return element(c, key, depth, n);
        case NodeKind::Subscript:
          return subscript(c, key, arena, n);
        case NodeKind::ReductionOp:
          return reduction_op(c, key, depth, n);
        case NodeKind::None:
          break;
      }
      return false;
    });
  }

  // Each takes one field of its member, or returns false for a field it
  // does not define.
  static bool number_lit(Cursor& c, std::uint32_t key, Node& n) {
    switch (key >> 3) {
      case 1:  // type
        n.type = kind_number(c, key);
        return true;
      case 2:  // value
        n.set_value(scalar(c, key));
        return true;
    }
    return false;
  }

  bool placeholder(Cursor& c, std::uint32_t key, Node& n) {
    switch (key >> 3) {
      case 1:
        name(c, key, n);
        return true;
      case 2:  // ndim
        n.set_value(scalar(c, key));
        return true;
    }
    return false;
  }

  bool decision_var(Cursor& c, std::uint32_t key, int depth, Arena& arena, Node& n) {
    switch (key >> 3) {
      case 1:
        n.type = kind_number(c, key);
        return true;
      case 2:
        name(c, key, n);
        return true;
      case 3:  // shape_ids
        ids(c, key, arena, n);
        return true;
      case 4:  // lower_bound
        n.has |= Node::kLower;
        typed_id(message(c, key), depth + 1, &n.lower_type, n.b);
        return true;
      case 5:  // upper_bound
        n.has |= Node::kUpper;
        typed_id(message(c, key), depth + 1, &n.upper_type, n.c);
        return true;
    }
    return false;
  }

  static bool array_length(Cursor& c, std::uint32_t key, Node& n) {
    switch (key >> 3) {
      case 1:  // type: not kept
        enumeration(c, key);
        return true;
      case 2:  // array_id
        n.a = id(c, key);
        return true;
      case 3:  // axis
        n.set_value(scalar(c, key));
        return true;
    }
    return false;
  }

  // UnaryOp {kind, operand_id}, BinaryOp {kind, left_id, right_id} and
  // CommutativeOp {kind, repeated term_ids}.
  static bool operation(Cursor& c, std::uint32_t key, Arena& arena, Node& n) {
    switch (key >> 3) {
      case 1:
        n.type = kind_number(c, key);
        return true;
      case 2:
        if (n.kind == NodeKind::CommutativeOp) {
          ids(c, key, arena, n);
        } else {
          n.a = id(c, key);
        }
        return true;
      case 3:
        if (n.kind != NodeKind::BinaryOp) return false;
        n.b = id(c, key);
        return true;
    }
    return false;
  }

  bool element(Cursor& c, std::uint32_t key, int depth, Node& n) {
    switch (key >> 3) {
      case 1:
        name(c, key, n);
        return true;
      case 2:  // ndim: not kept
        scalar(c, key);
        return true;
      case format::kBound: {
        Cursor m = message(c, key);
        belong_to(n, Node::kBound);
        typed_id(m, depth + 1, nullptr, n.b);
        return true;
      }
      case format::kRange: {
        Cursor m = message(c, key);
        belong_to(n, Node::kRange);
        each_field(m, depth + 1, [&](Cursor& r, std::uint32_t k) {
          switch (k >> 3) {
            case 1:  // start_id
              n.b = id(r, k);
              return true;
            case 2:  // end_id
              n.c = id(r, k);
              return true;
          }
          return false;
        });
        return true;
      }
    }
    return false;
  }

  // The member `set` of an element's oneof `belong_to`: the other one is
  // dropped.
  static void belong_to(Node& n, std::uint8_t set) {
    if (n.has & set) return;
    n.has = set;
    n.b = n.c = 0;
  }

  static bool subscript(Cursor& c, std::uint32_t key, Arena& arena, Node& n) {
    switch (key >> 3) {
      case 1:  // ndim: not kept
        scalar(c, key);
        return true;
      case 2:  // type: not kept
        enumeration(c, key);
        return true;
      case 3:  // variable_id
        n.b = id(c, key);
        return true;
      case 4:  // subscript_ids
        ids(c, key, arena, n);
        return true;
    }
    return false;
  }

  static bool reduction_op(Cursor& c, std::uint32_t key, int depth, Node& n) {
    switch (key >> 3) {
      case 1:
        n.type = kind_number(c, key);
        return true;
      case 2: {  // index
        Cursor m = message(c, key);
        n.has |= Node::kIndex;
        each_field(m, depth + 1, [&](Cursor& f, std::uint32_t k) {
          switch (k >> 3) {
            case 1:  // element_id
              n.b = id(f, k);
              return true;
            case 2:  // condition_id
              n.c = id(f, k);
              n.has |= Node::kCondition;
              return true;
          }
          return false;
        });
        return true;
      }
      case 3:  // operand_id
        n.a = id(c, key);
        return true;
    }
    return false;
  }

  // A name: its place in the bytes.
  void name(Cursor& c, std::uint32_t key, Node& n) const {
    std::string_view s = text(c, key);
    n.name_at =
        static_cast<std::uint32_t>(reinterpret_cast<const unsigned char*>(s.data()) - base_);
    n.name_size = static_cast<std::uint32_t>(s.size());
  }

  // A repeated id: packed, or one varint.
  static void ids(Cursor& c, std::uint32_t key, Arena& arena, Node& n) {
    if ((key & 7) == kVarint) {
      arena.ids.push_back(id(c, key));
      ++n.count;
      return;
    }
    // A packed list: at most one id per byte.
    Cursor packed = message(c, key);
    std::uint32_t* first = arena.ids.room(packed.remaining());
    std::uint32_t* out = first;
    while (!packed.done()) *out++ = id(packed, kVarint);
    arena.ids.commit(static_cast<std::size_t>(out - first));
    n.count += static_cast<std::uint32_t>(out - first);
  }

  // A DecisionVar.Bound or an Element.Bound: the type (1; not kept when
  // `type` is null) and the id (2).
  static void typed_id(Cursor m, int depth, std::int8_t* type, std::uint32_t& bound_id) {
    each_field(m, depth, [&](Cursor& c, std::uint32_t key) {
      switch (key >> 3) {
        case 1: {
          std::int8_t t = kind_number(c, key);
          if (type) *type = t;
          return true;
        }
        case 2:
          bound_id = id(c, key);
          return true;
      }
      return false;
    });
  }

  const unsigned char* base_;
  const unsigned char* end_;
  InterruptPoll& poll_;
};

}  // namespace

void IdPool::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  auto grown = std::make_unique_for_overwrite<std::uint32_t[]>(capacity);
  if (size_) std::memcpy(grown.get(), data_.get(), size_ * sizeof(std::uint32_t));
  data_ = std::move(grown);
  capacity_ = capacity;
}

Header decode_header(std::string_view bytes, InterruptPoll& poll) {
  // The format keeps to protobuf's limit of 2 GiB on a message.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) fail();
  return Decoder(bytes, poll).header();
}

}  // namespace quennic::decoded
