// Helpers of the constraint-hint tests: terms written in the pattern syntax,
// added to or looked up in an e-graph, and term lists printed back in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "egraph/sexpr.hpp"
#include "hints/rules.hpp"
#include "util/text.hpp"

namespace quennic::hints::testing {

// Adds a term without variables, written in the pattern syntax.
inline Id add_text(TermEGraph& eg, std::string_view text) {
  return TermPattern::parse(text).instantiate(eg, egraph::Subst());
}

// The class of a term already in the e-graph, without adding anything.
inline std::optional<Id> look(const TermEGraph& eg, const egraph::SExpr& e) {
  std::vector<Id> kids;
  for (const egraph::SExpr& c : e.children) {
    auto id = look(eg, c);
    if (!id) return std::nullopt;
    kids.push_back(*id);
  }
  auto node = DetectorTerm::from_op(e.word, kids);
  if (!node) return std::nullopt;
  return eg.lookup(*node);
}
inline std::optional<Id> look(const TermEGraph& eg, std::string_view text) {
  return look(eg, egraph::parse_sexpr(text));
}

// A leaf in its pattern word.
inline std::string leaf_word(const DetectorTerm& t) {
  switch (t.kind()) {
    QUENNIC_TERM_OPERATORS(QUENNIC_TERM_CASE)
    return "?";
    case TermKind::Bool:
      return t.as_bool() ? "true" : "false";
    case TermKind::Float:
      return t.as_number().text();
    case TermKind::DataType:
      return std::string(data_type_name(t.as_data_type()));
    case TermKind::DVarKind:
      return std::string(kind_text(t.as_dvar_kind()));
    case TermKind::ComparisonOpKind:
      return std::string(comparison_word(t.as_comparison()));
    case TermKind::Nothing:
      return "none";
    case TermKind::StringLit:
      return "'" + t.as_symbol().text() + "'";
  }
  return "?";
}

// The node `id` of a term list in the pattern syntax.
inline std::string sexpr(const TermList& terms, Id id) {
  const DetectorTerm& t = terms.at(id);
  if (is_leaf(t.kind())) return leaf_word(t);
  std::string out = "(" + std::string(operator_word(t.kind()));
  for (Id c : t.children()) out += " " + sexpr(terms, c);
  return out + ")";
}
inline std::string sexpr(const TermList& terms) {
  return sexpr(terms, static_cast<Id>(terms.size() - 1));
}

}  // namespace quennic::hints::testing
