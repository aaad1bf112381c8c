// The one printer behind every text, repr and LaTeX form.
#pragma once

#include <string>

#include "model/expression/expression.hpp"

namespace quennic {

enum class PrintMode : unsigned char { Text = 0, Repr = 1, Latex = 2 };

// Entries: the whole expression is judged as a child of itself, so a root
// power or modulo is parenthesized; the record entries print the root bare.
template <class Node>
requires(ExprRecordType<Node> || CondRecordType<Node> ||
         AnyOf<Node, Expression, ConditionalExpr>) std::string
    print(const Node& node, PrintMode mode);

// The text form of an expression or condition (what `str()` and messages show).
inline std::string to_text(const Expression& e) {
  return print(e, PrintMode::Text);
}
inline std::string to_text(const ConditionalExpr& c) {
  return print(c, PrintMode::Text);
}

// The last value of a range, end - 1: the LaTeX forms show a range as the
// closed interval from its start to this.
Expression range_last(const PyRange& r);

}  // namespace quennic
