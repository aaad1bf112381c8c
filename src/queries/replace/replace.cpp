/*
 * Builds a copy of a model with parts exchanged as the `replacer_` hooks decide; the input is not
 * modified. `replace_expr` and `replace_conditional_expr` offer a node to the hooks and, where
 * nothing new comes back, rebuild it from its replaced parts. The methods for forall entries,
 * constraints, penalty terms and problems apply these two to their pieces and assemble new
 * records. If a hook or a constructor throws, the partial result is dropped.
 */
#include "queries/replace/replace.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "model/visitor.hpp"
#include "util/stack_guard.hpp"

namespace quennic {

// With a replacer that turns `a + b` into `c`, `(a + b) * 2` is offered whole and declined, then
// rebuilt: its term `a + b` becomes `c`, and the result is `c * 2`.
Expression ExprReplacer::replace_expr(const Expression& e) {
  check_stack();
  switch (e.kind()) {
    case ExprKind::NumberLit:
    case ExprKind::Placeholder:
    case ExprKind::Element:
    case ExprKind::DecisionVar:
      // For a leaf the hook's answer is final, and this class does not look inside it.
      return replacer_.expression(e);
    case ExprKind::Subscript:
    case ExprKind::ArrayLength:
    case ExprKind::UnaryOp:
    case ExprKind::BinaryOp:
    case ExprKind::CommutativeOp:
    case ExprKind::ReductionOp:
      break;
  }
  std::optional<Expression> offered = replacer_.try_expression(e);
  // An offer equal to `e` counts as none, so its parts are still visited. A real replacement is
  // returned as it is and not searched again, so a replacement that contains the original does not
  // recurse without end.
  if (offered && !(*offered == e)) return std::move(*offered);
  return rebuild(e);
}

Expression ExprReplacer::rebuild(const Expression& e) {
  return e.node().visit(Overloaded{
      // Leaves are never rebuilt.
      [&](const PyNumberLit&) { return e; },
      [&](const PyPlaceholder&) { return e; },
      [&](const PyElement&) { return e; },
      [&](const DecisionVar&) { return e; },
      [&](const PySubscript& s) -> Expression {
        using NewVariable = std::variant<PyPlaceholder, PyElement, DecisionVar>;
        // The subscripted variable goes through the hook for its own kind, not through
        // `replace_expr`, because the result must again be something that can be subscripted.
        NewVariable variable = std::visit(
            Overloaded{
                [&](const PyPlaceholder& p) -> NewVariable { return replacer_.placeholder(p); },
                [&](const Box<PyElement>& el) -> NewVariable { return replacer_.element(*el); },
                [&](const Box<DecisionVar>& d) -> NewVariable {
                  return replacer_.decision_var(*d);
                },
                [](const Box<PySubscript>&) -> NewVariable {
                  raise(ErrorKind::RuntimeError,
                        "Subscripted variable with subscript is not supported");
                },
            },
            s.variable);
        std::vector<Expression> items;
        items.reserve(s.subscripts.items.size());
        for (const Expression& item : s.subscripts.items) items.push_back(replace_expr(item));
        // Moves the record out of `variable`, which must not be read after this.
        SubscriptedVariable checked =
            std::visit([](auto& v) { return subscripted_variable(std::move(v)); }, variable);
        SubscriptList list = SubscriptList::try_from(std::move(items));
        return expr_from(PySubscript::try_new(std::move(checked), std::move(list)));
      },
      [&](const PyArrayLength& a) -> Expression {
        Array operand = std::visit(
            Overloaded{
                [&](const PyPlaceholder& p) -> Array { return replacer_.placeholder(p); },
                [&](const PyElement& el) -> Array { return replacer_.element(el); },
                [&](const PySubscript& s) -> Array { return replacer_.subscript(s); },
            },
            a.array);
        // Has to be worked out before the next step moves from `operand`. The index test comes
        // first because `std::get` throws when the two variants hold different types.
        bool unchanged =
            operand.index() == a.array.index() && std::visit(
                                                      [&](const auto& x) {
                                                        using T = std::decay_t<decltype(x)>;
                                                        return x == std::get<T>(a.array);
                                                      },
                                                      operand);
        Array checked = std::visit([](auto& x) { return array_from(std::move(x)); }, operand);
        // Returning `e` itself keeps everything the node carries, while a new node is built with
        // its last two arguments empty.
        if (unchanged) return e;
        return PyArrayLength::try_new(std::move(checked), a.axis, std::nullopt, std::nullopt);
      },
      [&](const UnaryOp& u) -> Expression {
        return UnaryOp::try_new(u.kind, replace_expr(u.operand));
      },
      [&](const BinaryOp& b) -> Expression {
        // Both sides are replaced in turn, left first, and the last field of the new node is left
        // empty instead of being taken from `b`.
        Expression left = replace_expr(b.left);
        Expression right = replace_expr(b.right);
        return BinaryOp{b.kind, std::move(left), std::move(right), std::nullopt};
      },
      [&](const CommutativeOp& c) -> Expression {
        // The terms keep their number and order: a term replaced by a sum stays one nested term in
        // the list.
        std::vector<Expression> terms;
        terms.reserve(c.terms.size());
        for (const Expression& t : c.terms) terms.push_back(replace_expr(t));
        return CommutativeOp{c.kind, std::move(terms), std::nullopt};
      },
      [&](const ReductionOp& r) -> Expression {
        // The locals fix the order in which the hooks run, since function arguments have no set
        // order. The index goes through `element`, but its uses as a leaf in the operand go
        // through `expression`, so a replacer must answer alike in both or the operand no longer
        // refers to the index.
        PyElement index = replacer_.element(r.index);
        std::optional<ConditionalExpr> condition;
        if (r.condition) condition = replace_conditional_expr(*r.condition);
        Expression operand = replace_expr(r.operand);
        return ReductionOp::try_new(r.kind, std::move(index), std::move(condition),
                                    std::move(operand));
      },
  });
}

ConditionalExpr ExprReplacer::replace_conditional_expr(const ConditionalExpr& c) {
  check_stack();
  // Conditions follow the same rule as expressions: a differing offer is final, and otherwise the
  // parts are rebuilt.
  std::optional<ConditionalExpr> offered = replacer_.try_condition(c);
  if (offered && !(*offered == c)) return std::move(*offered);
  if (const auto* cmp = c.get_if<ComparisonOp>()) {
    Expression left = replace_expr(cmp->left);
    Expression right = replace_expr(cmp->right);
    return ComparisonOp{cmp->kind, std::move(left), std::move(right), std::nullopt};
  }
  // `get` relies on a condition being either a comparison or a logical operation; a further kind
  // would need its own branch before this line.
  const LogicalOp& l = c.get<LogicalOp>();
  std::vector<ConditionalExpr> terms;
  terms.reserve(l.terms.size());
  for (const ConditionalExpr& t : l.terms) terms.push_back(replace_conditional_expr(t));
  return LogicalOp{l.kind, std::move(terms), std::nullopt};
}

Forall ExprReplacer::replace_forall(const Forall& entry) {
  PyElement element = replacer_.element(entry.element);
  std::optional<ConditionalExpr> condition;
  // An absent condition stays absent and is not offered to the replacer.
  if (entry.condition) condition = replace_conditional_expr(*entry.condition);
  return Forall{std::move(element), std::move(condition)};
}

namespace {

// Produces one entry per input entry, in the same order, and passes the whole through
// `forall_list_try_from`, as the entries may no longer fit together after replacement.
template <class F>
ForallList replace_list(const ForallList& list, F&& replace_entry) {
  std::vector<Forall> entries;
  entries.reserve(list.size());
  for (const Forall& f : list) entries.push_back(replace_entry(f));
  return forall_list_try_from(std::move(entries));
}

}  // namespace

// The two sides are offered separately, never the constraint as a whole; name and sense carry over
// unchanged.
PyConstraint ExprReplacer::replace_constraint(const PyConstraint& c) {
  Expression left = replace_expr(c.left);
  Expression right = replace_expr(c.right);
  ForallList forall = replace_list(c.forall, [&](const Forall& f) { return replace_forall(f); });
  return PyConstraint::try_new(c.name, c.sense, std::move(left), std::move(right),
                               std::move(forall));
}

PyCustomPenaltyTerm ExprReplacer::replace_penalty(const PyCustomPenaltyTerm& t) {
  Expression expression = replace_expr(t.expression);
  ForallList forall = replace_list(t.forall, [&](const Forall& f) { return replace_forall(f); });
  return PyCustomPenaltyTerm::try_new(t.name, std::move(expression), std::move(forall));
}

PyProblem ExprReplacer::replace_problem(const PyProblem& p) {
  Expression objective = replace_expr(p.objective());
  PyProblem::Constraints constraints;
  for (const auto& [key, c] : p.constraints()) {
    // The keys arrive in the source map's order, so the end is the right hint for each insertion
    // and spares a search.
    constraints.emplace_hint(constraints.end(), key, replace_constraint(c));
  }
  PyProblem::PenaltyTerms terms;
  for (const auto& [key, t] : p.custom_penalty_terms()) {
    terms.emplace_hint(terms.end(), key, replace_penalty(t));
  }
  return PyProblem::assemble(p.name, p.sense, std::move(objective), std::move(constraints),
                             std::move(terms), false);
}

}  // namespace quennic
