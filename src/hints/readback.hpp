// E-classes read back as model values. A reading looks only at a class's
// analysis datum: its folded constant, or the one term the analysis keeps
// (whose children are read the same way). Readings are partial and silent:
// what does not fit gives nothing. Rebuilt records carry no custom LaTeX and
// no description.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hints/analysis.hpp"
#include "model/expression/expression.hpp"

namespace quennic::hints {

class ClassReader {
 public:
  explicit ClassReader(const TermEGraph& eg) : eg_(&eg) {}
  // The nodes of a term list, by index, with the data `term_data` gives
  // them: each node read as its class would be before any rule runs.
  explicit ClassReader(std::span<const AnalysisData> nodes) : nodes_(nodes) {}

  std::optional<bool> boolean(Id id) const;
  // A whole, non-negative number.
  std::optional<std::uint64_t> size(Id id) const;
  std::optional<Symbol> symbol(Id id) const;
  std::optional<std::string> text(Id id) const;
  // `Nothing` reads as an absent data type.
  std::optional<std::optional<PyDataType>> data_type(Id id) const;
  std::optional<DecisionVarKind> dvar_kind(Id id) const;
  std::optional<ComparisonOpKind> comparison_kind(Id id) const;

  std::optional<Expression> expr(Id id) const;
  // `Nothing` reads as an absent expression.
  std::optional<std::optional<Expression>> optional_expr(Id id) const;
  // A list's entries; any other class as a list of one.
  std::optional<std::vector<Expression>> expr_list(Id id) const;
  // `Nothing` reads as no declared shape.
  std::optional<std::optional<std::vector<std::optional<Expression>>>> shape(Id id) const;
  std::optional<SubscriptList> subscript_list(Id id) const;
  std::optional<PyElement> element(Id id) const;
  std::optional<std::vector<PyElement>> element_list(Id id) const;
  std::optional<Set> set(Id id) const;
  std::optional<Array> array(Id id) const;
  std::optional<SubscriptedVariable> subscripted_variable(Id id) const;
  std::optional<DecisionVarBound> bound(Id id) const;
  std::optional<ConditionalExpr> condition(Id id) const;
  // `Nothing` reads as no condition.
  std::optional<std::optional<ConditionalExpr>> optional_condition(Id id) const;

  std::optional<PyPlaceholder> placeholder(Id id) const;
  std::optional<PyRange> range(Id id) const;
  std::optional<PySubscript> subscript(Id id) const;
  std::optional<DecisionVar> decision_var(Id id) const;
  std::optional<PyArrayLength> array_length(Id id) const;

 private:
  const AnalysisData& data(Id id) const { return eg_ ? (*eg_)[id].data : nodes_[id]; }
  // The kept term of a class, or null when the class folded.
  const DetectorTerm* term(Id id) const { return std::get_if<DetectorTerm>(&data(id).value); }

  // Readings of one term (not of a class).
  std::optional<Expression> expr(const DetectorTerm& t) const;
  std::optional<PyPlaceholder> placeholder(const DetectorTerm& t) const;
  std::optional<PyElement> element(const DetectorTerm& t) const;
  std::optional<PyRange> range(const DetectorTerm& t) const;
  std::optional<PySubscript> subscript(const DetectorTerm& t) const;
  std::optional<DecisionVar> decision_var(const DetectorTerm& t) const;
  std::optional<PyArrayLength> array_length(const DetectorTerm& t) const;
  std::optional<ConditionalExpr> condition(const DetectorTerm& t) const;
  template <class T, class Read>
  // The entries of a list term, each read by `read`; any other class as a
  // list of one.
  std::optional<std::vector<T>> list(Id id, Read read) const;

  const TermEGraph* eg_ = nullptr;
  std::span<const AnalysisData> nodes_;
};

// The literal of a number: an integer as an integer literal, any other number
// as a float literal.
Expression number_literal(const Number& n);

}  // namespace quennic::hints
