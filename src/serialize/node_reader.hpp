// The reader of one node arena of the model protobuf format (the nodes of an
// `Expr` or a `ForallList`): it rebuilds expressions, conditions and forall
// entries through the model's builders, so that they pass the checks of
// objects built from Python.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "model/forall/forall.hpp"
#include "util/task.hpp"

#include "model.pb.h"

namespace quennic {

// Throws ProtobufDeserializationError with `message`.
[[noreturn]] void decode_error(const char* message);

// The nodes rebuilt by all readers of one message, with every shared
// sub-expression counted at each of its uses; refused above kMaxTreeNodes.
struct TreeBudget {
  std::uint64_t used = 0;
};

// Reads the nodes of one arena. A node names its operands by ids below its
// own position (the writer lists operands first), so a chain of ids always
// ends; an id that does not point back is refused like an id past the end.
// Each node is rebuilt once however many parents name it, so a sub-expression
// shared in the bytes is shared in the rebuilt tree. The reading of a node
// waits for the readings of its operands as a Task, so a tree of any depth is
// read without deepening the native stack.
class NodeReader {
  // The levels of operators that `expr` builds at once: a constant depth of
  // the native stack.
  static constexpr int kDirectDepth = 4;

 public:
  using Nodes = google::protobuf::RepeatedPtrField<wire::ExprNode>;

  NodeReader(const Nodes& nodes, TreeBudget& budget)
      : nodes_(nodes), budget_(budget), exprs_(static_cast<std::size_t>(nodes.size())) {}

  std::uint64_t size() const { return static_cast<std::uint64_t>(nodes_.size()); }

  // Counts the tree below the root `id` (below `size()`) against the budget.
  void charge(std::uint64_t id);

  // The node at `id` (below `size()`) as an expression or as a condition.
  Expression expr_node(std::uint64_t id) { return expr(id).run(); }
  ConditionalExpr cond_node(std::uint64_t id) { return cond(id).run(); }
  // One forall entry, whose ids may name any node of the arena.
  Forall forall_entry(const wire::Index& index);

 private:
  const wire::ExprNode& node(std::uint64_t id) const { return nodes_[static_cast<int>(id)]; }

  // The expression or condition at `id`, an operand of the node at `limit`
  // (or a root when `limit` is `size()`); `message` when `id` is not below
  // `limit`.
  Task<Expression> expr_at(std::uint64_t id, std::uint64_t limit, const char* message);
  Task<ConditionalExpr> cond_at(std::uint64_t id, std::uint64_t limit, const char* message);

  // Counts one more parent or root naming the node at `id`.
  void use(std::uint64_t id) { uses_[id] = static_cast<std::uint8_t>(std::min(2, uses_[id] + 1)); }
  // `e`, kept as the node's expression when it is named more than once.
  Expression remember(std::uint64_t id, Expression e);

  // The node at `id` in each of its roles: rebuilt once, then remembered.
  // Sums, products, minima, maxima and subscripts whose operands are known
  // or can be built so within `depth` levels are built at once, without a
  // task (most nodes of a model); the others wait for their operands as a
  // task.
  Task<Expression> expr(std::uint64_t id, int depth = kDirectDepth);
  Task<ConditionalExpr> cond(std::uint64_t id);
  Task<PyElement> element_at(std::uint64_t id);
  Task<PySubscript> subscript_at(std::uint64_t id);
  Task<Box<DecisionVar>> decision_var_at(std::uint64_t id);

  // The readings of the node kinds; `id` is the position of the node read.
  // Those of expressions remember their value when they end.
  Task<Expression> read_operand(std::uint64_t id);
  Task<ConditionalExpr> read_cond(std::uint64_t id);
  Task<Expression> read_unary_op(const wire::UnaryOp& m, std::uint64_t id);
  Task<Expression> read_binary_op(const wire::BinaryOp& m, std::uint64_t id);
  Task<Expression> read_commutative_op(const wire::CommutativeOp& m, std::uint64_t id);
  Task<Expression> read_reduction_op(const wire::ReductionOp& m, std::uint64_t id);
  Task<Expression> read_array_length(const wire::ArrayLength& m, std::uint64_t id);
  Task<PyElement> read_element(std::uint64_t id);
  Task<Set> read_set(const wire::Element::Bound& m, std::uint64_t id);
  Task<DecisionVar> read_decision_var(std::uint64_t id);
  Task<SubscriptedVariable> subscripted_variable_at(std::uint64_t at);
  Task<DecisionVarBound> read_bound(const wire::DecisionVar::Bound& m, std::uint64_t id);
  Task<PySubscript> read_subscript(std::uint64_t id);
  // The operator nodes that end a reading: an error of the message or the
  // builder's value.
  static Expression commutative_op(const wire::CommutativeOp& m, std::vector<Expression> terms);

  // The direct readings of `expr`: nothing when an operand needs a task.
  using Ids = google::protobuf::RepeatedField<std::uint64_t>;
  std::optional<std::vector<Expression>> exprs_now(const Ids& ids, std::uint64_t id, int depth);
  std::optional<PySubscript> subscript_now(std::uint64_t id, int depth);

  template <class T, bool WithDecisionVar, class Convert>
  Task<T> record_at(std::uint64_t at, Convert convert);
  Task<Forall> read_index(const wire::Index& m, std::uint64_t limit);

  const Nodes& nodes_;
  TreeBudget& budget_;
  // Per node, the size of its tree with shared nodes counted at each use
  // (filled on the first charge).
  std::vector<std::uint64_t> weights_;
  // Per node, how many parents and roots name it, counted up to 2 (filled
  // with the weights).
  std::vector<std::uint8_t> uses_;
  // The values rebuilt so far, by node.
  std::vector<std::optional<Expression>> exprs_;
  std::unordered_map<std::uint64_t, ConditionalExpr> conds_;
  std::unordered_map<std::uint64_t, PyElement> elements_;
  std::unordered_map<std::uint64_t, PySubscript> subscripts_;
  std::unordered_map<std::uint64_t, Box<DecisionVar>> decision_vars_;
};

}  // namespace quennic
