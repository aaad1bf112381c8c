// The model protobuf format (proto/model.proto): saving a problem, a
// constraint, a custom penalty term, an expression or a condition as bytes,
// and rebuilding it from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "model/problem/problem.hpp"
#include "util/interrupt.hpp"

namespace quennic {

// The bytes of one `Header` (format version 1) around the object. The
// format keeps structure and values and drops presentation: custom LaTeX,
// descriptions, and a placeholder's shape, data type and jaggedness.
// ProtobufSerializationError only when the bytes would not fit a protobuf
// message (2 GiB).
std::string to_protobuf(const PyProblem& problem);
std::string to_protobuf(const PyConstraint& constraint);
std::string to_protobuf(const PyCustomPenaltyTerm& term);
std::string to_protobuf(const Expression& expression);
std::string to_protobuf(const ConditionalExpr& condition);

// What a `Header` holds.
using ModelObject =
    std::variant<PyProblem, PyConstraint, PyCustomPenaltyTerm, Expression, ConditionalExpr>;

// Rebuilds the object through the model's builders, so that it passes the
// checks of an object built from Python. Malformed bytes raise
// ProtobufDeserializationError, as do a stored division by zero (zero to a
// negative power, a modulo by zero) and an addition or product left without
// terms; the builders' errors (ModelingError, ValueError) pass through.
// `check` is called every few thousand steps of the decoding and of the
// rebuilding, and may throw to abandon the reading.
ModelObject from_protobuf(std::string_view bytes, InterruptCheck check = nullptr);

// The largest trees, counted in nodes with every shared sub-expression
// counted at each of its uses (what printing and evaluating walk), that one
// `from_protobuf` call rebuilds: kTreeNodesPerByte nodes per byte of the
// message, and at least kTreeNodesFloor, which trees printed in a second or
// two stay within. A short message that names its nodes over and over is
// refused instead of yielding a tree too large to use.
inline constexpr std::uint64_t kTreeNodesFloor = std::uint64_t{1} << 25;
inline constexpr std::uint64_t kTreeNodesPerByte = 16;

}  // namespace quennic
