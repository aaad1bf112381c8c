// The reader of one node arena of the model protobuf format (the nodes of an
// `Expr` or a `ForallList`): it rebuilds expressions, conditions and forall
// entries through the model's builders, so that they pass the checks of
// objects built from Python.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/forall/forall.hpp"
#include "serialize/decode.hpp"
#include "util/interrupt.hpp"
#include "util/task.hpp"

namespace quennic {

// Throws ProtobufDeserializationError with `message`.
[[noreturn]] void decode_error(const char* message);

// The nodes that all readers of one message may rebuild, counted with every
// shared sub-expression at each of its uses (what printing or evaluating the
// trees walks): at most `limit`.
class TreeBudget {
 public:
  explicit TreeBudget(std::uint64_t limit) : limit_(limit) {}
  std::uint64_t limit() const { return limit_; }
  // Counts `nodes` more; ProtobufDeserializationError past the limit.
  void charge(std::uint64_t nodes);

 private:
  std::uint64_t limit_;
  std::uint64_t used_ = 0;
};

// The decision-variable records read from the arenas of one message. A
// record that is not known to equal itself (a NaN in a bound, say) is the
// record of every node of the message whose stored tree is the same as its
// own: the name check of a problem takes a record for itself, and so
// recognises one stored variable in all the parts that use it. A record that
// equals itself is recognised by equality, and kept by its node alone.
class StoredVariables {
 public:
  // The record of node `id` of `arena`, read as `d`.
  Box<DecisionVar> share(const decoded::Arena& arena, std::uint32_t id, DecisionVar d);

 private:
  struct Kept {
    const decoded::Arena* arena;
    std::uint32_t id;
    Box<DecisionVar> record;
  };
  // By the hash of the stored tree.
  std::unordered_multimap<std::uint64_t, Kept> kept_;
};

// Reads the nodes of one arena. Ids may name nodes anywhere in the arena;
// before a root is read, the nodes it reaches are checked for cycles and
// counted against the budget, so the reading always ends. Each node is
// rebuilt once however many parents name it, so a sub-expression shared in
// the bytes is shared in the rebuilt tree; one that a single parent names
// is handed to it, not kept. The reading of a node waits for the readings of
// its operands as a Task, so a tree of any depth is read without deepening
// the native stack. Each node reached or read is a step of `poll`.
class NodeReader {
  // The levels of operators that `expr` builds at once: a constant depth of
  // the native stack.
  static constexpr int kDirectDepth = 4;

 public:
  NodeReader(const decoded::Arena& arena, TreeBudget& budget, StoredVariables& variables,
             InterruptPoll& poll);

  std::uint64_t size() const { return arena_.size(); }

  // Checks the tree below the root `id` (below `size()`) and counts it
  // against the budget: ProtobufDeserializationError for a node that is its
  // own operand, or for a tree past the budget.
  void charge(std::uint64_t id);

  // The node at `id` (below `size()`, charged) as an expression or as a
  // condition.
  Expression expr_node(std::uint64_t id) { return expr(id).run(); }
  ConditionalExpr cond_node(std::uint64_t id) { return cond(id).run(); }
  // One forall entry, its ids charged first.
  Forall forall_entry(const decoded::Index& index);

 private:
  using Node = decoded::Node;

  const Node& node(std::uint64_t id) const { return arena_.nodes[id]; }
  std::string name(const Node& n) const { return std::string(arena_.name(n)); }

  // The expression or condition at `id`; `message` when `id` is past the
  // arena.
  Task<Expression> expr_at(std::uint64_t id, const char* message);
  Task<ConditionalExpr> cond_at(std::uint64_t id, const char* message);

  // Whether more than one parent or root names the node at `id`: its value
  // is kept for the others.
  bool shared(std::uint64_t id) const { return uses_[id] > 1; }
  // Keeps `e` as the expression of the node at `id`.
  void keep(std::uint64_t id, Expression e);
  // `e`, kept as the node's expression when it is shared.
  Expression remember(std::uint64_t id, Expression e);

  // The node at `id` in each of its roles: rebuilt once, and kept when
  // shared. Sums, products, minima, maxima and subscripts whose operands
  // are known or can be built so within `depth` levels are built at once,
  // without a task (most nodes of a model); the others wait for their
  // operands as a task.
  Task<Expression> expr(std::uint64_t id, int depth = kDirectDepth);
  Task<ConditionalExpr> cond(std::uint64_t id);
  Task<PyElement> element_at(std::uint64_t id);
  Task<PySubscript> subscript_at(std::uint64_t id);
  Task<Box<DecisionVar>> decision_var_at(std::uint64_t id);

  // The readings of the node kinds; `id` is the position of the node read.
  // Those of expressions remember their value when they end.
  Task<Expression> read_operand(std::uint64_t id);
  Task<ConditionalExpr> read_cond(std::uint64_t id);
  Task<Expression> read_unary_op(std::uint64_t id);
  Task<Expression> read_binary_op(std::uint64_t id);
  Task<Expression> read_commutative_op(std::uint64_t id);
  Task<Expression> read_reduction_op(std::uint64_t id);
  Task<Expression> read_array_length(std::uint64_t id);
  Task<PyElement> read_element(std::uint64_t id);
  Task<Set> read_set(std::uint64_t id);
  Task<DecisionVar> read_decision_var(std::uint64_t id);
  Task<SubscriptedVariable> subscripted_variable_at(std::uint64_t at);
  Task<DecisionVarBound> read_bound(std::int32_t type, std::uint64_t at);
  Task<PySubscript> read_subscript(std::uint64_t id);
  // The operator nodes that end a reading: an error of the message or the
  // builder's value.
  static Expression commutative_op(const Node& n, std::vector<Expression> terms);

  // The direct readings of `expr`: nothing when an operand needs a task.
  std::optional<std::vector<Expression>> exprs_now(const std::uint32_t* ids, std::uint32_t count,
                                                   int depth);
  std::optional<PySubscript> subscript_now(std::uint64_t id, int depth);

  template <class T, bool WithDecisionVar, class Convert>
  Task<T> record_at(std::uint64_t at, Convert convert);
  Task<Forall> read_index(std::uint64_t element_id, std::optional<std::uint64_t> condition_id);

  // The cycle check and the sizes of the trees below the nodes reached from
  // `root`, children first without recursion.
  void explore(std::uint64_t root);
  enum State : std::uint8_t { kNew, kOpen, kDone };

  const decoded::Arena& arena_;
  TreeBudget& budget_;
  StoredVariables& variables_;
  InterruptPoll& poll_;
  // Per node: whether the cycle check reached it (and left it), the size of
  // its tree with shared nodes counted at each use, and how many parents
  // and roots name it, counted up to 2. Filled on the first charge, unless
  // the decoder's counts settle the arena.
  bool settled_ = false;
  std::vector<std::uint8_t> state_;
  std::vector<std::uint64_t> weights_;
  std::vector<std::uint8_t> uses_;
  // The values rebuilt and kept so far: the expressions (per node, 0 or one
  // plus its place in kept_), and the values of the other roles.
  std::vector<std::uint32_t> slots_;
  std::vector<Expression> kept_;
  std::unordered_map<std::uint64_t, ConditionalExpr> conds_;
  std::unordered_map<std::uint64_t, PyElement> elements_;
  std::unordered_map<std::uint64_t, PySubscript> subscripts_;
  std::unordered_map<std::uint64_t, Box<DecisionVar>> decision_vars_;
  std::optional<std::pair<std::uint64_t, Box<DecisionVar>>> last_decision_var_;
};

}  // namespace quennic
