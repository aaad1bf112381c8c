// The reader of the model protobuf format: the header, and the messages of
// problems, constraints, penalty terms, expressions and forall lists, once
// the decoder has checked the bytes. The nodes of each arena are rebuilt by
// the NodeReader.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "serialize/decode.hpp"
#include "serialize/node_reader.hpp"
#include "serialize/serialize.hpp"
#include "util/stack_guard.hpp"

namespace quennic {

namespace {

constexpr std::uint64_t kVersion = 1;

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
  MessageReader(std::size_t message_bytes, InterruptPoll& poll)
      : budget_(std::max(kTreeNodesFloor, kTreeNodesPerByte * message_bytes)), poll_(poll) {}

  Expression expr(const decoded::Expr& m) {
    NodeReader nodes = root_reader(m);
    return nodes.expr_node(m.root_id);
  }

  // An `Expr` body: an expression, or else a condition.
  ModelObject expr_or_condition(const decoded::Expr& m) {
    NodeReader nodes = root_reader(m);
    try {
      return nodes.expr_node(m.root_id);
    } catch (const Error& e) {
      if (!retry_as_condition(e)) throw;
    }
    return nodes.cond_node(m.root_id);
  }

  PyConstraint constraint(const decoded::Constraint& m) {
    PyConstraintSense sense;
    switch (m.sense) {
      case format::kEqual:
        sense = PyConstraintSense::Equal;
        break;
      case format::kLessThanEqual:
        sense = PyConstraintSense::LessThanEq;
        break;
      case format::kGreaterThanEqual:
        sense = PyConstraintSense::GreaterThanEq;
        break;
      default:
        decode_error(kConstraintSense);
    }
    if (!m.left.present) decode_error(kNoLeft);
    Expression left = expr(m.left);
    if (!m.right.present) decode_error(kNoRight);
    Expression right = expr(m.right);
    ForallList forall = forall_list(m.forall_list);
    return PyConstraint::try_new(std::string(m.name), sense, std::move(left), std::move(right),
                                 std::move(forall));
  }

  PyCustomPenaltyTerm custom_penalty_term(const decoded::CustomPenaltyTerm& m) {
    if (!m.term.present) decode_error(kNoTerm);
    Expression e = expr(m.term);
    ForallList forall = forall_list(m.forall_list);
    return PyCustomPenaltyTerm::try_new(std::string(m.name), std::move(e), std::move(forall));
  }

  PyProblem problem(const decoded::Problem& m) {
    PyProblemSense sense = PyProblemSense::Minimize;
    switch (m.sense) {
      case format::kMinimize:
        sense = PyProblemSense::Minimize;
        break;
      case format::kMaximize:
        sense = PyProblemSense::Maximize;
        break;
      default:
        decode_error(kProblemSense);
    }
    if (!m.objective_function.present) decode_error(kNoObjective);
    Expression objective = expr(m.objective_function);
    // A constraint keeps the name of its message, whatever its key.
    PyProblem::Constraints constraints;
    for (const auto* entry : last_entries(m.constraints)) {
      constraints.insert_or_assign(std::string(entry->first), constraint(entry->second));
    }
    PyProblem::PenaltyTerms terms;
    for (const auto* entry : last_entries(m.custom_penalty_terms)) {
      terms.insert_or_assign(std::string(entry->first), custom_penalty_term(entry->second));
    }
    // Checked for what `+=` refuses in Python: a name that stands for two
    // placeholders or decision variables.
    return PyProblem::assemble(std::string(m.name), sense, std::move(objective),
                               std::move(constraints), std::move(terms), true, &poll_);
  }

 private:
  // A reader of the arena of `m` with its root charged to the budget.
  NodeReader root_reader(const decoded::Expr& m) {
    NodeReader nodes(m.arena, budget_, variables_, poll_);
    if (m.root_id >= nodes.size()) decode_error(kBadRoot);
    nodes.charge(m.root_id);
    return nodes;
  }

  ForallList forall_list(const decoded::ForallList& m) {
    if (!m.present) return {};
    NodeReader nodes(m.arena, budget_, variables_, poll_);
    std::vector<Forall> entries;
    entries.reserve(m.indices.size());
    for (const decoded::Index& index : m.indices) {
      poll_.step();
      entries.push_back(nodes.forall_entry(index));
    }
    return forall_list_try_from(std::move(entries));
  }

  // The entries of a map, the last one of each key, in the order of the
  // keys.
  template <class Value>
  std::vector<const std::pair<std::string_view, Value>*> last_entries(
      const decoded::Entries<Value>& entries) {
    std::map<std::string_view, const std::pair<std::string_view, Value>*> last;
    for (const auto& entry : entries) {
      poll_.step();
      last.insert_or_assign(entry.first, &entry);
    }
    std::vector<const std::pair<std::string_view, Value>*> out;
    out.reserve(last.size());
    for (const auto& [key, entry] : last) out.push_back(entry);
    return out;
  }

  TreeBudget budget_;
  InterruptPoll& poll_;
  StoredVariables variables_;
};

}  // namespace

ModelObject from_protobuf(std::string_view bytes, InterruptCheck check) {
  // Reading runs on this thread's stack at a constant depth: a thread with
  // less than that left gets RecursionError before anything is read.
  check_stack();
  InterruptPoll poll(check);
  decoded::Header header = decoded::decode_header(bytes, poll);
  check_version(header.version);
  MessageReader read(bytes.size(), poll);
  switch (header.body) {
    case format::kProblem:
      return read.problem(header.problem);
    case format::kConstraint:
      return read.constraint(header.constraint);
    case format::kCustomPenaltyTerm:
      return read.custom_penalty_term(header.custom_penalty_term);
    case format::kExpr:
      return read.expr_or_condition(header.expr);
  }
  decode_error(kNoBody);
}

}  // namespace quennic
