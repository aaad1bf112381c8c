// The numbers of the model protobuf format that the writer and the reader
// share: the members of the oneofs and the values of the enumerations, as
// proto/model.proto defines them. Plain field numbers stand where they are
// written and read, beside the field's name.
#pragma once

#include <cstdint>

namespace quennic::format {

// The members of `Header.body`: their field numbers.
enum Body : std::uint32_t { kProblem = 3, kConstraint = 4, kCustomPenaltyTerm = 5, kExpr = 6 };

// The members of `ExprNode.kind`, numbered by their fields; None when no
// member is set.
enum class NodeKind : std::uint8_t {
  None = 0,
  NumberLit = 1,
  Placeholder = 2,
  DecisionVar = 3,
  ArrayLength = 4,
  UnaryOp = 5,
  BinaryOp = 6,
  CommutativeOp = 7,
  Element = 8,
  Subscript = 9,
  ReductionOp = 10,
};

// The members of `Element.belong_to`.
enum ElementSet : std::uint32_t { kBound = 3, kRange = 4 };

// The enumerations; 0 is unset in each.
enum ProblemSense : int { kMinimize = 1, kMaximize = 2 };
enum ConstraintSense : int { kEqual = 1, kLessThanEqual = 2, kGreaterThanEqual = 3 };
enum NumberType : int { kFloat = 1, kInteger = 2 };
// DecisionVar.type: the model's kinds in their order, from 1.
enum DecisionVarType : int { kBinary = 1, kSemiContinuous = 5 };
// DecisionVar.Bound.type: the alternatives of the model's bound, from 1.
enum BoundType : int { kExpressionBound = 1, kPlaceholderBound = 2, kSubscriptBound = 3 };
// Element.Bound.type and ArrayLength.type.
enum ArrayType : int {
  kPlaceholderArray = 1,
  kElementArray = 2,
  kSubscriptedPlaceholder = 3,
  kSubscriptedElement = 4,
};
// Subscript.type; 0 for a subscript of a subscript.
enum SubscriptType : int { kPlaceholderVariable = 1, kElementVariable = 2, kDecisionVariable = 3 };
// UnaryOp.kind: not the model's order.
enum UnaryKind : int { kAbs = 1, kCeil = 2, kFloor = 3, kLog2 = 4, kLog10 = 5, kLn = 6 };
// BinaryOp.kind: power and modulo, then the comparisons in the model's order.
enum BinaryKind : int { kPow = 1, kMod = 2, kEqualTo = 3, kGreaterThanEqualTo = 8 };
// CommutativeOp.kind: the model's four kinds, then the logical ones.
enum CommutativeKind : int { kAdd = 1, kMul = 2, kMin = 3, kMax = 4, kAnd = 5, kXor = 7 };
enum ReductionKind : int { kSum = 1, kProd = 2 };

}  // namespace quennic::format
