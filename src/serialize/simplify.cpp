#include "serialize/simplify.hpp"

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

std::vector<Expression> flattened_sum_terms(const std::vector<Expression>& terms) {
  check_stack();
  std::vector<Expression> out;
  for (const Expression& t : terms) {
    if (const CommutativeOp* inner = nested(t, CommutativeOpKind::Add)) {
      for (Expression& u : flattened_sum_terms(inner->terms)) {
        add_terms::insert_term(out, std::move(u));
      }
    } else {
      add_terms::insert_term(out, t);
    }
  }
  std::erase_if(out, [](const Expression& t) {
    const NumericValue* v = literal_value(t);
    return v && is_zero(*v);
  });
  return out;
}

std::vector<Expression> flattened_product_terms(const std::vector<Expression>& factors) {
  check_stack();
  std::vector<Expression> out;
  for (std::size_t k = 0; k < factors.size(); ++k) {
    const Expression& t = factors[k];
    if (const BinaryOp* p = power(t)) {
      const BinaryOp* q = k + 1 < factors.size() ? power(factors[k + 1]) : nullptr;
      if (q && p->left == q->left) {
        out.push_back(BinaryOp{BinaryOpKind::Pow, p->left, add(p->right, q->right), std::nullopt});
        ++k;
      } else {
        out.push_back(t);
      }
    } else if (const CommutativeOp* inner = nested(t, CommutativeOpKind::Mul)) {
      std::vector<Expression> flat = flattened_product_terms(inner->terms);
      if (auto c = mul_terms::pop_literal_term(flat)) mul_terms::mul_literal_term(out, *c);
      for (Expression& u : flat) out.push_back(std::move(u));
    } else {
      out.push_back(t);
    }
  }
  return out;
}

}  // namespace quennic
