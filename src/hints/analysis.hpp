// The analysis of the detector's e-graph: per class a folded constant or the
// cheapest term found so far, with a cost and a type class. A class that
// folds gets its constant's nodes, so patterns with literal leaves match it.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "egraph/egraph.hpp"
#include "hints/term.hpp"

namespace quennic::hints {

// The type class of a class, in this order.
enum class TypeHint : std::uint8_t { Scalar, Bool, String, Any };
std::string_view type_hint_name(TypeHint t);

struct RangeObject {
  Number start;
  Number end;
};
struct NothingValue {};

// A folded constant; alternatives in the order Bool, Float, List, Range,
// DataType, ComparisonOpKind, StringLit, DVarKind, Nothing.
struct Value {
  std::variant<bool, Number, std::vector<Value>, RangeObject, PyDataType, ComparisonOpKind, Symbol,
               DecisionVarKind, NothingValue>
      v;
};
// Alternative first; then booleans false first, numbers by value, lists
// element by element (a prefix first), ranges by start then end,
// enumerations by number, texts by text.
std::strong_ordering operator<=>(const Value& a, const Value& b);
inline bool operator==(const Value& a, const Value& b) {
  return (a <=> b) == 0;
}
std::string debug_text(const Value& v);

// Appends the nodes of a constant and gives its root: a leaf, or a list or
// range over its parts' leaves.
Id write_value(const Value& v, TermList& out);

struct AnalysisData {
  std::uint64_t cost = 0;  // 0 for a constant
  std::variant<DetectorTerm, Value> value;
  TypeHint type_hint = TypeHint::Any;
  // Whether the terms the class has held agree in real arithmetic (and with
  // the folded constant, if any): false once a fold below them rounded,
  // overflowed or met an infinity or NaN, or two different constants met in
  // the class. A union with such a class makes it false too, and it never
  // turns true again. Not part of the order below.
  bool exact = true;
  // Whether two different constants have met in the class. Its constant
  // then stays as it is: a third one could only come from a fold that reads
  // the class itself (its pruned nodes still fold, and a rounded fold round
  // such a cycle gives a new number each time), which would add a node per
  // number without end.
  bool settled = false;
};
// By cost, then value (any term before any constant, terms by the term
// order, constants by the value order), then type hint.
std::strong_ordering operator<=>(const AnalysisData& a, const AnalysisData& b);
std::string debug_text(const AnalysisData& d);

class TermAnalysis;
using TermEGraph = egraph::EGraph<DetectorTerm, TermAnalysis>;

class TermAnalysis {
 public:
  using Data = AnalysisData;
  Data make(const TermEGraph& eg, const DetectorTerm& node) const;
  // Keeps the smaller datum, but a settled constant against another
  // constant; exact only when both were.
  egraph::MergeFlags merge(Data& into, Data other) const;
  // Adds a folded constant's nodes to its class.
  void modify(TermEGraph& eg, Id id) const;
};

// The datum the analysis makes for each node of a term list, by index, each
// node on its own: the constant or term that its class gets in an e-graph
// that holds the list, before any rule runs (there, equal nodes and nodes
// that fold to one constant share a class, which may only make it less
// exact).
std::vector<AnalysisData> term_data(const TermList& terms);

// The folded constant of a class, if it has one.
inline const Value* constant_of(const AnalysisData& d) {
  return std::get_if<Value>(&d.value);
}

}  // namespace quennic::hints
