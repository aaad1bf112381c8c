// Scalar, set and condition evaluation, and the look-ups they share.
#include <cmath>
#include <limits>

#include "error/error.hpp"
#include "interpreter/interpreter.hpp"
#include "util/numeric_conversion.hpp"
#include "util/stack_guard.hpp"
#include "util/text.hpp"

namespace quennic {

namespace {

[[noreturn]] void fail(std::string message) {
  raise(ErrorKind::InterpreterError, std::move(message));
}

[[noreturn]] void fail_decision_var(const std::string& name) {
  fail("Interpreter tried to evaluate the decision variable '" + name +
       "' as a determined scalar.");
}

// Sets beyond this many values cannot be held or iterated in useful time.
constexpr std::uint64_t kMaxSetSize = std::uint64_t{1} << 32;
// Counts at or above this saturate to 2^64 - 1 as indices.
constexpr double kTwoTo64 = 18446744073709551616.0;

std::uint64_t to_index(double v) {
  return subscript_index(v);
}

// The values start, ..., end - 1; `end_value` is the end as evaluated, named
// in the message when the saturated count would misstate it (inf, 1e300).
SetValues range_set(std::uint64_t start, std::uint64_t end, double end_value) {
  SetValues s;
  s.start = start;
  // An end below the start is raised to the start, so the unsigned difference below cannot wrap:
  // start 5 and end 3 give 5 to 5, an empty set.
  s.end = end > start ? end : start;
  // Exactly 2^32 values still pass; one more is refused before anything iterates over them.
  if (s.end - s.start > kMaxSetSize) {
    std::string count =
        end_value >= kTwoTo64 ? float_text(end_value) : std::to_string(s.end - s.start);
    // The kind matters: `count_hinted_ids` catches MemoryError from a set to drop a hint, while it
    // rethrows this kind anywhere else.
    raise(ErrorKind::MemoryError, "a set of " + count + " values is too large to hold");
  }
  return s;
}

// A scalar n stands for the set 0, ..., n - 1 and stays a range, with no values stored; an array
// stands for its rows, which are held one by one.
SetValues iterate(const InstanceDataValue& v) {
  if (v.is_scalar()) return range_set(0, scalar_count(v.scalar()), v.scalar());
  SetValues s;
  s.is_range = false;
  s.values = v.rows();
  return s;
}

double literal_to_float(const NumericValue& v) {
  if (!is_integer(v)) return std::get<1>(v);
  try {
    return int_to_float(std::get<0>(v));
  } catch (const Error& e) {
    // The conversion error is raised again as an InterpreterError, so callers that sort errors by
    // kind treat it like other evaluation failures.
    fail("ModelingError: " + e.message());
  }
}

}  // namespace

// Arguments outside a function's domain are not refused here: the logarithm of 0 gives -inf and
// that of -1 gives NaN, and both travel on as ordinary doubles to the caller.
double apply_unary(UnaryOpKind k, double x) {
  switch (k) {
    case UnaryOpKind::Abs:
      return std::fabs(x);
    case UnaryOpKind::Ceil:
      return std::ceil(x);
    case UnaryOpKind::Floor:
      return std::floor(x);
    case UnaryOpKind::Ln:
      return std::log(x);
    case UnaryOpKind::Log10:
      return std::log10(x);
    case UnaryOpKind::Log2:
      return std::log2(x);
  }
  return x;
}

void negative_subscript() {
  fail("Subscript must be non-negative");
}

Interpreter::Interpreter(InstanceData data) : instance_data_(std::move(data)) {}

// Must run before a new model is evaluated. The caches are keyed by the addresses of model nodes,
// and a node of the next model may lie at an address used before; bindings left by a call that
// ended early would also still be visible.
void Interpreter::begin_call() {
  bindings_.clear();
  stack_limit_ = stack_limit();
  data_cache_.fill({});
  var_cache_.fill({});
}

void Interpreter::insert_instance_data(std::string name, InstanceDataValue value) {
  instance_data_.insert_or_assign(std::move(name), std::move(value));
  // Cached entries point at values in the map and stand for a dimension check already passed.
  // Replacing a value can make both stale, so all entries go.
  data_cache_.fill({});
}

// Looks in one cache slot chosen by the placeholder's address, then in the map by name. A miss
// overwrites whatever the slot held, so two placeholders sharing a slot cost time but do not
// change results.
const InstanceDataValue& Interpreter::get_instance_data(const PyPlaceholder& p) {
  auto slot = cache_slot(&p, data_cache_.size());
  DataCache& c = data_cache_[slot];
  // The address alone does not identify a placeholder, since another one may come to lie at the
  // same place; the name is compared as well.
  if (c.key == &p && same_text(*c.name, p.name)) return *c.value;
  auto it = instance_data_.find(p.name);
  if (it == instance_data_.end()) fail("Instance data '" + p.name + "' not found");
  std::uint64_t nd = it->second.ndim();
  if (nd != p.ndim) {
    fail("Dimension mismatch for placeholder '" + p.name + "': expected " + std::to_string(p.ndim) +
         ", got " + std::to_string(nd));
  }
  // Stored only after the dimension check, which is why a hit above can return without repeating
  // it.
  c = {&p, &it->first, &it->second};
  return it->second;
}

void Interpreter::unbound(std::string_view name) {
  fail("Unbound element '" + std::string(name) + "' is used");
}

// The returned span views either `out` or `big`, so the caller must keep both alive while using
// it. Up to four subscripts fit in `out` without allocating; five or more go through
// `eval_subscripts` into `big`.
std::span<const std::uint64_t> Interpreter::subscripts_into(const std::vector<Expression>& subs,
                                                            std::array<std::uint64_t, 4>& out,
                                                            std::vector<std::uint64_t>& big) {
  if (subs.size() > out.size()) {
    big = eval_subscripts(subs);
    return big;
  }
  std::size_t n = 0;
  for (const Expression& x : subs) out[n++] = to_index(eval_scalar(x));
  return {out.data(), n};
}

std::vector<std::uint64_t> Interpreter::eval_subscripts(const std::vector<Expression>& subs) {
  std::vector<std::uint64_t> out;
  out.reserve(subs.size());
  for (const Expression& s : subs) out.push_back(to_index(eval_scalar(s)));
  return out;
}

// Subscript evaluation (a negative or NaN count fails with "Subscript must
// be non-negative", a fractional one is truncated), except that a count of
// 2^64 or more, which no block of ids holds, is refused as it stands.
Shape Interpreter::eval_shape(const DecisionVar& v) {
  Shape shape;
  shape.reserve(v.shape.size());
  for (const Expression& e : v.shape) {
    const double n = eval_scalar(e);
    // Tested on the double, because after `to_index` an infinite entry would look like the
    // ordinary count 2^64 - 1. NaN fails this comparison and is left for `to_index` to refuse.
    if (n >= kTwoTo64) {
      fail("Decision variable '" + v.name + "' has a shape entry of " + float_text(n) +
           ", more entries than 64-bit ids can number");
    }
    shape.push_back(to_index(n));
  }
  return shape;
}

// Gives the whole value that subscripts are applied to, before any of them is used. The cast
// relies on the enumerators having the same order as the variant's alternatives.
const InstanceDataValue& Interpreter::variable_value(const SubscriptedVariable& v) {
  switch (static_cast<SubscriptedKind>(v.index())) {
    case SubscriptedKind::Placeholder:
      return get_instance_data(std::get<PyPlaceholder>(v));
    case SubscriptedKind::Element:
      return get_element(std::get<Box<PyElement>>(v)->name);
    case SubscriptedKind::DecisionVar:
      fail_decision_var(std::get<Box<DecisionVar>>(v)->name);
    case SubscriptedKind::VarWithSubscript:
      break;
  }
  raise(ErrorKind::RuntimeError, "a subscript of a subscript does not occur in built models");
}

double Interpreter::eval_scalar(const Expression& e) {
  return scalar_of(e, false);
}

// `expr_mode` follows function evaluation for trees without decision
// variables: sums start from +0.0 there, from -0.0 in scalar evaluation.
double Interpreter::scalar_of(const Expression& e, bool expr_mode) {
  // The recursion is as deep as the expression is nested, so the stack is checked at each level
  // before going further down.
  guard_stack();
  switch (e.kind()) {
    case ExprKind::NumberLit:
      return literal_to_float(e.get<PyNumberLit>().value);
    case ExprKind::Placeholder: {
      const auto& p = e.get<PyPlaceholder>();
      const InstanceDataValue& v = get_instance_data(p);
      if (!v.is_scalar()) fail("Try to evaluate a non-scalar value '" + p.name + "' as a scalar");
      return v.scalar();
    }
    case ExprKind::Element: {
      const auto& el = e.get<PyElement>();
      const InstanceDataValue& v = get_element(el.name);
      if (!v.is_scalar()) fail("Element '" + el.name + "' is not a scalar");
      return v.scalar();
    }
    case ExprKind::DecisionVar:
      fail_decision_var(e.get<DecisionVar>().name);
    case ExprKind::Subscript: {
      const auto& s = e.get<PySubscript>();
      std::array<std::uint64_t, 4> small;
      std::vector<std::uint64_t> big;
      auto idx = subscripts_into(s.subscripts.items, small, big);
      return variable_value(s.variable).get(idx);
    }
    case ExprKind::ArrayLength: {
      const auto& a = e.get<PyArrayLength>();
      std::uint64_t n = std::visit(
          Overloaded{
              [&](const PyPlaceholder& p) { return get_instance_data(p).array_length({}, a.axis); },
              [&](const PyElement& el) { return get_element(el.name).array_length({}, a.axis); },
              [&](const PySubscript& s) {
                auto idx = eval_subscripts(s.subscripts.items);
                return variable_value(s.variable).array_length(idx, a.axis);
              },
          },
          a.array);
      return static_cast<double>(n);
    }
    case ExprKind::UnaryOp: {
      const auto& u = e.get<UnaryOp>();
      // Operands of unary, binary, min and max operations are evaluated in scalar mode whatever
      // the caller's mode; only sums, products and reductions pass `expr_mode` on.
      return apply_unary(u.kind, scalar_of(u.operand, false));
    }
    case ExprKind::BinaryOp: {
      const auto& b = e.get<BinaryOp>();
      double l = scalar_of(b.left, false);
      double r = scalar_of(b.right, false);
      // `fmod` takes the sign of the left operand: -7 and 3 give -1. A zero right operand gives
      // NaN, not an error.
      return b.kind == BinaryOpKind::Pow ? std::pow(l, r) : std::fmod(l, r);
    }
    case ExprKind::CommutativeOp: {
      const auto& c = e.get<CommutativeOp>();
      switch (c.kind) {
        case CommutativeOpKind::Add: {
          // -0.0 is the start that leaves every term unchanged: a sum whose only term is -0.0
          // stays -0.0 here, but becomes +0.0 in function mode. An empty sum returns the start
          // itself.
          double acc = expr_mode ? 0.0 : -0.0;
          for (const Expression& t : c.terms) acc += scalar_of(t, expr_mode);
          return acc;
        }
        case CommutativeOpKind::Mul: {
          double acc = 1.0;
          for (const Expression& t : c.terms) acc *= scalar_of(t, expr_mode);
          return acc;
        }
        case CommutativeOpKind::Min: {
          double acc = std::numeric_limits<double>::infinity();
          // `fmin` ignores a NaN beside a number, so NaN and 3 give 3. With no terms, or with NaN
          // terms only, the result is the starting infinity.
          for (const Expression& t : c.terms) acc = std::fmin(acc, scalar_of(t, false));
          return acc;
        }
        case CommutativeOpKind::Max: {
          double acc = -std::numeric_limits<double>::infinity();
          for (const Expression& t : c.terms) acc = std::fmax(acc, scalar_of(t, false));
          return acc;
        }
      }
      return 0.0;
    }
    case ExprKind::ReductionOp:
      return reduce_scalar(e.get<ReductionOp>(), expr_mode);
  }
  return 0.0;
}

double Interpreter::reduce_scalar(const ReductionOp& r, bool expr_mode) {
  SetValues values = eval_set(r.index.belong_to);
  // The whole set is filtered before the operand is first evaluated, so the operand is not
  // evaluated for values the condition rejects: with i != 0, a term dividing by i never meets 0.
  if (r.condition) values = filter(r.index.name, std::move(values), *r.condition);
  bool sum = r.kind == ReductionOpKind::Sum;
  // These starts are also the results over an empty set: a signed zero for a sum, as in
  // `scalar_of`, and 1 for a product.
  double acc = sum ? (expr_mode ? 0.0 : -0.0) : 1.0;
  for (std::size_t i = 0, n = values.size(); i < n; ++i) {
    poll_.step();
    // Bound anew in each pass and released at its end, also when the operand throws.
    Binding bind(*this, r.index.name, values.at(i));
    double v = scalar_of(r.operand, expr_mode);
    acc = sum ? acc + v : acc * v;
  }
  return acc;
}

SetValues Interpreter::eval_set(const Set& s) {
  SetValues values =
      std::visit(Overloaded{
                     [&](const PyRange& r) {
                       std::uint64_t start = to_index(eval_scalar(r.start));
                       // The end is kept as a double beside its index, since `range_set` needs the
                       // unsaturated number for its message.
                       double end = eval_scalar(r.end);
                       return range_set(start, to_index(end), end);
                     },
                     [&](const PyPlaceholder& p) { return iterate(get_instance_data(p)); },
                     [&](const Box<PyElement>& e) { return iterate(get_element(e->name)); },
                     [&](const PySubscript& sub) {
                       if (sub.is_decision_var())
                         fail("Decision variable is not allowed in the range");
                       const InstanceDataValue& value = variable_value(sub.variable);
                       auto idx = eval_subscripts(sub.subscripts.items);
                       return iterate(value.sub_array(idx));
                     },
                 },
                 s);
  // Running total of set sizes before any condition is applied. `count_hinted_ids` takes the
  // difference around a call to charge its budget, so a new way of making sets has to be counted
  // here too.
  set_values_ += values.size();
  return values;
}

bool Interpreter::eval_condition(const ConditionalExpr& c) {
  guard_stack();
  if (auto* cmp = c.get_if<ComparisonOp>()) {
    double l = eval_scalar(cmp->left);
    double r = eval_scalar(cmp->right);
    return compare_values(cmp->kind, l, r);
  }
  const auto& l = c.get<LogicalOp>();
  std::size_t count = 0;
  // All terms are evaluated, even once the outcome is settled, so an earlier term does not shield
  // a later one: a term that fails to evaluate fails the whole condition.
  for (const ConditionalExpr& t : l.terms) count += eval_condition(t) ? 1 : 0;
  return logical_value(l.kind, count, l.terms.size());
}

SetValues Interpreter::filter(std::string_view name, SetValues values,
                              const ConditionalExpr& condition) {
  SetValues out;
  // The kept values need not be consecutive, so the result is a list even when the input was a
  // range: 0 to 4 with i != 2 becomes 0, 1, 3, 4.
  out.is_range = false;
  for (std::size_t i = 0, n = values.size(); i < n; ++i) {
    poll_.step();
    InstanceDataValue v = values.at(i);
    bool keep;
    {
      // The inner block ends the binding before `v` is moved into the result below.
      Binding bind(*this, name, v);
      keep = eval_condition(condition);
    }
    if (keep) out.values.push_back(std::move(v));
  }
  return out;
}

std::string Interpreter::debug() const {
  std::string out =
      "Interpreter { dvar_namespace: " + dvar_namespace_.debug() + ", constraint_namespaces: {";
  bool first = true;
  for (const auto& [key, ns] : constraint_namespaces_) {
    if (!first) out += ", ";
    first = false;
    // The key is optional: a namespace without a problem name prints as None.
    if (key) {
      out += "Some(";
      out += quoted(*key);
      out += ")";
    } else {
      out += "None";
    }
    out += ": ";
    out += ns.debug();
  }
  out += "}, instance_data: {";
  first = true;
  for (const auto& [name, value] : instance_data_) {
    if (!first) out += ", ";
    first = false;
    out += quoted(name);
    out += ": ";
    out += value.debug();
  }
  out += "}, element_stack: {";
  first = true;
  // Lists what is bound at the moment of the call; right after `begin_call` this part is empty.
  for (const Bound& b : bindings_) {
    if (!first) out += ", ";
    first = false;
    out += quoted(b.name);
    out += ": ";
    out += b.value.debug();
  }
  out += "} }";
  return out;
}

}  // namespace quennic
