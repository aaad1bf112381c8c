// The writer of the model protobuf format: each expression, and each forall
// list, becomes one node arena in which a node names its operands by their
// positions, operands first; equal nodes are stored once.
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "error/error.hpp"
#include "serialize/format.hpp"
#include "serialize/serialize.hpp"
#include "serialize/simplify.hpp"
#include "util/mix.hpp"
#include "util/post_order.hpp"
#include "util/uuid.hpp"
#include "util/wire.hpp"

namespace quennic {

namespace {

using Kind = format::NodeKind;

constexpr const char* kTooLarge =
    "failed to encode the Problem because the buffer did not have sufficient capacity.";

// One node of an arena before it becomes a message: its kind and its fields,
// so that equal nodes can be found before any message is built. The meaning
// of the slots depends on the kind (see `emit`).
struct Node {
  Kind kind = Kind::None;
  int type = 0;  // the node's type or kind number
  int extra = 0;
  std::uint64_t a = 0, b = 0, c = 0;
  std::string_view name;
  // A list of ids: `count` entries of the arena's id pool from `first`.
  std::size_t first = 0, count = 0;
};

// ---- enumeration numbers ---------------------------------------------------

int number(UnaryOpKind k) {
  switch (k) {
    case UnaryOpKind::Abs:
      return format::kAbs;
    case UnaryOpKind::Ceil:
      return format::kCeil;
    case UnaryOpKind::Floor:
      return format::kFloor;
    case UnaryOpKind::Ln:
      return format::kLn;
    case UnaryOpKind::Log10:
      return format::kLog10;
    case UnaryOpKind::Log2:
      return format::kLog2;
  }
  return 0;
}
int number(BinaryOpKind k) {
  return static_cast<int>(k) + format::kPow;
}
int number(ComparisonOpKind k) {
  return static_cast<int>(k) + format::kEqualTo;
}
int number(CommutativeOpKind k) {
  return static_cast<int>(k) + format::kAdd;
}
int number(LogicalOpKind k) {
  return static_cast<int>(k) + format::kAnd;
}
int number(ReductionOpKind k) {
  return static_cast<int>(k) + format::kSum;
}
int number(DecisionVarKind k) {
  return static_cast<int>(k) + format::kBinary;
}

// What an element's set or an array length names: the numbers of
// `Element.Bound.Type` and `ArrayLength.Type` agree.
int array_type(const PyPlaceholder&) {
  return format::kPlaceholderArray;
}
int array_type(const PyElement&) {
  return format::kElementArray;
}
int array_type(const PySubscript& s) {
  return std::visit(
      Overloaded{
          [](const PyPlaceholder&) -> int { return format::kSubscriptedPlaceholder; },
          [](const Box<PyElement>&) -> int { return format::kSubscriptedElement; },
          [](const AnyOf<Box<DecisionVar>, Box<PySubscript>> auto&) -> int { return 0; },
      },
      s.variable);
}

// ---- one arena -------------------------------------------------------------

// An open-addressing table of references (positions below 2^32 in lists its
// owner keeps), found by 32-bit hashes and an equality test the owner gives.
// A slot takes 8 bytes, so that large tables stay in the caches longer.
class RefTable {
 public:
  // The reference that `same` accepts, if any.
  template <class Same>
  std::optional<std::uint64_t> find(std::uint32_t hash, Same&& same) const {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t k = hash & mask();; k = (k + 1) & mask()) {
      const Slot& s = slots_[k];
      if (s.ref == 0) return std::nullopt;
      if (s.hash == hash && same(s.ref - 1)) return s.ref - 1;
    }
  }
  // The reference that `same` accepts, or `ref` after adding it.
  template <class Same>
  std::uint64_t find_or_add(std::uint32_t hash, std::uint64_t ref, Same&& same) {
    if (4 * (count_ + 1) > 3 * slots_.size()) grow();
    for (std::size_t k = hash & mask();; k = (k + 1) & mask()) {
      Slot& s = slots_[k];
      if (s.ref == 0) {
        s = {hash, static_cast<std::uint32_t>(ref + 1)};
        ++count_;
        return ref;
      }
      if (s.hash == hash && same(s.ref - 1)) return s.ref - 1;
    }
  }

 private:
  struct Slot {
    std::uint32_t hash;
    std::uint32_t ref;  // the reference plus one; 0 for an empty slot
  };
  std::size_t mask() const { return slots_.size() - 1; }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, 2 * old.size()), Slot{0, 0});
    for (const Slot& s : old) {
      if (s.ref == 0) continue;
      std::size_t k = s.hash & mask();
      while (slots_[k].ref != 0) k = (k + 1) & mask();
      slots_[k] = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

// Writes trees into one node arena. A tree is walked children first by the
// iterative post-order walk over its expression and condition nodes and the
// operand records they hold (elements, subscripts, decision variables,
// placeholders), each of which becomes one node. A node that other handles
// hold too (trees share nodes when copied) is walked once.
class ArenaWriter {
 public:
  template <class Root>
  std::uint64_t write(const Root& root) {
    post_order(
        item(root), [this](const Item& i, auto& push) { expand(i, push); },
        [this](const Item& i) { leave(i); });
    std::uint64_t id = ids_.back();
    ids_.pop_back();
    return id;
  }

  // The arena's nodes as `ExprNode` messages of the field `field`, in the
  // order they were added.
  void emit(WireWriter& out, std::uint32_t field) const;

 private:
  using Ref = std::variant<const ExprNode*, const CondNode*, const PyElement*, const PySubscript*,
                           const DecisionVar*, const PyPlaceholder*>;
  // A walked node: an expression or condition node, or an operand record,
  // and whether other handles may hold it too.
  struct Item {
    Ref ref;
    bool shared;
  };

  static Item item(const Expression& e) { return {&e.node(), e.shared()}; }
  static Item item(const ConditionalExpr& c) { return {&c.node(), c.shared()}; }
  template <class T>
  static Item item(const Box<T>& b) {
    return {&b.get(), b.shared()};
  }
  template <class T>
  static Item item(const T& record) {
    return {&record, false};
  }

  static std::uint32_t hash(const Ref& r) {
    return static_cast<std::uint32_t>(splitmix64_mix(
        std::visit([](auto p) { return reinterpret_cast<std::uintptr_t>(p); }, r) ^ r.index()));
  }
  std::optional<std::uint64_t> written(const Item& i) const {
    if (!i.shared) return std::nullopt;
    auto at = written_index_.find(hash(i.ref),
                                  [&](std::uint64_t k) { return written_[k].first == i.ref; });
    if (!at) return std::nullopt;
    return written_[*at].second;
  }

  template <class Push>
  void expand(const Item& i, Push& push);
  void leave(const Item& i);

  template <class Push>
  void push_set(const Set& s, Push& push);
  template <class Push>
  void push_variable(const SubscriptedVariable& v, Push& push);
  template <class Push>
  void push_bound(const DecisionVarBound& b, Push& push);
  template <class Push>
  void push_children(const PyElement& e, Push& push);
  template <class Push>
  void push_children(const PySubscript& s, Push& push);
  template <class Push>
  void push_children(const DecisionVar& d, Push& push);

  // The nodes of the records, from the ids of their children.
  Node element_node(const PyElement& e, const std::uint64_t* kids);
  Node subscript_node(const PySubscript& s, const std::uint64_t* kids, std::size_t n);
  Node decision_var_node(const DecisionVar& d, const std::uint64_t* kids);
  Node list_node(Kind kind, int type, const std::uint64_t* kids, std::size_t n);

  // The id of the node equal to `n`, added when there is none.
  std::uint64_t intern(const Node& n);
  std::uint32_t node_hash(const Node& n) const;
  bool same_node(const Node& p, const Node& q) const;

  // The terms an addition or product is written with, when they differ from
  // its own.
  const Terms* written_terms(const ExprNode* node) const {
    auto it = flattened_.find(node);
    return it == flattened_.end() ? nullptr : &it->second;
  }

  std::vector<Node> nodes_;
  std::vector<std::uint64_t> pool_;
  RefTable node_index_;
  // The ids of the shared items written so far.
  std::vector<std::pair<Ref, std::uint64_t>> written_;
  RefTable written_index_;
  // The ids of the items left in the current walk that await their parent,
  // and, per item being walked, where its children's ids begin.
  std::vector<std::uint64_t> ids_;
  std::vector<std::size_t> marks_;
  // The flattened terms of additions and products, kept alive for the walk.
  std::unordered_map<const ExprNode*, Terms> flattened_;
};

// Most nodes are literals and short lists: each field costs one multiply,
// and one finalising mix spreads them.
std::uint32_t ArenaWriter::node_hash(const Node& n) const {
  constexpr std::uint64_t k = 0x9e3779b97f4a7c15ull;
  std::uint64_t h = static_cast<std::uint64_t>(n.kind) | static_cast<std::uint64_t>(n.type) << 8 |
                    static_cast<std::uint64_t>(n.extra) << 16;
  auto add = [&](std::uint64_t v) { h = (std::rotl(h, 23) ^ v) * k; };
  add(n.a);
  add(n.b);
  add(n.c);
  if (!n.name.empty()) add(std::hash<std::string_view>{}(n.name));
  for (std::size_t j = 0; j < n.count; ++j) add(pool_[n.first + j]);
  return static_cast<std::uint32_t>(splitmix64_mix(h));
}

bool ArenaWriter::same_node(const Node& p, const Node& q) const {
  if (p.kind != q.kind || p.type != q.type || p.extra != q.extra || p.a != q.a || p.b != q.b ||
      p.c != q.c || p.count != q.count || p.name != q.name) {
    return false;
  }
  const std::uint64_t* u = pool_.data() + p.first;
  return std::equal(u, u + p.count, pool_.data() + q.first);
}

std::uint64_t ArenaWriter::intern(const Node& n) {
  std::uint64_t id = node_index_.find_or_add(
      node_hash(n), nodes_.size(), [&](std::uint64_t k) { return same_node(nodes_[k], n); });
  if (id == nodes_.size()) {
    nodes_.push_back(n);
  } else if (n.count != 0) {
    // An equal node exists: forget the ids of this one.
    pool_.resize(n.first);
  }
  return id;
}

template <class Push>
void ArenaWriter::push_set(const Set& s, Push& push) {
  std::visit(
      Overloaded{
          [&](const PyRange& r) {
            push(item(r.start));
            push(item(r.end));
          },
          [&](const AnyOf<PyPlaceholder, Box<PyElement>, PySubscript> auto& r) { push(item(r)); },
      },
      s);
}

template <class Push>
void ArenaWriter::push_variable(const SubscriptedVariable& v, Push& push) {
  std::visit(
      Overloaded{
          [&](const AnyOf<PyPlaceholder, Box<PyElement>, Box<DecisionVar>, Box<PySubscript>> auto&
                  r) { push(item(r)); },
      },
      v);
}

template <class Push>
void ArenaWriter::push_bound(const DecisionVarBound& b, Push& push) {
  std::visit(
      Overloaded{
          [&](const AnyOf<Expression, PyPlaceholder, Box<PySubscript>> auto& r) { push(item(r)); },
      },
      b);
}

template <class Push>
void ArenaWriter::push_children(const PyElement& e, Push& push) {
  push_set(e.belong_to, push);
}

template <class Push>
void ArenaWriter::push_children(const PySubscript& s, Push& push) {
  push_variable(s.variable, push);
  for (const Expression& x : s.subscripts.items) push(item(x));
}

template <class Push>
void ArenaWriter::push_children(const DecisionVar& d, Push& push) {
  for (const Expression& x : d.shape) push(item(x));
  if (d.kind == DecisionVarKind::Binary) return;
  push_bound(d.lower_bound, push);
  push_bound(d.upper_bound, push);
}

// The children of an item, in the order their nodes are written.
template <class Push>
void ArenaWriter::expand(const Item& i, Push& push) {
  marks_.push_back(ids_.size());
  if (written(i)) return;
  auto expr_children = Overloaded{
      [](const AnyOf<PyNumberLit, PyPlaceholder> auto&) {},
      [&](const AnyOf<PyElement, PySubscript, DecisionVar> auto& r) { push_children(r, push); },
      [&](const PyArrayLength& a) {
        std::visit(
            Overloaded{
                [&](const AnyOf<PyPlaceholder, PyElement, PySubscript> auto& r) { push(item(r)); },
            },
            a.array);
      },
      [&](const UnaryOp& u) { push(item(u.operand)); },
      [&](const BinaryOp& b) {
        push(item(b.left));
        push(item(b.right));
      },
      [&](const CommutativeOp& c) {
        const Terms* terms = &c.terms;
        if (needs_flattening(c)) {
          auto node = std::get<const ExprNode*>(i.ref);
          terms = &(flattened_[node] = c.kind == CommutativeOpKind::Add
                                           ? flattened_sum_terms(c.terms)
                                           : flattened_product_terms(c.terms));
        }
        for (const Expression& t : *terms) push(item(t));
      },
      [&](const ReductionOp& r) {
        push(item(r.index));
        if (r.condition) push(item(*r.condition));
        push(item(r.operand));
      },
  };
  auto cond_children = Overloaded{
      [&](const ComparisonOp& c) {
        push(item(c.left));
        push(item(c.right));
      },
      [&](const LogicalOp& l) {
        for (const ConditionalExpr& t : l.terms) push(item(t));
      },
  };
  std::visit(Overloaded{
                 [&](const ExprNode* n) { n->visit(expr_children); },
                 [&](const CondNode* n) { n->visit(cond_children); },
                 [&](const AnyOf<const PyElement*, const PySubscript*, const DecisionVar*> auto r) {
                   push_children(*r, push);
                 },
                 [](const PyPlaceholder*) {},
             },
             i.ref);
}

Node ArenaWriter::list_node(Kind kind, int type, const std::uint64_t* kids, std::size_t n) {
  Node node{kind, type};
  node.first = pool_.size();
  node.count = n;
  pool_.insert(pool_.end(), kids, kids + n);
  return node;
}

Node ArenaWriter::element_node(const PyElement& e, const std::uint64_t* kids) {
  Node n{Kind::Element};
  n.name = e.name;
  n.a = e.ndim;
  n.b = kids[0];
  std::visit(Overloaded{
                 [&](const PyRange&) {
                   n.extra = format::kRange;
                   n.c = kids[1];
                 },
                 [&](const PyPlaceholder& p) {
                   n.extra = format::kBound;
                   n.type = array_type(p);
                 },
                 [&](const Box<PyElement>& x) {
                   n.extra = format::kBound;
                   n.type = array_type(*x);
                 },
                 [&](const PySubscript& x) {
                   n.extra = format::kBound;
                   n.type = array_type(x);
                 },
             },
             e.belong_to);
  return n;
}

Node ArenaWriter::subscript_node(const PySubscript& s, const std::uint64_t* kids, std::size_t n) {
  Node node = list_node(
      Kind::Subscript,
      std::visit(Overloaded{
                     [](const PyPlaceholder&) -> int { return format::kPlaceholderVariable; },
                     [](const Box<PyElement>&) -> int { return format::kElementVariable; },
                     [](const Box<DecisionVar>&) -> int { return format::kDecisionVariable; },
                     [](const Box<PySubscript>&) -> int { return 0; },
                 },
                 s.variable),
      kids + 1, n - 1);
  node.a = s.ndim;
  node.b = kids[0];
  return node;
}

// A bound's type number: 1 an expression, 2 a placeholder, 3 a subscript.
int bound_type(const DecisionVarBound& b) {
  return static_cast<int>(b.index()) + format::kExpressionBound;
}

Node ArenaWriter::decision_var_node(const DecisionVar& d, const std::uint64_t* kids) {
  std::size_t n = d.shape.size();
  Node node = list_node(Kind::DecisionVar, number(d.kind), kids, n);
  node.name = d.name;
  if (d.kind != DecisionVarKind::Binary) {
    node.extra = bound_type(d.lower_bound) << 4 | bound_type(d.upper_bound);
    node.a = kids[n];
    node.b = kids[n + 1];
  }
  return node;
}

void ArenaWriter::leave(const Item& i) {
  std::size_t mark = marks_.back();
  marks_.pop_back();
  std::uint64_t id = 0;
  if (auto done = written(i)) {
    id = *done;
  } else {
    const std::uint64_t* kids = ids_.data() + mark;
    std::size_t n = ids_.size() - mark;
    auto expr_node = Overloaded{
        [&](const PyNumberLit& l) {
          Node node{Kind::NumberLit};
          if (is_integer(l.value)) {
            node.type = format::kInteger;
            node.a = static_cast<std::uint64_t>(std::get<std::int64_t>(l.value));
          } else {
            node.type = format::kFloat;
            node.a = std::bit_cast<std::uint64_t>(std::get<double>(l.value));
          }
          return intern(node);
        },
        [&](const PyPlaceholder& p) {
          Node node{Kind::Placeholder};
          node.name = p.name;
          node.a = p.ndim;
          return intern(node);
        },
        [&](const PyElement& e) { return intern(element_node(e, kids)); },
        [&](const PySubscript& s) { return intern(subscript_node(s, kids, n)); },
        [&](const DecisionVar& d) { return intern(decision_var_node(d, kids)); },
        [&](const PyArrayLength& a) {
          Node node{Kind::ArrayLength};
          node.type = std::visit(Overloaded{
                                     [](const PyPlaceholder& p) { return array_type(p); },
                                     [](const PyElement& e) { return array_type(e); },
                                     [](const PySubscript& s) { return array_type(s); },
                                 },
                                 a.array);
          node.a = kids[0];
          node.b = a.axis;
          return intern(node);
        },
        [&](const UnaryOp& u) {
          Node node{Kind::UnaryOp, number(u.kind)};
          node.a = kids[0];
          return intern(node);
        },
        [&](const BinaryOp& b) {
          Node node{Kind::BinaryOp, number(b.kind)};
          node.a = kids[0];
          node.b = kids[1];
          return intern(node);
        },
        [&](const CommutativeOp& c) {
          // A flattened operation left with one term is written as that term.
          const Terms* terms = written_terms(std::get<const ExprNode*>(i.ref));
          if (terms && terms->size() == 1) return kids[0];
          return intern(list_node(Kind::CommutativeOp, number(c.kind), kids, n));
        },
        [&](const ReductionOp& r) {
          Node node{Kind::ReductionOp, number(r.kind)};
          node.a = kids[0];
          if (r.condition) {
            node.extra = 1;
            node.b = kids[1];
          }
          node.c = kids[n - 1];
          return intern(node);
        },
    };
    auto cond_node = Overloaded{
        [&](const ComparisonOp& c) {
          Node node{Kind::BinaryOp, number(c.kind)};
          node.a = kids[0];
          node.b = kids[1];
          return intern(node);
        },
        [&](const LogicalOp& l) {
          return intern(list_node(Kind::CommutativeOp, number(l.kind), kids, n));
        },
    };
    id = std::visit(Overloaded{
                        [&](const ExprNode* x) { return x->visit(expr_node); },
                        [&](const CondNode* x) { return x->visit(cond_node); },
                        [&](const PyElement* e) { return intern(element_node(*e, kids)); },
                        [&](const PySubscript* s) { return intern(subscript_node(*s, kids, n)); },
                        [&](const DecisionVar* d) { return intern(decision_var_node(*d, kids)); },
                        [&](const PyPlaceholder* p) { return expr_node(*p); },
                    },
                    i.ref);
    if (i.shared) {
      written_index_.find_or_add(hash(i.ref), written_.size(), [](std::uint64_t) { return false; });
      written_.emplace_back(i.ref, id);
    }
  }
  ids_.resize(mark);
  ids_.push_back(id);
}

void ArenaWriter::emit(WireWriter& out, std::uint32_t field) const {
  // A message holding one id: the fields `type` (1) and `id` (2).
  auto typed_id = [&](std::uint32_t f, int type, std::uint64_t id) {
    std::size_t at = out.open(f);
    out.uint64_field(1, static_cast<std::uint64_t>(type));
    out.uint64_field(2, id);
    out.close(at);
  };
  for (const Node& n : nodes_) {
    std::span<const std::uint64_t> ids(pool_.data() + n.first, n.count);
    std::size_t node = out.open(field);
    // The member of the oneof `kind` is its field.
    std::size_t at = out.open(static_cast<std::uint32_t>(n.kind));
    auto type = static_cast<std::uint64_t>(n.type);
    switch (n.kind) {
      case Kind::NumberLit:
        out.uint64_field(1, type);
        out.uint64_field(2, n.a);
        break;
      case Kind::Placeholder:
        out.string_field(1, n.name);
        out.uint64_field(2, n.a);
        break;
      case Kind::DecisionVar:
        out.uint64_field(1, type);
        out.string_field(2, n.name);
        out.packed_varints(3, ids);
        if (n.extra != 0) {
          typed_id(4, n.extra >> 4, n.a);
          typed_id(5, n.extra & 0xf, n.b);
        }
        break;
      case Kind::ArrayLength:
        out.uint64_field(1, type);
        out.uint64_field(2, n.a);
        out.uint64_field(3, n.b);
        break;
      case Kind::UnaryOp:
        out.uint64_field(1, type);
        out.uint64_field(2, n.a);
        break;
      case Kind::BinaryOp:
        out.uint64_field(1, type);
        out.uint64_field(2, n.a);
        out.uint64_field(3, n.b);
        break;
      case Kind::CommutativeOp:
        out.uint64_field(1, type);
        out.packed_varints(2, ids);
        break;
      case Kind::Element:
        out.string_field(1, n.name);
        out.uint64_field(2, n.a);
        if (n.extra == format::kRange) {
          std::size_t range = out.open(format::kRange);
          out.uint64_field(1, n.b);
          out.uint64_field(2, n.c);
          out.close(range);
        } else {
          typed_id(format::kBound, n.type, n.b);
        }
        break;
      case Kind::Subscript:
        out.uint64_field(1, n.a);
        out.uint64_field(2, type);
        out.uint64_field(3, n.b);
        out.packed_varints(4, ids);
        break;
      case Kind::ReductionOp: {
        out.uint64_field(1, type);
        std::size_t index = out.open(2);
        out.uint64_field(1, n.a);
        if (n.extra) out.uint64_always(2, n.b);
        out.close(index);
        out.uint64_field(3, n.c);
        break;
      }
      case Kind::None:
        break;
    }
    out.close(at);
    out.close(node);
  }
}

// ---- messages --------------------------------------------------------------

// Writes the messages by hand, field by field as libprotobuf would, into
// one buffer.
class MessageWriter {
 public:
  explicit MessageWriter(WireWriter& out) : out_(out) {}

  template <class Tree>
  void expr(std::uint32_t field, const Tree& tree) {
    ArenaWriter arena;
    std::uint64_t root = arena.write(tree);
    std::size_t at = out_.open(field);
    out_.string_field(1, uuids_.next());
    out_.uint64_field(2, root);
    arena.emit(out_, 3);
    out_.close(at);
  }

  void forall_list(std::uint32_t field, const ForallList& list) {
    ArenaWriter arena;
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> indices;
    indices.reserve(list.size());
    for (const Forall& entry : list) {
      std::uint64_t element = arena.write(entry.element);
      indices.emplace_back(element, std::nullopt);
      if (entry.condition) indices.back().second = arena.write(*entry.condition);
    }
    std::size_t at = out_.open(field);
    for (const auto& [element, condition] : indices) {
      std::size_t index = out_.open(1);
      out_.uint64_field(1, element);
      if (condition) out_.uint64_always(2, *condition);
      out_.close(index);
    }
    arena.emit(out_, 2);
    out_.close(at);
  }

  void constraint(std::uint32_t field, const PyConstraint& c) {
    std::size_t at = open_named(field, c.name);
    out_.uint64_field(3, static_cast<std::uint64_t>(static_cast<int>(c.sense) + format::kEqual));
    expr(4, c.left);
    expr(5, c.right);
    forall_list(6, c.forall);
    out_.close(at);
  }

  void custom_penalty_term(std::uint32_t field, const PyCustomPenaltyTerm& t) {
    std::size_t at = open_named(field, t.name);
    expr(3, t.expression);
    forall_list(4, t.forall);
    out_.close(at);
  }

  void problem(std::uint32_t field, const PyProblem& p) {
    std::size_t at = open_named(field, p.name);
    out_.uint64_field(3, static_cast<std::uint64_t>(static_cast<int>(p.sense) + format::kMinimize));
    expr(4, p.objective());
    map(5, p.constraints(), &MessageWriter::constraint);
    map(6, p.custom_penalty_terms(), &MessageWriter::custom_penalty_term);
    out_.close(at);
  }

  // Opens a problem, constraint or penalty term: its fields `id` (1) and
  // `name` (2) follow.
  std::size_t open_named(std::uint32_t field, std::string_view name) {
    std::size_t at = out_.open(field);
    out_.string_field(1, uuids_.next());
    out_.string_field(2, name);
    return at;
  }

  // A map is a repeated entry message: the key (1) and the value (2).
  template <class Map, class Value>
  void map(std::uint32_t field, const Map& entries,
           void (MessageWriter::*value)(std::uint32_t, const Value&)) {
    for (const auto& [key, v] : entries) {
      std::size_t entry = out_.open(field);
      out_.string_always(1, key);
      (this->*value)(2, v);
      out_.close(entry);
    }
  }

  // The header's own fields; the body follows.
  void header() {
    out_.string_field(1, uuids_.next());
    out_.uint64_field(2, 1);
  }

 private:
  WireWriter& out_;
  Uuid4Source uuids_;
};

// A writer's bytes in a string.
class StringBytes final : public ByteStore {
 public:
  char* grow(std::size_t capacity) override {
    bytes.resize(capacity);
    return bytes.data();
  }
  std::string bytes;
};

// The bytes of a header whose body `write` writes. The protobuf limit of 2
// GiB on a message becomes the format's own error.
template <class Write>
std::string encoded(Write&& write) {
  StringBytes store;
  WireWriter out(store);
  MessageWriter w(out);
  std::size_t size = 0;
  try {
    w.header();
    write(w);
    size = out.finished_size();
  } catch (const Error& e) {
    if (e.kind() != ErrorKind::MemoryError) throw;
    raise(ErrorKind::ProtobufSerializationError, kTooLarge);
  }
  store.bytes.resize(size);
  return std::move(store.bytes);
}

}  // namespace

// The members of the header's oneof `body` are its fields 3 to 6.
std::string to_protobuf(const PyProblem& problem) {
  return encoded([&](MessageWriter& w) { w.problem(format::kProblem, problem); });
}

std::string to_protobuf(const PyConstraint& constraint) {
  return encoded([&](MessageWriter& w) { w.constraint(format::kConstraint, constraint); });
}

std::string to_protobuf(const PyCustomPenaltyTerm& term) {
  return encoded(
      [&](MessageWriter& w) { w.custom_penalty_term(format::kCustomPenaltyTerm, term); });
}

std::string to_protobuf(const Expression& expression) {
  return encoded([&](MessageWriter& w) { w.expr(format::kExpr, expression); });
}

std::string to_protobuf(const ConditionalExpr& condition) {
  return encoded([&](MessageWriter& w) { w.expr(format::kExpr, condition); });
}

}  // namespace quennic
