// The reader of the model protobuf format: the header, and the messages of
// problems, constraints, penalty terms, expressions and forall lists. The
// nodes of each arena are rebuilt by the NodeReader.
#include <google/protobuf/arena.h>

#include <climits>
#include <string>
#include <utility>

#include "error/error.hpp"
#include "serialize/node_reader.hpp"
#include "serialize/serialize.hpp"

namespace quennic {

namespace {

using google::protobuf::Arena;

constexpr std::uint64_t kVersion = 1;

constexpr const char* kNotHeader =
    "failed to decode the input buffer because it did not contain a valid Protobuf message.";
constexpr const char* kNoBody =
    "failed to decode the input buffer because it did not contain a Problem message.";
constexpr const char* kProblemSense =
    "failed to decode the input buffer because it did not contain a Protobuf message according "
    "to a problem sense.";
constexpr const char* kNoObjective =
    "failed to decode the input buffer because it did not contain a Protobuf message according "
    "to an objective function.";
constexpr const char* kBadRoot =
    "failed to decode the input buffer because it contained the invalid ID of an expression "
    "node.";
constexpr const char* kConstraintSense =
    "failed to decode the input buffer because it did not contain a Protobuf message according "
    "to a constraint equality.";
constexpr const char* kNoLeft =
    "failed to decode the input buffer because it did not contain a Protobuf message according "
    "to the left-hand side of a constraint.";
constexpr const char* kNoRight =
    "failed to decode the input buffer because it did not contain a Protobuf message according "
    "to the right-hand side of a constraint.";
constexpr const char* kNoTerm =
    "failed to decode the input buffer because it did not contain a Protobuf message according "
    "to the expression of a custom penalty term.";

void check_version(std::uint64_t version) {
  if (version == kVersion) return;
  std::string text = "the input schema has an unsupported version: " + std::to_string(version);
  if (version < kVersion) {
    text += ". The minimum supported version is " + std::to_string(kVersion) +
            ". Please update the quennic to generate the model.";
  } else {
    text += ". The maximum supported version is " + std::to_string(kVersion) +
            ". Please update the quennic to receive the model";
  }
  raise(ErrorKind::ProtobufDeserializationError, std::move(text));
}

// Whether an error of reading an `Expr` body as an expression lets the body
// be read as a condition: the message's faults and the builders' refusals do,
// running out of stack or memory does not.
bool retry_as_condition(const Error& e) {
  return e.kind() != ErrorKind::RecursionError && e.kind() != ErrorKind::MemoryError;
}

class MessageReader {
 public:
  Expression expr(const wire::Expr& m) {
    NodeReader nodes = root_reader(m);
    return nodes.expr_node(m.root_id());
  }

  // An `Expr` body: an expression, or else a condition.
  ModelObject expr_or_condition(const wire::Expr& m) {
    NodeReader nodes = root_reader(m);
    try {
      return nodes.expr_node(m.root_id());
    } catch (const Error& e) {
      if (!retry_as_condition(e)) throw;
    }
    return nodes.cond_node(m.root_id());
  }

  ForallList forall_list(const wire::Constraint& m) {
    return forall_list(m.has_forall_list(), m.forall_list());
  }
  ForallList forall_list(const wire::CustomPenaltyTerm& m) {
    return forall_list(m.has_forall_list(), m.forall_list());
  }

  PyConstraint constraint(const wire::Constraint& m) {
    PyConstraintSense sense;
    switch (static_cast<int>(m.sense())) {
      case wire::Constraint::SENSE_EQUAL:
        sense = PyConstraintSense::Equal;
        break;
      case wire::Constraint::SENSE_LESS_THAN_EQUAL:
        sense = PyConstraintSense::LessThanEq;
        break;
      case wire::Constraint::SENSE_GREATER_THAN_EQUAL:
        sense = PyConstraintSense::GreaterThanEq;
        break;
      default:
        decode_error(kConstraintSense);
    }
    if (!m.has_left()) decode_error(kNoLeft);
    Expression left = expr(m.left());
    if (!m.has_right()) decode_error(kNoRight);
    Expression right = expr(m.right());
    ForallList forall = forall_list(m);
    return PyConstraint::try_new(m.name(), sense, std::move(left), std::move(right),
                                 std::move(forall));
  }

  PyCustomPenaltyTerm custom_penalty_term(const wire::CustomPenaltyTerm& m) {
    if (!m.has_term()) decode_error(kNoTerm);
    Expression e = expr(m.term());
    ForallList forall = forall_list(m);
    return PyCustomPenaltyTerm::try_new(m.name(), std::move(e), std::move(forall));
  }

  PyProblem problem(const wire::Problem& m) {
    PyProblem p;
    switch (static_cast<int>(m.sense())) {
      case wire::Problem::SENSE_MINIMIZE:
        p.sense = PyProblemSense::Minimize;
        break;
      case wire::Problem::SENSE_MAXIMIZE:
        p.sense = PyProblemSense::Maximize;
        break;
      default:
        decode_error(kProblemSense);
    }
    if (!m.has_objective_function()) decode_error(kNoObjective);
    p.objective = expr(m.objective_function());
    // A constraint keeps the name of its message, whatever its key.
    for (const auto& [key, c] : m.constraints()) p.constraints.insert_or_assign(key, constraint(c));
    for (const auto& [key, t] : m.custom_penalty_terms()) {
      p.custom_penalty_terms.insert_or_assign(key, custom_penalty_term(t));
    }
    p.name = m.name();
    return p;
  }

 private:
  // A reader of the arena of `m` with its root charged to the budget.
  NodeReader root_reader(const wire::Expr& m) {
    NodeReader nodes(m.expr_nodes(), budget_);
    if (m.root_id() >= nodes.size()) decode_error(kBadRoot);
    nodes.charge(m.root_id());
    return nodes;
  }

  ForallList forall_list(bool present, const wire::ForallList& m) {
    if (!present) return {};
    NodeReader nodes(m.expr_nodes(), budget_);
    std::vector<Forall> entries;
    entries.reserve(static_cast<std::size_t>(m.indices_size()));
    for (const wire::Index& index : m.indices()) entries.push_back(nodes.forall_entry(index));
    return forall_list_try_from(std::move(entries));
  }

  TreeBudget budget_;
};

}  // namespace

ModelObject from_protobuf(std::string_view bytes) {
  // Protobuf reads messages of less than 2 GiB only.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) decode_error(kNotHeader);
  google::protobuf::ArenaOptions options;
  options.start_block_size = 1 << 12;
  options.max_block_size = 1 << 22;
  Arena arena(options);
  auto* header = Arena::CreateMessage<wire::Header>(&arena);
  if (!header->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    decode_error(kNotHeader);
  }
  check_version(header->version());
  MessageReader read;
  switch (header->body_case()) {
    case wire::Header::kProblem:
      return read.problem(header->problem());
    case wire::Header::kConstraint:
      return read.constraint(header->constraint());
    case wire::Header::kCustomPenaltyTerm:
      return read.custom_penalty_term(header->custom_penalty_term());
    case wire::Header::kExpr:
      return read.expr_or_condition(header->expr());
    case wire::Header::BODY_NOT_SET:
      break;
  }
  decode_error(kNoBody);
}

}  // namespace quennic
