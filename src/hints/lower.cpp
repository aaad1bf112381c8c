/*
 * Turns a model constraint into a flat list of terms in which a node names its children by their
 * index in that list. The overloads visit the model's variants and call one another down the tree,
 * and each hands back the index its parent needs. Their only shared state is the growing list, so
 * a child must be written before the node that refers to it. Equal subtrees are written again each
 * time they occur; sharing them is left to the e-graph.
 */
#include "hints/lower.hpp"

#include <limits>
#include <type_traits>

#include "error/error.hpp"
#include "model/visitor.hpp"
#include "util/stack_guard.hpp"

namespace quennic::hints {

namespace {

// Counts above the signed 64-bit maximum go through double, since a direct cast would turn them
// negative: 2^64 - 1 becomes the double 2^64, rounded rather than wrapped.
Number count(std::uint64_t n) {
  return n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
             ? Number(static_cast<std::int64_t>(n))
             : Number(static_cast<double>(n));
}

}  // namespace

// The size is tested before the push, so no node can get kNoId as its id. The first node gets 0.
Id TermWriter::add(DetectorTerm t) {
  if (terms_.size() >= egraph::kNoId) raise(ErrorKind::MemoryError, "term list too long");
  terms_.push_back(std::move(t));
  return static_cast<Id>(terms_.size() - 1);
}

// Folds from the left: a, b, c are appended as a, b, (a b), c, ((a b) c). One item gives its own
// root without an operator node, and no items give the unit, so an n-ary node never turns into an
// operator without operands.
template <class List, class Write>
Id TermWriter::chain(const List& items, TermKind kind, DetectorTerm unit, Write write) {
  auto it = items.begin();
  if (it == items.end()) return add(std::move(unit));
  Id acc = write(*it);
  for (++it; it != items.end(); ++it) {
    Id next = write(*it);
    acc = add(DetectorTerm::op(kind, {acc, next}));
  }
  return acc;
}

Id TermWriter::expr(const Expression& e) {
  check_stack();
  return e.node().visit(Overloaded{
      [&](const PyNumberLit& n) { return add(DetectorTerm::number(Number(n.value))); },
      [&](const PyPlaceholder& p) { return placeholder(p); },
      [&](const PyElement& el) { return element(el); },
      [&](const DecisionVar& d) { return decision_var(d); },
      [&](const PySubscript& s) { return subscript(s); },
      [&](const PyArrayLength& a) { return array_length(a); },
      [&](const UnaryOp& u) { return unary(term_kind(u.kind), expr(u.operand)); },
      [&](const BinaryOp& b) {
        Id left = expr(b.left);
        Id right = expr(b.right);
        return add(DetectorTerm::op(term_kind(b.kind), {left, right}));
      },
      [&](const CommutativeOp& c) {
        // The units of addition, multiplication, minimum and maximum.
        const double inf = std::numeric_limits<double>::infinity();
        // Indexed by the enum's number, so the entries must stay in the order of the kinds, and a
        // new kind needs its own entry. Number stores 0.0 and 1.0 as integers, so an empty sum is
        // the same leaf as a literal 0.
        const double units[] = {0.0, 1.0, inf, -inf};
        return chain(c.terms, term_kind(c.kind),
                     DetectorTerm::number(Number(units[static_cast<int>(c.kind)])),
                     [&](const Expression& t) { return expr(t); });
      },
      [&](const ReductionOp& r) {
        // The single index is wrapped in a list because the one-hot reader takes this child
        // through element_list.
        Id index = element_list({r.index});
        // A missing condition still fills its place with a nothing leaf, which keeps the body at
        // child 2, where plain_bindings looks for it.
        Id cond = r.condition ? condition(*r.condition) : add(DetectorTerm::nothing());
        Id body = expr(r.operand);
        return add(DetectorTerm::op(term_kind(r.kind), {index, cond, body}));
      },
  });
}

Id TermWriter::condition(const ConditionalExpr& c) {
  check_stack();
  return c.node().visit(Overloaded{
      [&](const ComparisonOp& cmp) {
        Id kind = add(DetectorTerm::comparison(cmp.kind));
        Id left = expr(cmp.left);
        Id right = expr(cmp.right);
        return add(DetectorTerm::op(TermKind::ComparisonExpr, {kind, left, right}));
      },
      [&](const LogicalOp& l) {
        // True is the unit of a conjunction, false of the others.
        return chain(l.terms, term_kind(l.kind),
                     DetectorTerm::boolean(l.kind == LogicalOpKind::And),
                     [&](const ConditionalExpr& t) { return condition(t); });
      },
  });
}

Id TermWriter::placeholder(const PyPlaceholder& p) {
  // No shape gives a nothing leaf and an empty shape gives an empty list, so the two stay
  // distinct.
  Id shape;
  if (!p.shape) {
    shape = add(DetectorTerm::nothing());
  } else {
    std::vector<Id> entries;
    for (const std::optional<Expression>& dim : *p.shape) {
      // An absent dimension keeps its position: a shape of 4 and an absent entry becomes a list of
      // two, the second a nothing leaf.
      entries.push_back(dim ? expr(*dim) : add(DetectorTerm::nothing()));
    }
    shape = add(DetectorTerm::op(TermKind::List, entries));
  }
  Id name = add(DetectorTerm::string(Symbol::intern(p.name)));
  Id dtype = add(p.dtype ? DetectorTerm::data_type(*p.dtype) : DetectorTerm::nothing());
  Id jagged = add(DetectorTerm::boolean(p.jagged));
  Id ndim = add(DetectorTerm::number(count(p.ndim)));
  return add(DetectorTerm::op(TermKind::Placeholder, {name, dtype, jagged, ndim, shape}));
}

Id TermWriter::element(const PyElement& e) {
  // An element can belong to another element through set without passing expr, so this cycle needs
  // its own stack check.
  check_stack();
  Id name = add(DetectorTerm::string(Symbol::intern(e.name)));
  Id ndim = add(DetectorTerm::number(count(e.ndim)));
  Id belong_to = set(e.belong_to);
  return add(DetectorTerm::op(TermKind::Element, {name, ndim, belong_to}));
}

// Adds no node for the set itself: a placeholder used as a set gives the same nodes as one used as
// an operand.
Id TermWriter::set(const Set& s) {
  return std::visit(Overloaded{
                        [&](const PyRange& r) { return range(r); },
                        [&](const PyPlaceholder& p) { return placeholder(p); },
                        [&](const Box<PyElement>& e) { return element(*e); },
                        [&](const PySubscript& sub) { return subscript(sub); },
                    },
                    s);
}

Id TermWriter::range(const PyRange& r) {
  Id start = expr(r.start);
  Id end = expr(r.end);
  return add(DetectorTerm::op(TermKind::Range, {start, end}));
}

Id TermWriter::subscript(const PySubscript& s) {
  // Nested subscripts recurse through subscripted_variable without reaching expr, hence the check
  // here as well.
  check_stack();
  Id subs = expr_list(s.subscripts.items);
  Id variable = subscripted_variable(s.variable);
  Id ndim = add(DetectorTerm::number(count(s.ndim)));
  // The order of children is fixed by this list, not by the order of appending: the subscripts
  // were written first but come last, as the one-hot pattern expects.
  return add(DetectorTerm::op(TermKind::Subscript, {variable, ndim, subs}));
}

Id TermWriter::subscripted_variable(const SubscriptedVariable& v) {
  return std::visit(Overloaded{
                        [&](const PyPlaceholder& p) { return placeholder(p); },
                        [&](const Box<PyElement>& e) { return element(*e); },
                        [&](const Box<DecisionVar>& d) { return decision_var(*d); },
                        [&](const Box<PySubscript>& s) { return subscript(*s); },
                    },
                    v);
}

Id TermWriter::decision_var(const DecisionVar& d) {
  Id name = add(DetectorTerm::string(Symbol::intern(d.name)));
  // A scalar variable gets an empty list here, which the scalar one-hot pattern matches as (list).
  Id shape = expr_list(d.shape);
  Id kind = add(DetectorTerm::dvar_kind(d.kind));
  Id lower = bound(d.lower_bound);
  Id upper = bound(d.upper_bound);
  return add(DetectorTerm::op(TermKind::DecisionVar, {name, shape, kind, lower, upper}));
}

Id TermWriter::bound(const DecisionVarBound& b) {
  return std::visit(Overloaded{
                        [&](const Expression& e) { return expr(e); },
                        [&](const PyPlaceholder& p) { return placeholder(p); },
                        [&](const Box<PySubscript>& s) { return subscript(*s); },
                    },
                    b);
}

Id TermWriter::array_length(const PyArrayLength& a) {
  Id array = std::visit(Overloaded{
                            [&](const PyPlaceholder& p) { return placeholder(p); },
                            [&](const PyElement& e) { return element(e); },
                            [&](const PySubscript& s) { return subscript(s); },
                        },
                        a.array);
  Id axis = add(DetectorTerm::number(count(a.axis)));
  return add(DetectorTerm::op(TermKind::ArrayLength, {array, axis}));
}

// The ids are collected because the roots need not be adjacent or start at 0. In an empty writer,
// the product of 2 and 3 followed by 5 gives nodes 0 to 3, the ids 2 and 3, and the list as node
// 4.
Id TermWriter::expr_list(const std::vector<Expression>& items) {
  std::vector<Id> ids;
  ids.reserve(items.size());
  for (const Expression& e : items) ids.push_back(expr(e));
  return add(DetectorTerm::op(TermKind::List, ids));
}

Id TermWriter::element_list(const std::vector<PyElement>& items) {
  std::vector<Id> ids;
  ids.reserve(items.size());
  for (const PyElement& e : items) ids.push_back(element(e));
  return add(DetectorTerm::op(TermKind::List, ids));
}

Id TermWriter::constraint(const PyConstraint& c) {
  // The sense is a leaf of its own, as in a comparison, so may_show_one_hot can read it from child
  // 0 of the root.
  Id kind = add(DetectorTerm::comparison(c.to_condition().get<ComparisonOp>().kind));
  // The sides stay as written, so a constraint with 1 on the left keeps it there; plain_bindings
  // accepts either order.
  Id left = expr(c.left);
  Id right = expr(c.right);
  return add(DetectorTerm::op(TermKind::Constraint, {kind, left, right}));
}

TermList constraint_terms(const PyConstraint& c) {
  TermWriter w;
  w.constraint(c);
  // take needs an rvalue, and moving the list out is fine because the writer ends here.
  return std::move(w).take();
}

}  // namespace quennic::hints
