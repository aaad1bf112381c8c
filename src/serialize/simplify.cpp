/*
 * Rebuilds the term lists of additions and products without the nesting that custom LaTeX
 * preserved. `needs_flattening` looks at an operation's direct terms only; the two flattening
 * functions then recurse into nested operations of the same kind and return new lists, leaving
 * their input as it was.
 */
#include "serialize/simplify.hpp"

#include <iterator>

#include "util/stack_guard.hpp"

namespace quennic {

namespace {

const CommutativeOp* nested(const Expression& e, CommutativeOpKind kind) {
  const auto* c = e.get_if<CommutativeOp>();
  return c && c->kind == kind ? c : nullptr;
}

const BinaryOp* power(const Expression& e) {
  const auto* b = e.get_if<BinaryOp>();
  return b && b->kind == BinaryOpKind::Pow ? b : nullptr;
}

}  // namespace

bool needs_flattening(const CommutativeOp& op) {
  if (op.kind != CommutativeOpKind::Add && op.kind != CommutativeOpKind::Mul) return false;
  for (const Expression& t : op.terms) {
    if (t.custom_latex()) return true;
  }
  return false;
}

// Each nested level takes a native frame, hence the stack check. Zeros go last, since 2 and a
// nested -2 only become a zero once summed.
Terms flattened_sum_terms(const Terms& terms) {
  check_stack();
  Terms out;
  for (const Expression& t : terms) {
    if (const CommutativeOp* inner = nested(t, CommutativeOpKind::Add)) {
      for (const Expression& u : flattened_sum_terms(inner->terms)) add_terms::insert_term(out, u);
    } else {
      add_terms::insert_term(out, t);
    }
  }
  while (auto i = out.first(TermFact::ZeroLiteral)) out.erase(*i);
  return out;
}

Terms flattened_product_terms(const Terms& factors) {
  check_stack();
  Terms out;
  for (auto it = factors.begin(); it != factors.end(); ++it) {
    const Expression& t = *it;
    if (const BinaryOp* p = power(t)) {
      auto next = std::next(it);
      const BinaryOp* q = next != factors.end() ? power(*next) : nullptr;
      if (q && p->left == q->left) {
        out.push_back(BinaryOp{BinaryOpKind::Pow, p->left, add(p->right, q->right), std::nullopt});
        // Skips the merged neighbour, so a power joins at most one other: x^2, x^3, x^4 gives x^5,
        // x^4.
        it = next;
      } else {
        out.push_back(t);
      }
    } else if (const CommutativeOp* inner = nested(t, CommutativeOpKind::Mul)) {
      // With 2 already in `out`, a nested 3 * y gives 6, y. Its powers are not merged with those
      // outside.
      Terms flat = flattened_product_terms(inner->terms);
      if (auto c = mul_terms::pop_literal_term(flat)) mul_terms::mul_literal_term(out, *c);
      out.append(flat);
    } else {
      out.push_back(t);
    }
  }
  return out;
}

}  // namespace quennic
