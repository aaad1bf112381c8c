#include "serialize/node_reader.hpp"

#include <algorithm>
#include <bit>
#include <string>
#include <utility>

#include "error/error.hpp"
#include "serialize/serialize.hpp"

namespace quennic {

void decode_error(const char* message) {
  raise(ErrorKind::ProtobufDeserializationError, message);
}

namespace {

using Kind = wire::ExprNode::KindCase;

constexpr const char* kInvalidMessage =
    "failed to decode the input buffer because it did not contain valid Protobuf message";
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

const std::string& too_large() {
  static const std::string text =
      "failed to decode the input buffer because the expressions it describes hold more than " +
      std::to_string(kMaxTreeNodes) + " nodes.";
  return text;
}

PyPlaceholder read_placeholder(const wire::Placeholder& m) {
  return PyPlaceholder::make(m.name(), m.ndim(), std::nullopt, std::nullopt, false, std::nullopt,
                             std::nullopt);
}

// Calls f(id) for every id a node names.
template <class F>
void for_each_id(const wire::ExprNode& n, F&& f) {
  switch (n.kind_case()) {
    case Kind::kNumberLit:
    case Kind::kPlaceholder:
    case Kind::KIND_NOT_SET:
      return;
    case Kind::kDecisionVar: {
      const wire::DecisionVar& d = n.decision_var();
      for (std::uint64_t id : d.shape_ids()) f(id);
      if (d.has_lower_bound()) f(d.lower_bound().bound_id());
      if (d.has_upper_bound()) f(d.upper_bound().bound_id());
      return;
    }
    case Kind::kArrayLength:
      return f(n.array_length().array_id());
    case Kind::kUnaryOp:
      return f(n.unary_op().operand_id());
    case Kind::kBinaryOp:
      f(n.binary_op().left_id());
      return f(n.binary_op().right_id());
    case Kind::kCommutativeOp:
      for (std::uint64_t id : n.commutative_op().term_ids()) f(id);
      return;
    case Kind::kElement: {
      const wire::Element& e = n.element();
      if (e.has_range()) {
        f(e.range().start_id());
        f(e.range().end_id());
      } else if (e.has_bound()) {
        f(e.bound().bound_id());
      }
      return;
    }
    case Kind::kSubscript:
      f(n.subscript().variable_id());
      for (std::uint64_t id : n.subscript().subscript_ids()) f(id);
      return;
    case Kind::kReductionOp: {
      const wire::ReductionOp& r = n.reduction_op();
      if (r.has_index()) {
        f(r.index().element_id());
        if (r.index().has_condition_id()) f(r.index().condition_id());
      }
      return f(r.operand_id());
    }
  }
}

}  // namespace

// ---- the budget --------------------------------------------------------------

void NodeReader::charge(std::uint64_t id) {
  if (weights_.empty()) {
    // A node's weight is one plus the weights of the nodes it names (those
    // below it: others are refused when read), saturating above the budget.
    constexpr std::uint64_t cap = kMaxTreeNodes + 1;
    weights_.resize(size());
    uses_.resize(size());
    for (std::uint64_t k = 0; k < size(); ++k) {
      std::uint64_t w = 1;
      for_each_id(node(k), [&](std::uint64_t child) {
        if (child < k) {
          w = std::min(cap, w + weights_[child]);
          use(child);
        }
      });
      weights_[k] = w;
    }
  }
  use(id);
  budget_.used = std::min(kMaxTreeNodes + 1, budget_.used + weights_[id]);
  if (budget_.used > kMaxTreeNodes) raise(ErrorKind::ProtobufDeserializationError, too_large());
}

// ---- the roles of a node ------------------------------------------------------------

Task<Expression> NodeReader::expr_at(std::uint64_t id, std::uint64_t limit, const char* message) {
  if (id >= limit) decode_error(message);
  return expr(id);
}

Task<ConditionalExpr> NodeReader::cond_at(std::uint64_t id, std::uint64_t limit,
                                          const char* message) {
  if (id >= limit) decode_error(message);
  return cond(id);
}

// Each role of a node is read once and remembered. Nothing else reads the
// node in that role meanwhile, since ids only point back.
Task<Expression> NodeReader::expr(std::uint64_t id, int depth) {
  if (const auto& done = exprs_[id]) return *done;
  const wire::ExprNode& n = node(id);
  switch (n.kind_case()) {
    case Kind::KIND_NOT_SET:
      break;
    case Kind::kNumberLit: {
      const wire::NumberLit& m = n.number_lit();
      switch (static_cast<int>(m.type())) {
        case wire::NumberLit::TYPE_FLOAT:
          return remember(id, literal(std::bit_cast<double>(m.value())));
        case wire::NumberLit::TYPE_INTEGER:
          return remember(id, literal(static_cast<std::int64_t>(m.value())));
        default:
          decode_error(kNumberLitType);
      }
    }
    case Kind::kPlaceholder:
      return remember(id, expr_from(read_placeholder(n.placeholder())));
    case Kind::kSubscript:
      if (depth > 0) {
        if (auto s = subscript_now(id, depth)) return remember(id, expr_from(std::move(*s)));
      }
      return read_operand(id);
    case Kind::kElement:
    case Kind::kDecisionVar:
      return read_operand(id);
    case Kind::kArrayLength:
      return read_array_length(n.array_length(), id);
    case Kind::kUnaryOp:
      return read_unary_op(n.unary_op(), id);
    case Kind::kBinaryOp:
      return read_binary_op(n.binary_op(), id);
    case Kind::kCommutativeOp:
      if (depth > 0) {
        if (auto terms = exprs_now(n.commutative_op().term_ids(), id, depth)) {
          return remember(id, commutative_op(n.commutative_op(), std::move(*terms)));
        }
      }
      return read_commutative_op(n.commutative_op(), id);
    case Kind::kReductionOp:
      return read_reduction_op(n.reduction_op(), id);
  }
  decode_error(kInvalidMessage);
}

// Reads in order, as the task would, until an operand needs a task of its
// own. The operands read by then are kept for the task, which goes on from
// there, so that no node is built twice.
std::optional<std::vector<Expression>> NodeReader::exprs_now(const Ids& ids, std::uint64_t id,
                                                             int depth) {
  std::vector<Expression> out;
  out.reserve(static_cast<std::size_t>(ids.size()));
  for (std::uint64_t t : ids) {
    if (t < id) {
      Task<Expression> operand = expr(t, depth - 1);
      if (operand.await_ready()) {
        out.push_back(operand.await_resume());
        continue;
      }
    }
    for (std::size_t k = 0; k < out.size(); ++k) exprs_[ids[static_cast<int>(k)]] = out[k];
    return std::nullopt;
  }
  return out;
}

std::optional<PySubscript> NodeReader::subscript_now(std::uint64_t id, int depth) {
  const wire::Subscript& m = node(id).subscript();
  std::uint64_t at = m.variable_id();
  if (at >= id) return std::nullopt;
  Task<SubscriptedVariable> variable = subscripted_variable_at(at);
  if (!variable.await_ready()) return std::nullopt;
  std::optional<std::vector<Expression>> items = exprs_now(m.subscript_ids(), id, depth);
  if (!items) return std::nullopt;
  return PySubscript::try_new(variable.await_resume(), SubscriptList::try_from(std::move(*items)));
}

// A node named once is read once: only the others are kept, which spares
// the memo most of the nodes of a tree that shares little.
Expression NodeReader::remember(std::uint64_t id, Expression e) {
  if (uses_.empty() || uses_[id] > 1) exprs_[id] = e;
  return e;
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

// The value of `reading`, remembered in `memo` under `id`.
template <class T>
Task<T> remembered(Task<T> reading, std::unordered_map<std::uint64_t, T>& memo, std::uint64_t id) {
  T value = co_await reading;
  memo.emplace(id, value);
  co_return value;
}

}  // namespace

Task<ConditionalExpr> NodeReader::cond(std::uint64_t id) {
  if (auto it = conds_.find(id); it != conds_.end()) return it->second;
  return remembered(read_cond(id), conds_, id);
}

Task<PyElement> NodeReader::element_at(std::uint64_t id) {
  if (auto it = elements_.find(id); it != elements_.end()) return it->second;
  return remembered(read_element(id), elements_, id);
}

Task<PySubscript> NodeReader::subscript_at(std::uint64_t id) {
  if (auto it = subscripts_.find(id); it != subscripts_.end()) return it->second;
  return remembered(read_subscript(id), subscripts_, id);
}

// A decision variable is boxed once: the subscripts of one node share it, as
// the subscripts `x[i]` of one variable do.
Task<Box<DecisionVar>> NodeReader::decision_var_at(std::uint64_t id) {
  if (auto it = decision_vars_.find(id); it != decision_vars_.end()) return it->second;
  return remembered(
      converted<Box<DecisionVar>>(read_decision_var(id),
                                  [](DecisionVar d) { return Box<DecisionVar>(std::move(d)); }),
      decision_vars_, id);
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
  if (node(id).has_element()) return converted<Expression>(read_element(id), as_expression);
  if (node(id).has_decision_var()) {
    return converted<Expression>(read_decision_var(id), as_expression);
  }
  return converted<Expression>(read_subscript(id), as_expression);
}

Task<Expression> NodeReader::read_unary_op(const wire::UnaryOp& m, std::uint64_t id) {
  Expression operand = co_await expr_at(m.operand_id(), id, kNoUnaryOperand);
  UnaryOpKind kind = UnaryOpKind::Abs;
  switch (static_cast<int>(m.kind())) {
    case wire::UnaryOp::KIND_ABS:
      kind = UnaryOpKind::Abs;
      break;
    case wire::UnaryOp::KIND_CEIL:
      kind = UnaryOpKind::Ceil;
      break;
    case wire::UnaryOp::KIND_FLOOR:
      kind = UnaryOpKind::Floor;
      break;
    case wire::UnaryOp::KIND_LOG2:
      kind = UnaryOpKind::Log2;
      break;
    case wire::UnaryOp::KIND_LOG10:
      kind = UnaryOpKind::Log10;
      break;
    case wire::UnaryOp::KIND_LN:
      kind = UnaryOpKind::Ln;
      break;
    default:
      decode_error(kUnaryKind);
  }
  co_return remember(id, UnaryOp::try_new(kind, std::move(operand)));
}

// Power and modulo go through the arithmetic's builders, which refuse what
// Python refuses (a decision variable in an exponent or a modulo, a modulo
// by the literal 0, ...).
Task<Expression> NodeReader::read_binary_op(const wire::BinaryOp& m, std::uint64_t id) {
  int kind = static_cast<int>(m.kind());
  if (kind != wire::BinaryOp::KIND_POW && kind != wire::BinaryOp::KIND_MOD) {
    decode_error(kBinaryKind);
  }
  Expression left = co_await expr_at(m.left_id(), id, kNoLeft);
  Expression right = co_await expr_at(m.right_id(), id, kNoRight);
  co_return remember(id, kind == wire::BinaryOp::KIND_POW
                             ? try_pow(std::move(left), std::move(right))
                             : try_mod(std::move(left), std::move(right)));
}

Task<Expression> NodeReader::read_commutative_op(const wire::CommutativeOp& m, std::uint64_t id) {
  std::vector<Expression> terms;
  terms.reserve(static_cast<std::size_t>(m.term_ids_size()));
  for (std::uint64_t t : m.term_ids()) {
    Expression term = co_await expr_at(t, id, kBadTerm);
    terms.push_back(std::move(term));
  }
  co_return remember(id, commutative_op(m, std::move(terms)));
}

Expression NodeReader::commutative_op(const wire::CommutativeOp& m, std::vector<Expression> terms) {
  switch (static_cast<int>(m.kind())) {
    case wire::CommutativeOp::KIND_ADD:
      return CommutativeOp::add(std::move(terms));
    case wire::CommutativeOp::KIND_MUL:
      return CommutativeOp::mul(std::move(terms));
    case wire::CommutativeOp::KIND_MIN:
      return CommutativeOp::try_min_max(CommutativeOpKind::Min, std::move(terms));
    case wire::CommutativeOp::KIND_MAX:
      return CommutativeOp::try_min_max(CommutativeOpKind::Max, std::move(terms));
    default:
      decode_error(kCommutativeKind);
  }
}

Task<Expression> NodeReader::read_reduction_op(const wire::ReductionOp& m, std::uint64_t id) {
  if (!m.has_index()) decode_error(kNoIndex);
  Forall index = co_await read_index(m.index(), id);
  Expression operand = co_await expr_at(m.operand_id(), id, kNoOperand);
  ReductionOpKind kind = ReductionOpKind::Sum;
  switch (static_cast<int>(m.kind())) {
    case wire::ReductionOp::KIND_SUM:
      kind = ReductionOpKind::Sum;
      break;
    case wire::ReductionOp::KIND_PROD:
      kind = ReductionOpKind::Prod;
      break;
    default:
      decode_error(kReductionKind);
  }
  co_return remember(id, ReductionOp::try_new(kind, std::move(index.element),
                                              std::move(index.condition), std::move(operand)));
}

Task<Expression> NodeReader::read_array_length(const wire::ArrayLength& m, std::uint64_t id) {
  std::uint64_t at = m.array_id();
  if (at >= id) decode_error(kNoArray);
  Array array =
      co_await record_at<Array, false>(at, [](auto r) { return array_from(std::move(r)); });
  co_return remember(
      id, PyArrayLength::try_new(std::move(array), m.axis(), std::nullopt, std::nullopt));
}

// ---- conditions ----------------------------------------------------------------

Task<ConditionalExpr> NodeReader::read_cond(std::uint64_t id) {
  const wire::ExprNode& n = node(id);
  std::optional<ConditionalExpr> c;
  switch (n.kind_case()) {
    case Kind::kBinaryOp: {
      const wire::BinaryOp& m = n.binary_op();
      int kind = static_cast<int>(m.kind());
      if (kind < wire::BinaryOp::KIND_EQUAL || kind > wire::BinaryOp::KIND_GREATER_THAN_EQUAL) {
        decode_error(kComparisonKind);
      }
      Expression left = co_await expr_at(m.left_id(), id, kNoLeft);
      Expression right = co_await expr_at(m.right_id(), id, kNoRight);
      c = ComparisonOp{static_cast<ComparisonOpKind>(kind - wire::BinaryOp::KIND_EQUAL),
                       std::move(left), std::move(right), std::nullopt};
      break;
    }
    case Kind::kCommutativeOp: {
      const wire::CommutativeOp& m = n.commutative_op();
      int kind = static_cast<int>(m.kind());
      if (kind < wire::CommutativeOp::KIND_AND || kind > wire::CommutativeOp::KIND_XOR) {
        decode_error(kLogicalKind);
      }
      std::vector<ConditionalExpr> terms;
      terms.reserve(static_cast<std::size_t>(m.term_ids_size()));
      for (std::uint64_t t : m.term_ids()) {
        ConditionalExpr term = co_await cond_at(t, id, kBadTerm);
        terms.push_back(std::move(term));
      }
      // `&`, `|` and `^` combine two conditions; nothing builds fewer.
      if (terms.size() < 2) decode_error(kLogicalTerms);
      c = LogicalOp{static_cast<LogicalOpKind>(kind - wire::CommutativeOp::KIND_AND),
                    std::move(terms), std::nullopt};
      break;
    }
    case Kind::KIND_NOT_SET:
      decode_error(kInvalidMessage);
    case Kind::kNumberLit:
    case Kind::kPlaceholder:
    case Kind::kDecisionVar:
    case Kind::kArrayLength:
    case Kind::kUnaryOp:
    case Kind::kElement:
    case Kind::kSubscript:
    case Kind::kReductionOp:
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
  const wire::ExprNode& n = node(at);
  if (n.has_placeholder()) return convert(read_placeholder(n.placeholder()));
  if (n.has_element()) return converted<T>(element_at(at), convert);
  if (n.has_subscript()) return converted<T>(subscript_at(at), convert);
  if constexpr (WithDecisionVar) {
    if (n.has_decision_var()) return converted<T>(decision_var_at(at), convert);
  }
  decode_error(n.kind_case() == Kind::KIND_NOT_SET ? kInvalidMessage : kWrongNode);
}

Task<PyElement> NodeReader::read_element(std::uint64_t id) {
  const wire::Element& m = node(id).element();
  std::optional<Set> set;
  switch (m.belong_to_case()) {
    case wire::Element::kRange: {
      Expression start = co_await expr_at(m.range().start_id(), id, kNoStart);
      Expression end = co_await expr_at(m.range().end_id(), id, kNoEnd);
      set = PyRange::try_new(std::move(start), std::move(end));
      break;
    }
    case wire::Element::kBound:
      set = co_await read_set(m.bound(), id);
      break;
    case wire::Element::BELONG_TO_NOT_SET:
      decode_error(kInvalidMessage);
  }
  co_return PyElement::try_new(m.name(), std::move(*set), std::nullopt, std::nullopt);
}

Task<Set> NodeReader::read_set(const wire::Element::Bound& m, std::uint64_t id) {
  std::uint64_t at = m.bound_id();
  if (at >= id) decode_error(kNoSet);
  return record_at<Set, false>(at, [](auto r) { return set_from(std::move(r)); });
}

Task<DecisionVar> NodeReader::read_decision_var(std::uint64_t id) {
  const wire::DecisionVar& m = node(id).decision_var();
  std::vector<Expression> shape;
  shape.reserve(static_cast<std::size_t>(m.shape_ids_size()));
  for (std::uint64_t s : m.shape_ids()) {
    Expression length = co_await expr_at(s, id, kBadShape);
    shape.push_back(std::move(length));
  }
  int type = static_cast<int>(m.type());
  std::optional<DecisionVar> d;
  if (type == wire::DecisionVar::TYPE_BINARY) {
    d = DecisionVar::binary(m.name(), std::move(shape));
  } else {
    if (!m.has_lower_bound()) decode_error(kNoLower);
    DecisionVarBound lower = co_await read_bound(m.lower_bound(), id);
    if (!m.has_upper_bound()) decode_error(kNoUpper);
    DecisionVarBound upper = co_await read_bound(m.upper_bound(), id);
    if (type < wire::DecisionVar::TYPE_INTEGER || type > wire::DecisionVar::TYPE_SEMI_CONTINUOUS) {
      decode_error(kDecisionVarType);
    }
    // The constructor's record, which checks the dimensions of array bounds.
    d = DecisionVar::try_new(static_cast<DecisionVarKind>(type - wire::DecisionVar::TYPE_BINARY),
                             m.name(), std::move(shape), std::move(lower), std::move(upper),
                             std::nullopt, std::nullopt);
  }
  co_return std::move(*d);
}

Task<DecisionVarBound> NodeReader::read_bound(const wire::DecisionVar::Bound& m, std::uint64_t id) {
  std::uint64_t at = m.bound_id();
  std::optional<DecisionVarBound> bound;
  switch (static_cast<int>(m.type())) {
    case wire::DecisionVar::Bound::TYPE_EXPRESSION: {
      Expression e = co_await expr_at(at, id, kNoBound);
      bound = std::move(e);
      break;
    }
    case wire::DecisionVar::Bound::TYPE_PLACEHOLDER:
      if (at >= id) decode_error(kNoBound);
      if (!node(at).has_placeholder()) decode_error(kNotPlaceholder);
      bound = bound_from_placeholder(read_placeholder(node(at).placeholder()));
      break;
    case wire::DecisionVar::Bound::TYPE_SUBSCRIPTED_PLACEHOLDER: {
      if (at >= id) decode_error(kNoBound);
      if (!node(at).has_subscript()) decode_error(kNotSubscript);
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
  const wire::Subscript& m = node(id).subscript();
  std::uint64_t at = m.variable_id();
  if (at >= id) decode_error(kNoVariable);
  SubscriptedVariable variable = co_await subscripted_variable_at(at);
  std::vector<Expression> items;
  items.reserve(static_cast<std::size_t>(m.subscript_ids_size()));
  for (std::uint64_t s : m.subscript_ids()) {
    Expression item = co_await expr_at(s, id, kBadSubscript);
    items.push_back(std::move(item));
  }
  SubscriptList list = SubscriptList::try_from(std::move(items));
  co_return PySubscript::try_new(std::move(variable), std::move(list));
}

Task<Forall> NodeReader::read_index(const wire::Index& m, std::uint64_t limit) {
  std::uint64_t at = m.element_id();
  if (at >= limit) decode_error(kNoIndex);
  if (!node(at).has_element()) decode_error(kNotElement);
  PyElement element = co_await element_at(at);
  std::optional<ConditionalExpr> condition;
  if (m.has_condition_id()) condition = co_await cond_at(m.condition_id(), limit, kNoCondition);
  co_return Forall{std::move(element), std::move(condition)};
}

Forall NodeReader::forall_entry(const wire::Index& index) {
  if (index.element_id() < size()) charge(index.element_id());
  if (index.has_condition_id() && index.condition_id() < size()) charge(index.condition_id());
  return read_index(index, size()).run();
}

}  // namespace quennic
