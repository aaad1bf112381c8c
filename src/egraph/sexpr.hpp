// The text form of patterns: parenthesised prefix terms. A node with children
// is "(word child ...)", a childless node its word alone or "(word)". A word
// that starts with a single quote runs to the next single quote that is
// followed by a blank, a parenthesis or the end, so quoted texts may hold
// blanks and parentheses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quennic::egraph {

struct SExpr {
  std::string word;
  std::vector<SExpr> children;
};

// PatternError for an empty text, unbalanced parentheses, "()", a text
// after the term, or nesting deeper than 256 levels.
SExpr parse_sexpr(std::string_view text);

}  // namespace quennic::egraph
