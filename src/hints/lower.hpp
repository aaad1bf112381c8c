// Model trees written as term lists: a post-order walk that appends every
// part's nodes before its own. Numbers become number leaves (integers keep
// their exact value), names interned symbols; custom LaTeX texts,
// descriptions, constraint names and forall lists are dropped. N-ary sums,
// products, minima, maxima and logical connectives become left-nested chains
// of binary nodes.
#pragma once

#include <vector>

#include "hints/term.hpp"
#include "model/constraint/constraint.hpp"

namespace quennic::hints {

class TermWriter {
 public:
  // Each appends the nodes of the value and gives the id of its root, the
  // last node appended. A tree too deep for the stack raises RecursionError.
  Id expr(const Expression& e);
  Id condition(const ConditionalExpr& c);
  Id placeholder(const PyPlaceholder& p);
  Id element(const PyElement& e);
  Id range(const PyRange& r);
  Id subscript(const PySubscript& s);
  Id decision_var(const DecisionVar& d);
  Id bound(const DecisionVarBound& b);
  Id array_length(const PyArrayLength& a);
  Id set(const Set& s);
  Id subscripted_variable(const SubscriptedVariable& v);
  Id expr_list(const std::vector<Expression>& items);
  Id element_list(const std::vector<PyElement>& items);
  // (constraint sense left right), the sense as Equal, LessThanEqual or
  // GreaterThanEqual.
  Id constraint(const PyConstraint& c);

  Id add(DetectorTerm t);
  const TermList& terms() const { return terms_; }
  TermList take() && { return std::move(terms_); }

 private:
  Id unary(TermKind kind, Id child) { return add(DetectorTerm::op(kind, {child})); }
  template <class Item, class Write>
  Id chain(const std::vector<Item>& items, TermKind kind, DetectorTerm unit, Write write);

  TermList terms_;
};

// The term list of a constraint; its root is the last node.
TermList constraint_terms(const PyConstraint& c);

}  // namespace quennic::hints
