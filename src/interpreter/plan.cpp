/*
 * Lowers expression trees to flat plans whose terms, factors and scalar steps refer to one another
 * by index. lower_plan splits a top-level sum into terms, Lowering::term splits a term into
 * factors, and Lowering::scalar turns operands into steps; sums and scaled composites get nested
 * plans by calling lower_plan again. A form that does not fit yields no plan at all, whereas a
 * scalar without a step of its own becomes a Walk step. Plans keep pointers to the expression's
 * nodes, so the expression must outlive them unchanged.
 */
#include "interpreter/plan.hpp"

#include <cmath>
#include <initializer_list>
#include <span>
#include <string_view>
#include <tuple>

#include "error/error.hpp"
#include "model/name_check.hpp"
#include "util/numeric_conversion.hpp"
#include "util/stack_guard.hpp"

namespace quennic {

namespace {

// Scalars, sums and scaled factors nested deeper than this are walked as
// they stand.
constexpr int kMaxDepth = 16;

// Declared ahead because Lowering calls it for nested plans while it in turn builds a Lowering.
std::optional<FunctionPlan> lower_plan(const Expression& e, std::string_view loop_index,
                                       int nesting);

// Fills one plan. Its methods only append, and a caller that gets false has to discard the plan,
// since entries added before the failure stay in it.
struct Lowering {
  FunctionPlan& plan;
  // The index of the sum the plan runs for (empty for a constraint family).
  std::string_view loop_index;
  // How many plans this one is nested in.
  int nesting = 0;

  // Whether the step reads neither the loop's index nor anything walked.
  bool independent(std::uint32_t step) const {
    using Op = FunctionPlan::Scalar::Op;
    const FunctionPlan::Scalar& s = plan.scalars[step];
    // What a walked node reads is not known here, so it counts as dependent.
    if (s.op == Op::Walk) return false;
    // Only the plan's own index counts; an element of another name stays independent.
    if (s.op == Op::Element && s.node->get<PyElement>().name == loop_index) return false;
    if (s.op == Op::Length) return true;  // `first` is the axis
    for (std::uint32_t k = 0; k < s.count; ++k) {
      // One dependent operand is enough: with loop index i, d[i] depends on it through its
      // subscript step.
      if (!independent(plan.children[s.first + k])) return false;
    }
    return true;
  }

  // Marks the scalars that do not depend on the loop's index (none without
  // one): they are evaluated once per run of the loop.
  void mark_invariants() {
    if (loop_index.empty()) return;
    for (std::uint32_t k = 0; k < plan.scalars.size(); ++k) {
      // A literal already carries its value in the step, so it is not marked.
      plan.scalars[k].invariant =
          plan.scalars[k].op != FunctionPlan::Scalar::Op::Literal && independent(k);
    }
  }

  std::uint32_t scalar(const Expression& e, bool expr_mode, int depth) {
    check_stack();  // each level of an operand is lowered by recursion
    using Op = FunctionPlan::Scalar::Op;
    // The step starts out as a walk of the node. A case that breaks off early, or a node at the
    // depth limit, leaves it so.
    FunctionPlan::Scalar s{Op::Walk, expr_mode, 0.0, 0, 0, &e};
    if (depth < kMaxDepth) {
      switch (e.kind()) {
        case ExprKind::NumberLit: {
          const NumericValue& v = e.get<PyNumberLit>().value;
          if (!is_integer(v)) {
            s = {Op::Literal, expr_mode, std::get<1>(v), 0, 0, &e};
          } else {
            try {
              s = {Op::Literal, expr_mode, int_to_float(std::get<0>(v)), 0, 0, &e};
            } catch (const Error&) {
              // Walked: the walk raises the conversion's message.
            }
          }
          break;
        }
        case ExprKind::Element:
          s.op = Op::Element;
          break;
        case ExprKind::Placeholder:
          s.op = Op::Data;
          break;
        case ExprKind::ArrayLength: {
          const auto& a = e.get<PyArrayLength>();
          // The axis is kept in the 32-bit `first`, so a larger one stays a walk, as does the
          // length of anything but a placeholder itself.
          if (!std::holds_alternative<PyPlaceholder>(a.array) || a.axis > UINT32_MAX) break;
          s.op = Op::Length;
          s.first = static_cast<std::uint32_t>(a.axis);
          break;
        }
        case ExprKind::UnaryOp: {
          const auto& u = e.get<UnaryOp>();
          std::tie(s.first, s.count) = list({&u.operand}, false, depth);
          s.op = Op::Unary;
          // A unary step has no constant, so `value` carries the operator's kind instead.
          s.value = static_cast<double>(u.kind);
          break;
        }
        case ExprKind::BinaryOp: {
          const auto& b = e.get<BinaryOp>();
          // Every kind other than Pow becomes Mod, so a further kind would need its own case here.
          s.op = b.kind == BinaryOpKind::Pow ? Op::Pow : Op::Mod;
          std::tie(s.first, s.count) = list({&b.left, &b.right}, false, depth);
          break;
        }
        case ExprKind::Subscript: {
          const auto& sub = e.get<PySubscript>();
          // Only subscripts of a placeholder itself become Entry steps.
          if (!std::holds_alternative<PyPlaceholder>(sub.variable)) break;
          s.op = Op::Entry;
          std::tie(s.first, s.count) = list(sub.subscripts.items, false, depth);
          break;
        }
        case ExprKind::CommutativeOp: {
          const auto& c = e.get<CommutativeOp>();
          // By kind: Add, Mul, Min, Max.
          constexpr Op kOps[] = {Op::Sum, Op::Product, Op::Min, Op::Max};
          // The kind's number indexes kOps, so the array must keep the order of the enumerators.
          s.op = kOps[static_cast<std::size_t>(c.kind)];
          // Min and max evaluate their terms as plain scalars.
          bool mode = s.op == Op::Sum || s.op == Op::Product ? expr_mode : false;
          std::tie(s.first, s.count) = list(c.terms, mode, depth);
          break;
        }
        default:
          break;
      }
    }
    // Operands are lowered first, so a step's children have smaller numbers. For 2 * n in an empty
    // plan, 2 is step 0, n is step 1, `children` holds [0, 1], and the product is step 2 with
    // first 0 and count 2.
    plan.scalars.push_back(s);
    return static_cast<std::uint32_t>(plan.scalars.size() - 1);
  }

  // The scalars of `items` (a vector or the terms of a sum), their steps
  // listed together in `children`.
  template <class List>
  std::pair<std::uint32_t, std::uint32_t> list(const List& items, bool expr_mode, int depth) {
    std::vector<const Expression*> refs;
    refs.reserve(items.size());
    for (const Expression& x : items) refs.push_back(&x);
    return list(std::span<const Expression* const>(refs), expr_mode, depth);
  }
  // The steps refer to the nodes themselves, never to copies.
  std::pair<std::uint32_t, std::uint32_t> list(std::span<const Expression* const> items,
                                               bool expr_mode, int depth) {
    // Gathered locally because lowering an item may append its own operands to `children`. Writing
    // there directly would mix the two lists, while a step can only refer to one unbroken run.
    std::vector<std::uint32_t> steps;
    steps.reserve(items.size());
    for (const Expression* x : items) steps.push_back(scalar(*x, expr_mode, depth + 1));
    auto first = static_cast<std::uint32_t>(plan.children.size());
    plan.children.insert(plan.children.end(), steps.begin(), steps.end());
    return {first, static_cast<std::uint32_t>(steps.size())};
  }
  std::pair<std::uint32_t, std::uint32_t> list(std::initializer_list<const Expression*> items,
                                               bool expr_mode, int depth) {
    return list(std::span<const Expression* const>(items.begin(), items.size()), expr_mode, depth);
  }

  // A decision variable or a subscript of one.
  bool variable(const Expression& e, FunctionPlan::Factor& f) {
    if (e.kind() == ExprKind::DecisionVar) {
      f.variable = &e.get<DecisionVar>();
    } else {
      auto* s = e.get_if<PySubscript>();
      if (!s || !s->is_decision_var()) return false;
      f.variable = &std::get<Box<DecisionVar>>(s->variable).get();
      // Subscripts are plain numbers, so they are lowered outside expression mode, with the depth
      // counted afresh.
      std::tie(f.first, f.count) = list(s->subscripts.items, false, 0);
    }
    auto literal = [](const DecisionVarBound& b) {
      auto* e = std::get_if<Expression>(&b);
      return e && literal_value(*e);
    };
    // Needs both bounds to be literal numbers; a bound that is a placeholder, or no expression at
    // all, clears it.
    f.literal_bounds = literal(f.variable->lower_bound) && literal(f.variable->upper_bound);
    return true;
  }

  // A product of exact factors and one composite factor with decision
  // variables: the factors in order, the composite one planned apart.
  bool scaled(const CommutativeOp& m, FunctionPlan::Term& t) {
    const Expression* single = nullptr;
    for (const Expression& x : m.terms) {
      if (x.has_decision_var()) {
        // 2 * (x + y) is planned as the factor 2 with a nested plan for x + y. (x + y) * (x - y)
        // and x * (y + z) have two terms with decision variables and are refused.
        if (single) return false;
        single = &x;
      } else if (!exact_factor(x)) {
        return false;
      }
    }
    // `single` is set, since term comes here only after finding a composite term with decision
    // variables. The inner plan gets no loop index, so none of its own steps are marked invariant.
    auto inner = lower_plan(*single, {}, nesting + 1);
    if (!inner) return false;
    for (const Expression& x : m.terms) {
      if (&x == single) continue;
      FunctionPlan::Factor f;
      f.scalar = scalar(x, true, 0);
      plan.factors.push_back(f);
    }
    t.nested = static_cast<std::int32_t>(plan.nested.size());
    plan.nested.push_back(std::move(*inner));
    return true;
  }

  bool term(const Expression& e) {
    FunctionPlan::Term t;
    // A term's factors are one unbroken run: it starts here, and the count is the growth of the
    // vector by the end. Nested plans have vectors of their own and do not disturb it.
    t.first = static_cast<std::uint32_t>(plan.factors.size());
    // Without decision variables the whole expression is one scalar factor, even if it is itself a
    // product.
    if (!e.has_decision_var()) {
      FunctionPlan::Factor f;
      f.scalar = scalar(e, true, 0);
      plan.factors.push_back(f);
    } else if (auto* r = e.get_if<ReductionOp>(); r && r->kind == ReductionOpKind::Sum) {
      // The body is planned for its own index. The term then has no factors, only the sum and its
      // nested plan.
      auto body = lower_plan(r->operand, r->index.name, nesting + 1);
      if (!body) return false;
      t.sum = r;
      t.nested = static_cast<std::int32_t>(plan.nested.size());
      plan.nested.push_back(std::move(*body));
    } else if (auto* m = e.get_if<CommutativeOp>(); m && m->kind == CommutativeOpKind::Mul) {
      bool leaves = true;
      for (const Expression& x : m->terms) {
        if (x.has_decision_var() && !is_leaf_variable(x)) leaves = false;
      }
      if (!leaves) {
        if (!scaled(*m, t)) return false;
        t.count = static_cast<std::uint32_t>(plan.factors.size()) - t.first;
        plan.terms.push_back(t);
        return true;
      }
      // For 3 * x[i] * y[i] this makes three factors, two of them counted in `variables`.
      for (const Expression& x : m->terms) {
        FunctionPlan::Factor f;
        if (!x.has_decision_var()) {
          f.scalar = scalar(x, true, 0);
        } else if (variable(x, f)) {
          ++t.variables;
        } else {
          return false;
        }
        plan.factors.push_back(f);
      }
    } else {
      FunctionPlan::Factor f;
      // Whatever is left must be a variable; a power of one, for example, refuses the whole plan.
      if (!variable(e, f)) return false;
      ++t.variables;
      plan.factors.push_back(f);
    }
    t.count = static_cast<std::uint32_t>(plan.factors.size()) - t.first;
    plan.terms.push_back(t);
    return true;
  }
};

// The nodes of a condition, terms before the operation that joins them.
struct ConditionLowering {
  ConditionPlan& plan;
  Lowering scalars;

  std::optional<std::uint32_t> node(const ConditionalExpr& c, int depth) {
    // Too deep a condition gives up the whole plan, unlike a scalar, which falls back to a walk.
    if (depth >= kMaxDepth) return std::nullopt;
    ConditionPlan::Node n;
    if (auto* cmp = c.get_if<ComparisonOp>()) {
      n.kind = static_cast<std::uint8_t>(cmp->kind);
      // In a comparison `first` and `count` are the steps of the left and right sides; in a
      // logical node they are a run in plan.terms.
      n.first = scalars.scalar(cmp->left, false, 0);
      n.count = scalars.scalar(cmp->right, false, 0);
    } else {
      const auto& l = c.get<LogicalOp>();
      std::vector<std::uint32_t> terms;
      terms.reserve(l.terms.size());
      for (const ConditionalExpr& t : l.terms) {
        auto term = node(t, depth + 1);
        if (!term) return std::nullopt;
        terms.push_back(*term);
      }
      n.logical = true;
      n.kind = static_cast<std::uint8_t>(l.kind);
      n.first = static_cast<std::uint32_t>(plan.terms.size());
      n.count = static_cast<std::uint32_t>(terms.size());
      plan.terms.insert(plan.terms.end(), terms.begin(), terms.end());
    }
    plan.nodes.push_back(n);
    return static_cast<std::uint32_t>(plan.nodes.size() - 1);
  }
};

}  // namespace

std::optional<ConditionPlan> ConditionPlan::lower(const ConditionalExpr& c,
                                                  std::string_view loop_index) {
  ConditionPlan plan;
  // plan.scalars is itself a FunctionPlan, of which a condition fills only the steps and their
  // children.
  ConditionLowering lowering{plan, Lowering{plan.scalars, loop_index}};
  auto root = lowering.node(c, 0);
  if (!root) return std::nullopt;
  lowering.scalars.mark_invariants();
  plan.root = *root;
  return plan;
}

bool is_leaf_variable(const Expression& e) {
  if (e.kind() == ExprKind::DecisionVar) return true;
  auto* s = e.get_if<PySubscript>();
  return s && s->is_decision_var();
}

// Accepts zero and plus or minus a power of two. Multiplying by a power of two changes only the
// exponent, so barring overflow and underflow it does not round.
bool exact_factor(const Expression& e) {
  auto* v = literal_value(e);
  if (!v) return false;
  double d = to_double(*v);
  // The integer must survive the conversion: 9007199254740993 comes back as 9007199254740992 and
  // is refused.
  if (is_integer(*v) && static_cast<std::int64_t>(d) != std::get<0>(*v)) return false;
  // frexp gives 0 for zero, which the last test would refuse.
  if (d == 0.0) return true;
  int exp;
  // frexp yields a fraction from 0.5 up to 1: 8 is 0.5 * 2^4 and passes, 6 is 0.75 * 2^3 and does
  // not.
  return std::isfinite(d) && std::fabs(std::frexp(d, &exp)) == 0.5;
}

namespace {

// Whether no sum or product inside `e` runs over a set that uses the element
// named `index`.
bool sets_fixed(const Expression& e, std::string_view index) {
  // In a loop over i, an inner sum over j in d[i] makes this false, because its set changes with
  // i.
  for (const PyElement& inner : extract_elements(e).bound) {
    if (extract_elements(Expression(inner)).names(index)) return false;
  }
  return true;
}

}  // namespace

std::optional<FunctionPlan> FunctionPlan::lower(const Expression& e, std::string_view loop_index) {
  return lower_plan(e, loop_index, 0);
}

namespace {

std::optional<FunctionPlan> lower_plan(const Expression& e, std::string_view loop_index,
                                       int nesting) {
  if (nesting >= kMaxDepth) return std::nullopt;
  check_stack();  // a scaled factor is planned by lowering it in turn
  FunctionPlan plan;
  Lowering lowering{plan, loop_index, nesting};
  auto* add = e.get_if<CommutativeOp>();
  // A sum without decision variables, such as n + 1, is not split; it becomes a single scalar term
  // and is_sum stays unset.
  if (e.has_decision_var() && add && add->kind == CommutativeOpKind::Add) {
    plan.is_sum = true;
    for (const Expression& t : add->terms) {
      if (!lowering.term(t)) return std::nullopt;
    }
  } else if (!lowering.term(e)) {
    return std::nullopt;
  }
  // Must follow the lowering of all terms, as it marks only the steps that exist by now.
  lowering.mark_invariants();
  if (!loop_index.empty()) {
    plan.rows_fixed = sets_fixed(e, loop_index);
    // The tests below can only clear the flag. A term d[i, j] * q[i] * q[j] with binary q keeps
    // it; a third variable, a nested plan, a walked step or more than four subscripts clears it.
    plan.batchable = true;
    for (const FunctionPlan::Term& t : plan.terms) {
      if (t.nested >= 0 || t.variables > 2) plan.batchable = false;
    }
    for (const FunctionPlan::Factor& f : plan.factors) {
      if (f.variable && f.variable->kind != DecisionVarKind::Binary) plan.batchable = false;
      if (f.count > 4) plan.batchable = false;
    }
    for (const FunctionPlan::Scalar& x : plan.scalars) {
      if (x.op == FunctionPlan::Scalar::Op::Walk) plan.batchable = false;
      if (x.op == FunctionPlan::Scalar::Op::Entry && x.count > 4) plan.batchable = false;
    }
  }
  return plan;
}

}  // namespace

void FunctionPlan::forget_invariants() const {
  // Resets the steps of this plan only, not those of nested plans. It works on a const plan
  // because the memo is mutable.
  for (const Scalar& s : scalars) s.memo.reset();
}

}  // namespace quennic
