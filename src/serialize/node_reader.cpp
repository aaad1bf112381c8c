#include "serialize/node_reader.hpp"

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "model/print/printer.hpp"
#include "util/post_order.hpp"

namespace quennic {

void decode_error(const char* message) {
  raise(ErrorKind::ProtobufDeserializationError, message);
}

void TreeBudget::charge(std::uint64_t nodes) {
  used_ = std::min(limit_ + 1, used_ + std::min(nodes, limit_ + 1));
  if (used_ > limit_) {
    raise(ErrorKind::ProtobufDeserializationError,
          "failed to decode the input buffer because the expressions it describes hold more "
          "than " +
              std::to_string(limit_) + " nodes.");
  }
}

namespace {

using decoded::Node;
using format::NodeKind;

constexpr const char* kInvalidMessage =
    "failed to decode the input buffer because it did not contain valid Protobuf message";
constexpr const char* kCycle =
    "failed to decode the input buffer because it contained an expression node that is its own "
    "operand, directly or through other nodes.";
constexpr const char* kNumberLitType =
    "failed to decode the input buffer because it did not contain a Protobuf message according "
    "to the data type of a number literal.";
constexpr const char* kNoArray = "the Expression message does not contain the id of the array";
constexpr const char* kWrongNode = "invalid message";
constexpr const char* kNoUnaryOperand = "the Expression does not contain the id of the operand";
constexpr const char* kUnaryKind =
    "failed to decode the input buffer because it did not contain valid UnaryOp Protobuf message";
constexpr const char* kBinaryKind =
    "failed to decode the input buffer because it did not contain valid BinaryOp Protobuf message";
constexpr const char* kNoLeft =
    "the Expression message does not contain the id of the left hand side";
constexpr const char* kNoRight =
    "the Expression message does not contain the id of the right hand side";
constexpr const char* kBadTerm = "the Expression message contained an invalid operand id";
constexpr const char* kCommutativeKind =
    "failed to decode the input buffer because it did not contain valid CommutativeOp Protobuf "
    "message";
constexpr const char* kNoTerms =
    "failed to decode the input buffer because it contained an addition or a product without "
    "terms.";
constexpr const char* kNoIndex = "the Expression message does not contain the id of the index";
constexpr const char* kNoOperand = "the Expression message does not contain the id of the operand";
constexpr const char* kReductionKind =
    "failed to decode the input buffer because it did not contain valid ReductionOp Protobuf "
    "message";
constexpr const char* kComparisonKind =
    "failed to decode the input buffer because it contained an invalid op in a conditional expr "
    "(BinaryOp that is not a logical operator";
constexpr const char* kLogicalKind =
    "failed to decode the input buffer because it contained an invalid op in a conditional expr "
    "(Commutative Op that is not a logical operator";
constexpr const char* kLogicalTerms =
    "failed to decode the input buffer because it contained a logical operator with fewer than "
    "two terms.";
constexpr const char* kNoStart =
    "the Expression message does not contain the id of the start of the range";
constexpr const char* kNoEnd =
    "the Expression message does not contain the id of the end of the range";
constexpr const char* kNoSet =
    "the Expression message does not contain the id of the set of the element";
constexpr const char* kBadShape = "Decision var messsage had an invalid shape element id";
constexpr const char* kNoLower = "the DecisionVar message does not contain the lower bound";
constexpr const char* kNoUpper = "the DecisionVar message does not contain the upper bound";
constexpr const char* kDecisionVarType =
    "failed to decode the input buffer because it did not contain valid DecisionVar Protobuf "
    "message";
constexpr const char* kNoBound =
    "the DecisionVarBound message does not contain the id of the bound";
constexpr const char* kNotPlaceholder = "invalid message: the bound is not a placeholder";
constexpr const char* kNotSubscript = "invalid message: the bound is not a subscripted placeholder";
constexpr const char* kBoundType =
    "failed to decode the input buffer because it did not contain a Protobuf message according "
    "to the type of a decision variable bound.";
constexpr const char* kNoVariable = "Subscript message did not have a valid var id";
constexpr const char* kBadSubscript = "Subscript messsage had an invalid subscript id";
constexpr const char* kNotElement =
    "failed to decode the input buffer because it did not contain valid Index Protobuf message";
constexpr const char* kNoCondition =
    "the Expression message did not contain the id of the condition";

bool has(const Node& n, Node::Has bit) {
  return (n.has & bit) != 0;
}

// A NumberLit node's value and literal.
NumericValue number_value(const Node& n) {
  switch (n.type) {
    case format::kFloat:
      return std::bit_cast<double>(n.value());
    case format::kInteger:
      return static_cast<std::int64_t>(n.value());
    default:
      decode_error(kNumberLitType);
  }
}
Expression number_lit(const Node& n) {
  return literal(number_value(n));
}

PyPlaceholder read_placeholder(const decoded::Arena& arena, const Node& n) {
  return PyPlaceholder::make(std::string(arena.name(n)), n.value(), std::nullopt, std::nullopt,
                             false, std::nullopt, std::nullopt);
}

// The model's kinds of the enumerations read.
std::optional<UnaryOpKind> unary_kind(std::int32_t k) {
  switch (k) {
    case format::kAbs:
      return UnaryOpKind::Abs;
    case format::kCeil:
      return UnaryOpKind::Ceil;
    case format::kFloor:
      return UnaryOpKind::Floor;
    case format::kLog2:
      return UnaryOpKind::Log2;
    case format::kLog10:
      return UnaryOpKind::Log10;
    case format::kLn:
      return UnaryOpKind::Ln;
  }
  return std::nullopt;
}

}  // namespace

NodeReader::NodeReader(const decoded::Arena& arena, TreeBudget& budget, StoredVariables& variables,
                       InterruptPoll& poll)
    : arena_(arena), budget_(budget), variables_(variables), poll_(poll), slots_(arena.size()) {}

// ---- the check before reading -------------------------------------------------

void NodeReader::charge(std::uint64_t id) {
  if (!settled_ && state_.empty()) {
    // The arenas the writer makes: ids point back, and every node but the
    // root, the last one, is named by a later node, so that the root
    // reaches them all. The decoder has counted them.
    if (arena_.ids_point_back && id + 1 == size() && arena_.unnamed == 1) {
      settled_ = true;
      uses_ = arena_.uses;
    } else {
      state_.assign(size(), kNew);
      weights_.assign(size(), 0);
      uses_.assign(size(), 0);
    }
  }
  if (!settled_) explore(id);
  uses_[id] = static_cast<std::uint8_t>(std::min(2, uses_[id] + 1));
  budget_.charge(settled_ ? arena_.weights[id] : weights_[id]);
}

// A depth-first walk, children first: a node is open while the walk is below
// it, and met again then only through a cycle. A node's weight is one plus
// the weights of the nodes it names, saturating above the budget.
void NodeReader::explore(std::uint64_t root) {
  if (state_[root] == kDone) return;
  const std::uint64_t cap = budget_.limit() + 1;
  // The open nodes, each with its children in `pending` from `begin` and
  // the next one to walk.
  struct Frame {
    std::uint64_t id;
    std::uint64_t weight;  // one plus the weights of the children walked
    std::size_t begin, next;
  };
  std::vector<Frame> stack;
  std::vector<std::uint32_t> pending;
  auto open = [&](std::uint64_t id) {
    state_[id] = kOpen;
    std::size_t begin = pending.size();
    // An id past the arena is refused when it is read.
    for_each_child(arena_, node(id), [&](std::uint64_t child) {
      if (child < size()) pending.push_back(static_cast<std::uint32_t>(child));
    });
    stack.push_back({id, 1, begin, begin});
  };
  open(root);
  while (true) {
    poll_.step();
    Frame& f = stack.back();
    if (f.next < pending.size()) {
      std::uint32_t child = pending[f.next++];
      uses_[child] = static_cast<std::uint8_t>(std::min(2, uses_[child] + 1));
      switch (state_[child]) {
        case kNew:
          open(child);
          break;
        case kOpen:
          decode_error(kCycle);
        case kDone:
          f.weight = std::min(cap, f.weight + weights_[child]);
          break;
      }
      continue;
    }
    std::uint64_t id = f.id, weight = f.weight;
    pending.resize(f.begin);
    weights_[id] = weight;
    state_[id] = kDone;
    stack.pop_back();
    if (stack.empty()) return;
    stack.back().weight = std::min(cap, stack.back().weight + weight);
  }
}

// ---- the records of stored variables ---------------------------------------------------

namespace {

// What the reading of a node takes from the node itself, besides its
// children: they decide its kind, its numbers and name, and how many
// children it lists.
// The nodes whose slots b and c hold a number rather than ids.
bool numbered(const Node& n) {
  return n.kind == NodeKind::NumberLit || n.kind == NodeKind::Placeholder ||
         n.kind == NodeKind::ArrayLength;
}

bool same_fields(const decoded::Arena& a, const Node& x, const decoded::Arena& b, const Node& y) {
  if (x.kind != y.kind || x.type != y.type || x.lower_type != y.lower_type ||
      x.upper_type != y.upper_type || x.has != y.has || x.count != y.count ||
      a.name(x) != b.name(y)) {
    return false;
  }
  return !numbered(x) || x.value() == y.value();
}

void feed_fields(Hasher& h, const decoded::Arena& a, const Node& n) {
  h.u64(static_cast<std::uint64_t>(n.kind) | static_cast<std::uint64_t>(n.type & 0xFF) << 8 |
        static_cast<std::uint64_t>(n.lower_type & 0xFF) << 16 |
        static_cast<std::uint64_t>(n.upper_type & 0xFF) << 24 |
        static_cast<std::uint64_t>(n.has) << 32);
  h.u64(n.count);
  std::string_view name = a.name(n);
  h.bytes(name.data(), name.size());
  if (numbered(n)) h.u64(n.value());
}

// An id past the arena stands for itself: its reading is refused.
constexpr std::uint32_t kPast = decoded::Node::kFarId;

std::uint32_t child_id(const decoded::Arena& a, std::uint64_t id) {
  return id < a.size() ? static_cast<std::uint32_t>(id) : kPast;
}

// The hash of the tree below `root`, each node hashed once.
std::uint64_t tree_hash(const decoded::Arena& a, std::uint32_t root) {
  std::unordered_map<std::uint32_t, std::uint64_t> hashes;
  auto hash_of = [&](std::uint32_t id) { return id == kPast ? 0 : hashes.at(id); };
  post_order(
      root,
      [&](std::uint32_t id, auto& push) {
        if (id == kPast || hashes.contains(id)) return;
        for_each_child(a, a.nodes[id], [&](std::uint64_t c) { push(child_id(a, c)); });
      },
      [&](std::uint32_t id) {
        if (id == kPast || hashes.contains(id)) return;
        Hasher h;
        const Node& n = a.nodes[id];
        feed_fields(h, a, n);
        for_each_child(a, n, [&](std::uint64_t c) { h.u64(hash_of(child_id(a, c))); });
        hashes.emplace(id, h.finish());
      });
  return hashes.at(root);
}

// Whether the trees below two nodes, of one arena or two, are the same.
bool same_tree(const decoded::Arena& a, std::uint32_t x, const decoded::Arena& b, std::uint32_t y) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pending{{x, y}};
  std::unordered_set<std::uint64_t> compared;
  std::vector<std::uint32_t> kids;
  while (!pending.empty()) {
    auto [i, j] = pending.back();
    pending.pop_back();
    if (i == kPast || j == kPast) {
      if (i != j) return false;
      continue;
    }
    if (!compared.insert(std::uint64_t{i} << 32 | j).second) continue;
    const Node& n = a.nodes[i];
    const Node& m = b.nodes[j];
    if (!same_fields(a, n, b, m)) return false;
    kids.clear();
    for_each_child(a, n, [&](std::uint64_t c) { kids.push_back(child_id(a, c)); });
    std::size_t k = 0;
    for_each_child(b, m, [&](std::uint64_t c) {
      if (k < kids.size()) pending.emplace_back(kids[k], child_id(b, c));
      ++k;
    });
    if (k != kids.size()) return false;
  }
  return true;
}

}  // namespace

Box<DecisionVar> StoredVariables::share(const decoded::Arena& arena, std::uint32_t id,
                                        DecisionVar d) {
  if (self_equal(d)) return Box<DecisionVar>(std::move(d));
  std::uint64_t hash = tree_hash(arena, id);
  auto [first, last] = kept_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    if (same_tree(*it->second.arena, it->second.id, arena, id)) return it->second.record;
  }
  Box<DecisionVar> record(std::move(d));
  kept_.emplace(hash, Kept{&arena, id, record});
  return record;
}

// ---- the roles of a node ------------------------------------------------------------

Task<Expression> NodeReader::expr_at(std::uint64_t id, const char* message) {
  if (id >= size()) decode_error(message);
  return expr(id);
}

Task<ConditionalExpr> NodeReader::cond_at(std::uint64_t id, const char* message) {
  if (id >= size()) decode_error(message);
  return cond(id);
}

void NodeReader::keep(std::uint64_t id, Expression e) {
  if (std::uint32_t slot = slots_[id]) {
    kept_[slot - 1] = std::move(e);
    return;
  }
  kept_.push_back(std::move(e));
  slots_[id] = static_cast<std::uint32_t>(kept_.size());
}

Expression NodeReader::remember(std::uint64_t id, Expression e) {
  if (shared(id)) keep(id, e);
  return e;
}

// Each role of a node is read once, and kept when shared. Nothing else reads
// the node in that role meanwhile: the nodes below a root hold no cycle.
Task<Expression> NodeReader::expr(std::uint64_t id, int depth) {
  poll_.step();
  if (std::uint32_t slot = slots_[id]) {
    if (shared(id)) return kept_[slot - 1];
    // Kept only for the task that goes on from a direct reading.
    slots_[id] = 0;
    return std::move(kept_[slot - 1]);
  }
  const Node& n = node(id);
  switch (n.kind) {
    case NodeKind::None:
      break;
    case NodeKind::NumberLit:
      return remember(id, number_lit(n));
    case NodeKind::Placeholder:
      return remember(id, expr_from(read_placeholder(arena_, n)));
    case NodeKind::Subscript:
      if (depth > 0) {
        if (auto s = subscript_now(id, depth)) return remember(id, expr_from(std::move(*s)));
      }
      return read_operand(id);
    case NodeKind::Element:
    case NodeKind::DecisionVar:
      return read_operand(id);
    case NodeKind::ArrayLength:
      return read_array_length(id);
    case NodeKind::UnaryOp:
      return read_unary_op(id);
    case NodeKind::BinaryOp:
      return read_binary_op(id);
    case NodeKind::CommutativeOp:
      if (depth > 0) {
        if (auto terms = exprs_now(arena_.list(n), n.count, depth)) {
          return remember(id, commutative_op(n, std::move(*terms)));
        }
      }
      return read_commutative_op(id);
    case NodeKind::ReductionOp:
      return read_reduction_op(id);
  }
  decode_error(kInvalidMessage);
}

// Reads in order, as the task would, until an operand needs a task of its
// own. The operands read by then are kept for the task, which goes on from
// there, so that no node is built twice.
std::optional<std::vector<Expression>> NodeReader::exprs_now(const std::uint32_t* ids,
                                                             std::uint32_t count, int depth) {
  std::vector<Expression> out;
  out.reserve(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    if (ids[k] < size()) {
      // A shared node read before, or a literal: most operands of a large
      // model.
      if (std::uint32_t slot = slots_[ids[k]]; slot != 0 && shared(ids[k])) {
        out.push_back(kept_[slot - 1]);
        continue;
      }
      if (node(ids[k]).kind == NodeKind::NumberLit && !shared(ids[k])) {
        out.push_back(number_lit(node(ids[k])));
        continue;
      }
      Task<Expression> operand = expr(ids[k], depth - 1);
      if (operand.await_ready()) {
        out.push_back(operand.await_resume());
        continue;
      }
    }
    for (std::size_t j = 0; j < out.size(); ++j) keep(ids[j], std::move(out[j]));
    return std::nullopt;
  }
  return out;
}

std::optional<PySubscript> NodeReader::subscript_now(std::uint64_t id, int depth) {
  const Node& n = node(id);
  if (n.b >= size()) return std::nullopt;
  Task<SubscriptedVariable> variable = subscripted_variable_at(n.b);
  if (!variable.await_ready()) return std::nullopt;
  std::optional<std::vector<Expression>> items = exprs_now(arena_.list(n), n.count, depth);
  if (!items) return std::nullopt;
  return PySubscript::try_new(variable.await_resume(), SubscriptList::try_from(std::move(*items)));
}

namespace {

// The value of `reading` converted by `convert`: at once when it is known
// already, else when the reading ends.
template <class T, class R, class Convert>
Task<T> converted(Task<R> reading, Convert convert) {
  if (reading.await_ready()) return convert(reading.await_resume());
  return [](Task<R> r, Convert c) -> Task<T> {
    R value = co_await r;
    co_return c(std::move(value));
  }(std::move(reading), std::move(convert));
}

// The value of `reading`, kept in `memo` under `id` when `keep`.
template <class T>
Task<T> remembered(Task<T> reading, std::unordered_map<std::uint64_t, T>& memo, std::uint64_t id,
                   bool keep) {
  if (!keep) return reading;
  return [](Task<T> r, std::unordered_map<std::uint64_t, T>& m, std::uint64_t at) -> Task<T> {
    T value = co_await r;
    m.emplace(at, value);
    co_return value;
  }(std::move(reading), memo, id);
}

}  // namespace

Task<ConditionalExpr> NodeReader::cond(std::uint64_t id) {
  poll_.step();
  if (auto it = conds_.find(id); it != conds_.end()) return it->second;
  return remembered(read_cond(id), conds_, id, shared(id));
}

Task<PyElement> NodeReader::element_at(std::uint64_t id) {
  if (auto it = elements_.find(id); it != elements_.end()) return it->second;
  return remembered(read_element(id), elements_, id, shared(id));
}

// A subscript named by one parent is handed over, so that a subscript of it
// extends its list in place.
Task<PySubscript> NodeReader::subscript_at(std::uint64_t id) {
  if (auto it = subscripts_.find(id); it != subscripts_.end()) return it->second;
  return remembered(read_subscript(id), subscripts_, id, shared(id));
}

// A decision variable is boxed once: the subscripts of one node share it, as
// the subscripts `x[i]` of one variable do.
Task<Box<DecisionVar>> NodeReader::decision_var_at(std::uint64_t id) {
  // The subscripts of a model name few variables, mostly one after another.
  if (last_decision_var_ && last_decision_var_->first == id) return last_decision_var_->second;
  if (auto it = decision_vars_.find(id); it != decision_vars_.end()) {
    last_decision_var_.emplace(id, it->second);
    return it->second;
  }
  return remembered(converted<Box<DecisionVar>>(read_decision_var(id),
                                                [this, id](DecisionVar d) {
                                                  return variables_.share(
                                                      arena_, static_cast<std::uint32_t>(id),
                                                      std::move(d));
                                                }),
                    decision_vars_, id, true);
}

// ---- expressions ---------------------------------------------------------------
//
// Each coroutine of the readers ends in its one `co_return`: clang 14
// miscompiles the unwinding of an error thrown after a `co_return` inside a
// switch (it destroys a return value that was never made).

// An element, decision variable or subscript node as an expression: its
// record, which must have no dimensions left.
Task<Expression> NodeReader::read_operand(std::uint64_t id) {
  auto as_expression = [this, id](auto record) {
    return remember(id, expr_from(std::move(record)));
  };
  switch (node(id).kind) {
    case NodeKind::Element:
      return converted<Expression>(element_at(id), as_expression);
    case NodeKind::DecisionVar:
      return converted<Expression>(decision_var_at(id), as_expression);
    default:
      return converted<Expression>(subscript_at(id), as_expression);
  }
}

Task<Expression> NodeReader::read_unary_op(std::uint64_t id) {
  const Node& n = node(id);
  Expression operand = co_await expr_at(n.a, kNoUnaryOperand);
  std::optional<UnaryOpKind> kind = unary_kind(n.type);
  if (!kind) decode_error(kUnaryKind);
  co_return remember(id, UnaryOp::try_new(*kind, std::move(operand)));
}

namespace {

// How a refusal names a divisor that the arithmetic folds to zero: by the
// kind of its node and the literal it comes to.
std::string divisor_text(const Node& stored, const Expression& folded) {
  std::string value = print(folded, PrintMode::Text);
  if (stored.kind == NodeKind::NumberLit) return "the literal " + value;
  return (stored.type == format::kAdd ? "a sum that folds to the literal "
                                      : "a product that folds to the literal ") +
         value;
}

}  // namespace

// Power and modulo go through the arithmetic's builders, over operands that
// the arithmetic folded as it does from Python: they refuse what Python
// refuses (a decision variable in an exponent or a modulo, ...). Zero to a
// negative power and a modulo by zero, which Python refuses with
// ZeroDivisionError, are faults of the bytes: no model holds them (a
// division by zero would be stored as a power of zero to -1).
Task<Expression> NodeReader::read_binary_op(std::uint64_t id) {
  const Node& n = node(id);
  if (n.type != format::kPow && n.type != format::kMod) decode_error(kBinaryKind);
  Expression left = co_await expr_at(n.a, kNoLeft);
  Expression right = co_await expr_at(n.b, kNoRight);
  std::optional<Expression> op;
  try {
    op = n.type == format::kPow ? try_pow(left, right) : try_mod(left, right);
  } catch (const Error& e) {
    if (e.kind() != ErrorKind::ZeroDivisionError) throw;
    // Both operands are literals here: their texts are short.
    raise(ErrorKind::ProtobufDeserializationError,
          n.type == format::kPow
              ? "failed to decode the input buffer because it contained zero raised to a "
                "negative power (" +
                    print(BinaryOp{BinaryOpKind::Pow, left, right, std::nullopt}, PrintMode::Text) +
                    ")."
              : "failed to decode the input buffer because it contained a modulo by zero (the "
                "divisor is " +
                    divisor_text(node(n.b), right) + ").");
  }
  co_return remember(id, std::move(*op));
}

// The terms are read in order, then combined as the operators combine them.
Task<Expression> NodeReader::read_commutative_op(std::uint64_t id) {
  const Node& n = node(id);
  std::vector<Expression> terms;
  terms.reserve(n.count);
  for (std::uint32_t k = 0; k < n.count; ++k) {
    Expression term = co_await expr_at(arena_.list(n)[k], kBadTerm);
    terms.push_back(std::move(term));
  }
  co_return remember(id, commutative_op(n, std::move(terms)));
}

// Sums and products are rebuilt by the operators, term by term in the stored
// order, so that a stored operation reads as Python builds it from the same
// operands: its literals folded, neutral terms dropped, nested sums and
// products flattened.
Expression NodeReader::commutative_op(const Node& n, std::vector<Expression> terms) {
  switch (n.type) {
    case format::kAdd:
    case format::kMul:
      if (terms.empty()) decode_error(kNoTerms);
      return n.type == format::kAdd ? add_all(std::move(terms)) : mul_all(std::move(terms));
    case format::kMin:
      return CommutativeOp::try_min_max(CommutativeOpKind::Min, std::move(terms));
    case format::kMax:
      return CommutativeOp::try_min_max(CommutativeOpKind::Max, std::move(terms));
    default:
      decode_error(kCommutativeKind);
  }
}

Task<Expression> NodeReader::read_reduction_op(std::uint64_t id) {
  const Node& n = node(id);
  if (!has(n, Node::kIndex)) decode_error(kNoIndex);
  std::optional<std::uint64_t> condition;
  if (has(n, Node::kCondition)) condition = n.c;
  Forall index = co_await read_index(n.b, condition);
  Expression operand = co_await expr_at(n.a, kNoOperand);
  if (n.type != format::kSum && n.type != format::kProd) decode_error(kReductionKind);
  ReductionOpKind kind = n.type == format::kSum ? ReductionOpKind::Sum : ReductionOpKind::Prod;
  co_return remember(id, ReductionOp::try_new(kind, std::move(index.element),
                                              std::move(index.condition), std::move(operand)));
}

Task<Expression> NodeReader::read_array_length(std::uint64_t id) {
  const Node& n = node(id);
  if (n.a >= size()) decode_error(kNoArray);
  Array array =
      co_await record_at<Array, false>(n.a, [](auto r) { return array_from(std::move(r)); });
  co_return remember(
      id, PyArrayLength::try_new(std::move(array), n.value(), std::nullopt, std::nullopt));
}

// ---- conditions ----------------------------------------------------------------

Task<ConditionalExpr> NodeReader::read_cond(std::uint64_t id) {
  const Node& n = node(id);
  std::optional<ConditionalExpr> c;
  switch (n.kind) {
    case NodeKind::BinaryOp: {
      if (n.type < format::kEqualTo || n.type > format::kGreaterThanEqualTo) {
        decode_error(kComparisonKind);
      }
      Expression left = co_await expr_at(n.a, kNoLeft);
      Expression right = co_await expr_at(n.b, kNoRight);
      c = ComparisonOp{static_cast<ComparisonOpKind>(n.type - format::kEqualTo), std::move(left),
                       std::move(right), std::nullopt};
      break;
    }
    case NodeKind::CommutativeOp: {
      if (n.type < format::kAnd || n.type > format::kXor) decode_error(kLogicalKind);
      std::vector<ConditionalExpr> terms;
      terms.reserve(n.count);
      for (std::uint32_t k = 0; k < n.count; ++k) {
        ConditionalExpr term = co_await cond_at(arena_.list(n)[k], kBadTerm);
        terms.push_back(std::move(term));
      }
      // `&`, `|` and `^` combine two conditions; nothing builds fewer.
      if (terms.size() < 2) decode_error(kLogicalTerms);
      c = LogicalOp{static_cast<LogicalOpKind>(n.type - format::kAnd), std::move(terms),
                    std::nullopt};
      break;
    }
    case NodeKind::None:
      decode_error(kInvalidMessage);
    case NodeKind::NumberLit:
    case NodeKind::Placeholder:
    case NodeKind::DecisionVar:
    case NodeKind::ArrayLength:
    case NodeKind::UnaryOp:
    case NodeKind::Element:
    case NodeKind::Subscript:
    case NodeKind::ReductionOp:
      decode_error(kBinaryKind);
  }
  co_return std::move(*c);
}

// ---- operand records -------------------------------------------------------------

// The Placeholder, Element or Subscript node at `at` (or a DecisionVar node,
// when `WithDecisionVar`) as its record, converted by `convert`; a node of
// another kind is refused.
template <class T, bool WithDecisionVar, class Convert>
Task<T> NodeReader::record_at(std::uint64_t at, Convert convert) {
  const Node& n = node(at);
  switch (n.kind) {
    case NodeKind::Placeholder:
      return convert(read_placeholder(arena_, n));
    case NodeKind::Element:
      return converted<T>(element_at(at), convert);
    case NodeKind::Subscript:
      return converted<T>(subscript_at(at), convert);
    case NodeKind::DecisionVar:
      if constexpr (WithDecisionVar) return converted<T>(decision_var_at(at), convert);
      break;
    case NodeKind::None:
      decode_error(kInvalidMessage);
    default:
      break;
  }
  decode_error(kWrongNode);
}

Task<PyElement> NodeReader::read_element(std::uint64_t id) {
  const Node& n = node(id);
  std::optional<Set> set;
  if (has(n, Node::kRange)) {
    Expression start = co_await expr_at(n.b, kNoStart);
    Expression end = co_await expr_at(n.c, kNoEnd);
    set = PyRange::try_new(std::move(start), std::move(end));
  } else if (has(n, Node::kBound)) {
    set = co_await read_set(n.b);
  } else {
    decode_error(kInvalidMessage);
  }
  co_return PyElement::try_new(name(n), std::move(*set), std::nullopt, std::nullopt);
}

Task<Set> NodeReader::read_set(std::uint64_t at) {
  if (at >= size()) decode_error(kNoSet);
  return record_at<Set, false>(at, [](auto r) { return set_from(std::move(r)); });
}

Task<DecisionVar> NodeReader::read_decision_var(std::uint64_t id) {
  const Node& n = node(id);
  std::vector<Expression> shape;
  shape.reserve(n.count);
  for (std::uint32_t k = 0; k < n.count; ++k) {
    Expression length = co_await expr_at(arena_.list(n)[k], kBadShape);
    shape.push_back(std::move(length));
  }
  std::optional<DecisionVar> d;
  if (n.type == format::kBinary) {
    d = DecisionVar::binary(name(n), std::move(shape));
  } else {
    if (!has(n, Node::kLower)) decode_error(kNoLower);
    DecisionVarBound lower = co_await read_bound(n.lower_type, n.b);
    if (!has(n, Node::kUpper)) decode_error(kNoUpper);
    DecisionVarBound upper = co_await read_bound(n.upper_type, n.c);
    if (n.type < format::kBinary || n.type > format::kSemiContinuous) {
      decode_error(kDecisionVarType);
    }
    // The constructor's record, which checks the dimensions of array bounds.
    d = DecisionVar::try_new(static_cast<DecisionVarKind>(n.type - format::kBinary), name(n),
                             std::move(shape), std::move(lower), std::move(upper), std::nullopt,
                             std::nullopt);
  }
  co_return std::move(*d);
}

Task<DecisionVarBound> NodeReader::read_bound(std::int32_t type, std::uint64_t at) {
  std::optional<DecisionVarBound> bound;
  switch (type) {
    case format::kExpressionBound: {
      Expression e = co_await expr_at(at, kNoBound);
      bound = std::move(e);
      break;
    }
    case format::kPlaceholderBound:
      if (at >= size()) decode_error(kNoBound);
      if (node(at).kind != NodeKind::Placeholder) decode_error(kNotPlaceholder);
      bound = bound_from_placeholder(read_placeholder(arena_, node(at)));
      break;
    case format::kSubscriptBound: {
      if (at >= size()) decode_error(kNoBound);
      if (node(at).kind != NodeKind::Subscript) decode_error(kNotSubscript);
      PySubscript s = co_await subscript_at(at);
      bound = bound_from_subscript(std::move(s));
      break;
    }
    default:
      decode_error(kBoundType);
  }
  co_return std::move(*bound);
}

Task<SubscriptedVariable> NodeReader::subscripted_variable_at(std::uint64_t at) {
  return record_at<SubscriptedVariable, true>(
      at, [](auto r) { return subscripted_variable(std::move(r)); });
}

Task<PySubscript> NodeReader::read_subscript(std::uint64_t id) {
  const Node& n = node(id);
  if (n.b >= size()) decode_error(kNoVariable);
  SubscriptedVariable variable = co_await subscripted_variable_at(n.b);
  std::vector<Expression> items;
  items.reserve(n.count);
  for (std::uint32_t k = 0; k < n.count; ++k) {
    Expression item = co_await expr_at(arena_.list(n)[k], kBadSubscript);
    items.push_back(std::move(item));
  }
  SubscriptList list = SubscriptList::try_from(std::move(items));
  co_return PySubscript::try_new(std::move(variable), std::move(list));
}

Task<Forall> NodeReader::read_index(std::uint64_t element_id,
                                    std::optional<std::uint64_t> condition_id) {
  if (element_id >= size()) decode_error(kNoIndex);
  if (node(element_id).kind != NodeKind::Element) decode_error(kNotElement);
  PyElement element = co_await element_at(element_id);
  std::optional<ConditionalExpr> condition;
  if (condition_id) condition = co_await cond_at(*condition_id, kNoCondition);
  co_return Forall{std::move(element), std::move(condition)};
}

Forall NodeReader::forall_entry(const decoded::Index& index) {
  if (index.element_id < size()) charge(index.element_id);
  if (index.has_condition && index.condition_id < size()) charge(index.condition_id);
  std::optional<std::uint64_t> condition;
  if (index.has_condition) condition = index.condition_id;
  return read_index(index.element_id, condition).run();
}

}  // namespace quennic
