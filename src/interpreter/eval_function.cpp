// Function evaluation into OMMX functions, and decision-variable
// registration.
//
// Terms are accumulated into one Function per evaluation: sums append their
// terms (scaled by the product of the enclosing factors) and the result is
// sorted and merged once. Scaling is passed down only where it gives the
// same numbers as multiplying the finished sum: a single decision variable
// (coefficient exactly 1) or a factor that is a power of two; any other
// product is evaluated into its own function first.
#include <cmath>
#include <limits>
#include <new>
#include <optional>

#include "error/error.hpp"
#include "interpreter/interpreter.hpp"
#include "model/print/printer.hpp"
#include "ommx/product.hpp"
#include "util/memory.hpp"
#include "util/numeric_conversion.hpp"
#include "util/stack_guard.hpp"
#include "util/text.hpp"

namespace quennic {

namespace {

[[noreturn]] void fail(std::string message) {
  raise(ErrorKind::InterpreterError, std::move(message));
}

std::size_t term_count(const Function& f) {
  return f.linear.size() + f.quadratic.size() + f.higher.size();
}

// Refuses the expansion of base ** n when it cannot be held: a base of t
// terms (the constant included) and degree d gives at most C(n + t - 1, t - 1)
// monomials of at most n * d ids each, and the expanded product is written
// out as an expression of as many factors first.
void check_power_size(const Function& base, std::uint64_t n) {
  std::uint64_t terms = term_count(base) + (base.constant != 0.0 ? 1 : 0);
  std::uint64_t degree = base.higher.empty() ? (base.quadratic.empty() ? 1 : 2) : 2;
  for (const Monomial& m : base.higher) degree = std::max<std::uint64_t>(degree, m.ids.size());
  // C(n + t - 1, t - 1), saturating.
  std::uint64_t monomials = 1;
  for (std::uint64_t k = 1; k < terms && monomials != UINT64_MAX; ++k) {
    std::uint64_t grown = n + k;
    std::uint64_t next;
    if (grown < n || __builtin_mul_overflow(monomials, grown, &next)) {
      monomials = UINT64_MAX;
    } else {
      monomials = next / k;
    }
  }
  const std::uint64_t each =
      saturating_mul(saturating_mul(n, degree), 2 * sizeof(Expression) + sizeof(std::uint64_t));
  check_holdable(monomials, each, "terms of a power");
}

}  // namespace

Function Interpreter::eval_expr(const Expression& e) {
  Function f;
  eval_expr_into(e, f);
  return f;
}

void Interpreter::eval_expr_into(const Expression& e, Function& f, const FunctionPlan* plan) {
  f.clear();
  f.constant = plan ? run_plan(*plan, f, 1.0) : accumulate(e, f, 1.0);
  if (term_count(f) > 1) f.merged = true;
  f.normalize();
}

double Interpreter::accumulate(const Expression& e, Function& acc, double scale) {
  guard_stack();
  if (!e.has_decision_var()) return scalar_of(e, true);
  switch (e.kind()) {
    case ExprKind::DecisionVar: {
      std::uint64_t id = decision_variable_to_id(e.get<DecisionVar>(), {});
      acc.raise_form(FnForm::Linear);
      if (scale != 0.0) acc.push_linear(id, scale);
      return 0.0;
    }
    case ExprKind::Subscript: {
      const auto& s = e.get<PySubscript>();
      if (!s.is_decision_var()) return scalar_of(e, true);
      std::array<std::uint64_t, 4> small;
      std::vector<std::uint64_t> big;
      auto idx = subscripts_into(s.subscripts.items, small, big);
      std::uint64_t id = decision_variable_to_id(*std::get<Box<DecisionVar>>(s.variable), idx);
      acc.raise_form(FnForm::Linear);
      if (scale != 0.0) acc.push_linear(id, scale);
      return 0.0;
    }
    case ExprKind::BinaryOp: {
      const auto& b = e.get<BinaryOp>();
      if (b.kind == BinaryOpKind::Mod) return scalar_of(e, false);
      Function f = power(b);
      const double constant = f.constant;
      acc.add_terms(std::move(f), scale);
      return constant;
    }
    case ExprKind::CommutativeOp: {
      const auto& c = e.get<CommutativeOp>();
      switch (c.kind) {
        case CommutativeOpKind::Add: {
          double constant = 0.0;
          for (const Expression& t : c.terms) constant += accumulate(t, acc, scale);
          return constant;
        }
        case CommutativeOpKind::Mul:
          return accumulate_product(c, acc, scale);
        case CommutativeOpKind::Min:
        case CommutativeOpKind::Max:
          fail("min and max operations are not supported for decision variables");
      }
      return 0.0;
    }
    case ExprKind::ReductionOp: {
      const auto& r = e.get<ReductionOp>();
      if (r.kind == ReductionOpKind::Sum) return sum_terms(r, nullptr, acc, scale);
      SetValues values = eval_set(r.index.belong_to);
      if (r.condition) values = filter(r.index.name, std::move(values), *r.condition);
      Function product = Function::constant_of(1.0);
      for (std::size_t i = 0, n = values.size(); i < n; ++i) {
        poll_.step();
        Binding bind(*this, r.index.name, values.at(i));
        product = multiply(std::move(product), eval_expr(r.operand), poll_);
      }
      const double constant = product.constant;
      acc.add_terms(std::move(product), scale);
      return constant;
    }
    // Literals, placeholders, elements, array lengths and unary operations
    // hold no decision variable.
    case ExprKind::NumberLit:
    case ExprKind::Placeholder:
    case ExprKind::Element:
    case ExprKind::ArrayLength:
    case ExprKind::UnaryOp:
      return scalar_of(e, true);
  }
  return 0.0;
}

double Interpreter::sum_terms(const ReductionOp& r, const FunctionPlan* body, Function& acc,
                              double scale) {
  SetValues values = eval_set(r.index.belong_to);
  if (r.condition) values = filter(r.index.name, std::move(values), *r.condition);
  // Every value adds a term (at least): refuse what cannot be held.
  check_holdable(acc.linear.size() + values.size(), sizeof(LinearTerm), "terms of a sum");
  std::optional<FunctionPlan> lowered;
  if (body) {
    body->forget_invariants();  // another run of the loop
  } else if (use_plans_ && values.size() > 1) {
    lowered = FunctionPlan::lower(r.operand, r.index.name);
    if (lowered) body = &*lowered;
  }
  double constant = 0.0;
  Binding bind(*this, r.index.name, InstanceDataValue());
  const std::size_t slot = bindings_.size() - 1;
  auto run = [&](std::size_t i) {
    poll_.step();
    bindings_[slot].value = values.at(i);
    constant += body ? run_plan(*body, acc, scale) : accumulate(r.operand, acc, scale);
  };
  // After the first value (which finds the variables and what does not
  // change in the loop), a batchable plan runs many numbers at once; where
  // that fails, one value at a time meets the failure in its place.
  constexpr std::size_t kBatch = 256;
  bool batch = body && body->batchable;
  for (std::size_t i = 0; batch && !values.is_range && i < values.values.size(); ++i) {
    batch = values.values[i].is_scalar();
  }
  const std::size_t n = values.size();
  if (n == 0) return constant;
  const std::size_t linear = acc.linear.size();
  const std::size_t quadratic = acc.quadratic.size();
  run(0);
  // Room for the other values at once, growing at least twofold so that sums
  // in sums do not grow the list a little at a time. A body whose inner sums
  // run over the same sets for every value adds about as many terms as the
  // first value did; else (the rows of a jagged array differ) what a value
  // adds is known only once it has run, and one term more per value left is
  // reserved. Either is an estimate (a condition may keep fewer terms): what
  // does not fit what the process can still take is shrunk to the estimate
  // alone, else nothing is reserved and the list grows as the terms come.
  const bool fixed = body && body->rows_fixed;
  auto room = [&](auto& terms, std::size_t before) {
    const std::size_t added = terms.size() - before;
    if (added == 0) return;
    const std::uint64_t more = fixed ? saturating_mul(added, n - 1) : n - 1;
    const std::uint64_t total = terms.size() + more < more ? UINT64_MAX : terms.size() + more;
    if (total <= terms.capacity()) return;
    std::uint64_t want = std::max<std::uint64_t>(total, 2 * terms.capacity());
    if (!can_take(saturating_mul(want, sizeof(terms[0])))) want = total;
    if (!can_take(saturating_mul(want, sizeof(terms[0])))) return;
    try {
      terms.reserve(want);
    } catch (const std::bad_alloc&) {
      // Refused all the same: the terms that do come are allocated as they come.
    }
  };
  room(acc.linear, linear);
  room(acc.quadratic, quadratic);
  for (std::size_t i = 1; i < n;) {
    const std::size_t to = batch ? std::min(n, i + kBatch) : i + 1;
    if (batch && run_plan_batch(*body, values, i, to, acc, scale, constant)) {
      i = to;
      continue;
    }
    for (; i < to; ++i) run(i);
  }
  return constant;
}

bool Interpreter::run_plan_batch(const FunctionPlan& plan, const SetValues& values,
                                 std::size_t from, std::size_t to, Function& acc, double scale,
                                 double& constant) {
  using Op = FunctionPlan::Scalar::Op;
  const std::size_t m = to - from;
  lanes_.resize(plan.scalars.size() * m);
  auto lane = [&](std::uint32_t step) { return lanes_.data() + step * m; };
  std::size_t variables = 0;
  for (const FunctionPlan::Factor& f : plan.factors) {
    if (!f.variable) continue;
    if (f.entry == FunctionPlan::kUnknown) return false;
    ++variables;
  }
  lane_ids_.resize(variables * m);
  try {
    // Every step for every value, children first (their steps come first).
    for (std::uint32_t k = 0; k < plan.scalars.size(); ++k) {
      const FunctionPlan::Scalar& s = plan.scalars[k];
      double* out = lane(k);
      if (s.op == Op::Literal || s.invariant) {
        std::fill(out, out + m, plan_value(plan, k));
        continue;
      }
      auto child = [&](std::uint32_t c) { return lane(plan.children[s.first + c]); };
      switch (s.op) {
        case Op::Element:  // the index (numbers): any other element is invariant
          for (std::size_t i = 0; i < m; ++i) {
            out[i] = values.is_range ? static_cast<double>(values.start + from + i)
                                     : values.values[from + i].scalar();
          }
          break;
        case Op::Sum:
          std::fill(out, out + m, s.expr_mode ? 0.0 : -0.0);
          for (std::uint32_t c = 0; c < s.count; ++c) {
            const double* x = child(c);
            for (std::size_t i = 0; i < m; ++i) out[i] += x[i];
          }
          break;
        case Op::Product:
          std::fill(out, out + m, 1.0);
          for (std::uint32_t c = 0; c < s.count; ++c) {
            const double* x = child(c);
            for (std::size_t i = 0; i < m; ++i) out[i] *= x[i];
          }
          break;
        case Op::Min:
        case Op::Max: {
          const bool min = s.op == Op::Min;
          std::fill(out, out + m,
                    min ? std::numeric_limits<double>::infinity()
                        : -std::numeric_limits<double>::infinity());
          for (std::uint32_t c = 0; c < s.count; ++c) {
            const double* x = child(c);
            for (std::size_t i = 0; i < m; ++i)
              out[i] = min ? std::fmin(out[i], x[i]) : std::fmax(out[i], x[i]);
          }
          break;
        }
        case Op::Unary: {
          const double* x = child(0);
          for (std::size_t i = 0; i < m; ++i)
            out[i] = apply_unary(static_cast<UnaryOpKind>(s.value), x[i]);
          break;
        }
        case Op::Pow:
        case Op::Mod: {
          const double* l = child(0);
          const double* r = child(1);
          for (std::size_t i = 0; i < m; ++i)
            out[i] = s.op == Op::Pow ? std::pow(l[i], r[i]) : std::fmod(l[i], r[i]);
          break;
        }
        case Op::Entry: {
          if (!s.data) {
            s.data =
                &get_instance_data(std::get<PyPlaceholder>(s.node->get<PySubscript>().variable));
          }
          std::array<std::uint64_t, 4> idx;
          for (std::size_t i = 0; i < m; ++i) {
            for (std::uint32_t c = 0; c < s.count; ++c) idx[c] = subscript_index(child(c)[i]);
            out[i] = s.data->get({idx.data(), s.count});
          }
          break;
        }
        default:
          return false;
      }
    }
    // The ids of the variable factors, value by value.
    std::uint64_t* ids = lane_ids_.data();
    for (std::size_t i = 0; i < m; ++i) {
      for (const FunctionPlan::Factor& f : plan.factors) {
        if (!f.variable) continue;
        std::array<std::uint64_t, 4> idx;
        for (std::uint32_t c = 0; c < f.count; ++c)
          idx[c] = subscript_index(lane(plan.children[f.first + c])[i]);
        const auto& entry = dvar_namespace_.entries()[f.entry];
        *ids++ = Namespace::id_of(entry.name, entry.range, {idx.data(), f.count});
      }
    }
  } catch (const Error&) {
    return false;
  }
  // The terms, as `run_plan` adds them for each value in turn.
  for (const FunctionPlan::Term& t : plan.terms) {
    if (t.variables) acc.raise_form(t.variables == 1 ? FnForm::Linear : FnForm::Quadratic);
  }
  const std::uint64_t* ids = lane_ids_.data();
  for (std::size_t i = 0; i < m; ++i) {
    poll_.step();
    double each = 0.0;
    for (const FunctionPlan::Term& t : plan.terms) {
      double value = 0.0;
      if (t.variables == 0) {
        value = lane(plan.factors[t.first].scalar)[i];
      } else {
        double coefficient = 1.0;
        std::uint64_t two[2];
        std::size_t n = 0;
        for (std::uint32_t k = t.first; k < t.first + t.count; ++k) {
          const FunctionPlan::Factor& f = plan.factors[k];
          if (f.variable) {
            two[n++] = *ids++;
          } else {
            coefficient *= lane(f.scalar)[i];
          }
        }
        if (coefficient != 0.0 && scale != 0.0) {
          if (n == 1) {
            acc.push_linear(two[0], coefficient * scale);
          } else {
            acc.push_quadratic(two[0], two[1], coefficient * scale);
          }
        }
      }
      each = plan.is_sum ? each + value : value;
    }
    constant += each;
  }
  return true;
}

double Interpreter::accumulate_product(const CommutativeOp& m, Function& acc, double scale) {
  std::size_t with_vars = 0;
  bool leaves = true;
  bool exact = true;
  const Expression* single = nullptr;
  for (const Expression& t : m.terms) {
    if (t.has_decision_var()) {
      ++with_vars;
      single = &t;
      if (!is_leaf_variable(t)) leaves = false;
    } else if (!exact_factor(t)) {
      exact = false;
    }
  }
  if (leaves) {
    // c * x * y * ...: one term, its coefficient the constant factors'
    // product in order.
    double coefficient = 1.0;
    std::array<std::uint64_t, 2> two;
    std::vector<std::uint64_t> ids;
    std::size_t n = 0;
    for (const Expression& t : m.terms) {
      if (!t.has_decision_var()) {
        coefficient *= scalar_of(t, true);
        continue;
      }
      std::uint64_t id;
      if (t.kind() == ExprKind::DecisionVar) {
        id = decision_variable_to_id(t.get<DecisionVar>(), {});
      } else {
        const auto& s = t.get<PySubscript>();
        std::array<std::uint64_t, 4> small;
        std::vector<std::uint64_t> big;
        auto idx = subscripts_into(s.subscripts.items, small, big);
        id = decision_variable_to_id(*std::get<Box<DecisionVar>>(s.variable), idx);
      }
      if (with_vars <= 2) {
        two[n++] = id;
      } else {
        ids.push_back(id);
      }
    }
    acc.raise_form(with_vars == 1   ? FnForm::Linear
                   : with_vars == 2 ? FnForm::Quadratic
                                    : FnForm::Polynomial);
    if (coefficient == 0.0 || scale == 0.0) return 0.0;
    double c = coefficient * scale;
    if (with_vars == 1) {
      acc.push_linear(two[0], c);
    } else if (with_vars == 2) {
      acc.push_quadratic(two[0], two[1], c);
    } else {
      acc.push_product(std::move(ids), c);
    }
    return 0.0;
  }
  if (with_vars == 1 && exact) {
    // Power-of-two literals times one composite factor: scaled in place.
    double k = 1.0;
    for (const Expression& t : m.terms) {
      if (&t != single) k *= scalar_of(t, true);
    }
    return k * accumulate(*single, acc, scale * k);
  }
  Function product = Function::constant_of(1.0);
  for (const Expression& t : m.terms) {
    if (!t.has_decision_var()) {
      product.scale(scalar_of(t, true));
    } else {
      product = multiply(std::move(product), eval_expr(t), poll_);
    }
  }
  const double constant = product.constant;
  acc.add_terms(std::move(product), scale);
  return constant;
}

[[gnu::always_inline]] inline std::span<const std::uint64_t> Interpreter::plan_indices(
    const FunctionPlan& plan, std::uint32_t first, std::uint32_t count,
    std::array<std::uint64_t, 4>& small, std::vector<std::uint64_t>& big) {
  std::uint64_t* out = small.data();
  if (count > small.size()) {
    big.resize(count);
    out = big.data();
  }
  for (std::uint32_t k = 0; k < count; ++k) {
    out[k] = subscript_index(plan_value(plan, plan.children[first + k]));
  }
  return {out, count};
}

double Interpreter::run_plan(const FunctionPlan& plan, Function& acc, double scale) {
  guard_stack();
  if (!plan.is_sum) return plan_term(plan, plan.terms[0], acc, scale);
  double constant = 0.0;
  for (const FunctionPlan::Term& t : plan.terms) constant += plan_term(plan, t, acc, scale);
  return constant;
}

// As `accumulate` takes a scalar, a decision variable or a product of
// leaves (`accumulate_product`).
double Interpreter::plan_term(const FunctionPlan& plan, const FunctionPlan::Term& t, Function& acc,
                              double scale) {
  if (t.sum) return sum_terms(*t.sum, &plan.nested[static_cast<std::size_t>(t.nested)], acc, scale);
  if (t.nested >= 0) {
    // Powers-of-two literals times one composite factor: scaled in place.
    double k = 1.0;
    for (std::uint32_t i = t.first; i < t.first + t.count; ++i) {
      k *= plan_value(plan, plan.factors[i].scalar);
    }
    return k * run_plan(plan.nested[static_cast<std::size_t>(t.nested)], acc, scale * k);
  }
  if (t.variables == 0) return plan_scalar(plan, plan.factors[t.first].scalar);
  double coefficient = 1.0;
  std::array<std::uint64_t, 2> two;
  std::vector<std::uint64_t> ids;
  std::size_t n = 0;
  std::array<std::uint64_t, 4> small;
  std::vector<std::uint64_t> big;
  for (std::uint32_t k = t.first; k < t.first + t.count; ++k) {
    const FunctionPlan::Factor& f = plan.factors[k];
    if (!f.variable) {
      coefficient *= plan_value(plan, f.scalar);
      continue;
    }
    auto idx = plan_indices(plan, f.first, f.count, small, big);
    // The variable's entry is found once per plan: it does not change while
    // the plan runs.
    if (f.entry == FunctionPlan::kUnknown) f.entry = variable_entry(*f.variable);
    const std::pair<double, double>* bounds = nullptr;
    if (f.literal_bounds && f.variable->kind != DecisionVarKind::Binary) {
      // Literal bounds: the same pair for every entry, evaluated once.
      if (!f.bounds) {
        f.bounds = {eval_bound(f.variable->lower_bound, idx),
                    eval_bound(f.variable->upper_bound, idx)};
      }
      bounds = &*f.bounds;
    }
    // A binary variable has no bounds to record: its id alone.
    const std::uint64_t id = f.variable->kind == DecisionVarKind::Binary
                                 ? Namespace::id_of(dvar_namespace_.entries()[f.entry].name,
                                                    dvar_namespace_.entries()[f.entry].range, idx)
                                 : entry_to_id(*f.variable, f.entry, idx, bounds);
    if (t.variables <= 2) {
      two[n++] = id;
    } else {
      ids.push_back(id);
    }
  }
  acc.raise_form(t.variables == 1   ? FnForm::Linear
                 : t.variables == 2 ? FnForm::Quadratic
                                    : FnForm::Polynomial);
  if (coefficient == 0.0 || scale == 0.0) return 0.0;
  double c = coefficient * scale;
  if (t.variables == 1) {
    acc.push_linear(two[0], c);
  } else if (t.variables == 2) {
    acc.push_quadratic(two[0], two[1], c);
  } else {
    acc.push_product(std::move(ids), c);
  }
  return 0.0;
}

double Interpreter::plan_scalar(const FunctionPlan& plan, std::uint32_t step) {
  guard_stack();
  using Op = FunctionPlan::Scalar::Op;
  const FunctionPlan::Scalar& s = plan.scalars[step];
  switch (s.op) {
    case Op::Literal:
      return s.value;
    case Op::Unary:
      return apply_unary(static_cast<UnaryOpKind>(s.value),
                         plan_value(plan, plan.children[s.first]));
    case Op::Pow:
    case Op::Mod: {
      double l = plan_value(plan, plan.children[s.first]);
      double r = plan_value(plan, plan.children[s.first + 1]);
      return s.op == Op::Pow ? std::pow(l, r) : std::fmod(l, r);
    }
    case Op::Min:
    case Op::Max: {
      const bool min = s.op == Op::Min;
      double acc =
          min ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
      for (std::uint32_t k = 0; k < s.count; ++k) {
        double v = plan_value(plan, plan.children[s.first + k]);
        acc = min ? std::fmin(acc, v) : std::fmax(acc, v);
      }
      return acc;
    }
    case Op::Sum: {
      double acc = s.expr_mode ? 0.0 : -0.0;
      for (std::uint32_t k = 0; k < s.count; ++k)
        acc += plan_value(plan, plan.children[s.first + k]);
      return acc;
    }
    case Op::Product: {
      double acc = 1.0;
      for (std::uint32_t k = 0; k < s.count; ++k)
        acc *= plan_value(plan, plan.children[s.first + k]);
      return acc;
    }
    default:
      return plan_lookup(plan, step);
  }
}

// The steps that look up bindings or instance data, and walked nodes: apart
// from the arithmetic, which runs far more often.
double Interpreter::plan_lookup(const FunctionPlan& plan, std::uint32_t step) {
  using Op = FunctionPlan::Scalar::Op;
  const FunctionPlan::Scalar& s = plan.scalars[step];
  switch (s.op) {
    case Op::Element: {
      // The binding found last time while the bindings keep their layout
      // (they do across the instances of a family and the terms of a sum).
      if (s.slot >= bindings_.size() || s.layout != bindings_.size() ||
          bindings_[s.slot].name.data() != s.bound_name) {
        const std::string& name = s.node->get<PyElement>().name;
        get_element(name);  // "Unbound element ..."
        std::size_t k = bindings_.size();
        while (!same_text(bindings_[--k].name, name)) {
        }
        s.slot = k;
        s.layout = bindings_.size();
        s.bound_name = bindings_[k].name.data();
      }
      const InstanceDataValue& v = bindings_[s.slot].value;
      if (v.is_scalar()) return v.scalar();
      break;
    }
    case Op::Entry: {
      std::array<std::uint64_t, 4> small;
      std::vector<std::uint64_t> big;
      auto idx = plan_indices(plan, s.first, s.count, small, big);
      if (!s.data) {
        s.data = &get_instance_data(std::get<PyPlaceholder>(s.node->get<PySubscript>().variable));
      }
      return s.data->get(idx);
    }
    case Op::Data: {
      if (!s.data) s.data = &get_instance_data(s.node->get<PyPlaceholder>());
      const InstanceDataValue& v = *s.data;
      if (v.is_scalar()) return v.scalar();
      break;
    }
    case Op::Length: {
      const auto& a = s.node->get<PyArrayLength>();
      if (!s.data) s.data = &get_instance_data(std::get<0>(a.array));
      return static_cast<double>(s.data->array_length({}, s.first));
    }
    default:
      break;
  }
  // The tree walk, which also raises its own message.
  return scalar_of(*s.node, s.expr_mode);
}

Function Interpreter::power(const BinaryOp& p) {
  if (!p.left.has_decision_var()) return Function::constant_of(scalar_of(Expression(p), false));
  double exponent = eval_scalar(p.right);
  std::uint64_t n;
  try {
    n = truncate_to_usize(exponent);
  } catch (const Error&) {
    fail(
        "The exponent of the power operator must be a non-negative integer when the base "
        "contains decision variables, but got " +
        float_text(exponent) + " on the base `" + to_text(p.left) + "`");
  }
  if (n == 0) return Function::constant_of(1.0);
  if (n == 1) return eval_expr(p.left);
  if (n == 2) return eval_expr(mul(p.left, p.left));
  check_power_size(eval_expr(p.left), n);
  Expression accumulator = literal(1.0);
  Expression square = p.left;
  while (n >= 2) {
    if (n % 2 == 1) accumulator = mul(accumulator, square);
    square = mul(square, square);
    n /= 2;
  }
  return eval_expr(mul(accumulator, square));
}

std::size_t Interpreter::variable_entry(const DecisionVar& v) {
  auto slot = cache_slot(&v, var_cache_.size());
  VarCache& c = var_cache_[slot];
  if (c.key == &v && c.shape == v.shape.data()) {
    const auto& entry = dvar_namespace_.entries()[c.entry];
    if (entry.range.kind == v.kind && same_text(entry.name, v.name)) return c.entry;
  }
  Shape shape = eval_shape(v);
  std::size_t index;
  if (auto found = dvar_namespace_.find(v.name)) {
    index = *found;
    const IdRange& r = dvar_namespace_.entries()[index].range;
    if (r.kind != v.kind || r.shape != shape) {
      fail("Decision variable '" + v.name + "' is already registered as " +
           std::string(kind_text(r.kind)) + " with " + shape_debug(r.shape) + ", but is used as " +
           std::string(kind_text(v.kind)) + " with " + shape_debug(shape));
    }
  } else {
    index = dvar_namespace_.register_variable(v.name, v.kind, std::move(shape));
  }
  c = {&v, v.shape.data(), index};
  return index;
}

std::uint64_t Interpreter::decision_variable_to_id(const DecisionVar& v,
                                                   std::span<const std::uint64_t> subscript) {
  return entry_to_id(v, variable_entry(v), subscript);
}

std::uint64_t Interpreter::entry_to_id(const DecisionVar& v, std::size_t index,
                                       std::span<const std::uint64_t> subscript,
                                       const std::pair<double, double>* bounds) {
  const auto& entry = dvar_namespace_.entries()[index];
  std::uint64_t id = Namespace::id_of(entry.name, entry.range, subscript);
  if (v.kind != DecisionVarKind::Binary) {
    if (bounds) {
      dvar_namespace_.set_bounds(id, bounds->first, bounds->second);
    } else {
      double lower = eval_bound(v.lower_bound, subscript);
      double upper = eval_bound(v.upper_bound, subscript);
      dvar_namespace_.set_bounds(id, lower, upper);
    }
  }
  return id;
}

double Interpreter::eval_bound(const DecisionVarBound& b, std::span<const std::uint64_t> entry) {
  return std::visit(
      Overloaded{
          [&](const Expression& e) {
            if (auto* lit = literal_value(e)) {
              if (!is_integer(*lit)) return std::get<1>(*lit);
              // Exactly representable: what the walk gives,
              // without the walk.
              double d = static_cast<double>(std::get<0>(*lit));
              if (d < 9223372036854775808.0 && static_cast<std::int64_t>(d) == std::get<0>(*lit))
                return d;
            }
            return eval_scalar(e);
          },
          // An array placeholder is read at the entry's subscript.
          [&](const PyPlaceholder& p) {
            const InstanceDataValue& v = get_instance_data(p);
            return p.ndim == 0 ? v.get({}) : v.get(entry);
          },
          // A subscripted placeholder with dimensions left is completed by
          // the entry's subscript.
          [&](const Box<PySubscript>& boxed) {
            const PySubscript& s = *boxed;
            std::vector<std::uint64_t> idx = eval_subscripts(s.subscripts.items);
            if (s.ndim > 0) idx.insert(idx.end(), entry.begin(), entry.end());
            return variable_value(s.variable).get(idx);
          },
      },
      b);
}

}  // namespace quennic
