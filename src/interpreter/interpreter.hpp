// The evaluator: instance data, the decision-variable and constraint
// namespaces (kept between calls), and the element bindings of one call.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interpreter/constraint_hints.hpp"
#include "interpreter/constraint_namespace.hpp"
#include "interpreter/instance_data.hpp"
#include "interpreter/namespace.hpp"
#include "interpreter/plan.hpp"
#include "model/problem/problem.hpp"
#include "ommx/records.hpp"
#include "util/interrupt.hpp"
#include "util/stack_guard.hpp"
#include "util/version.hpp"
#include "util/wire.hpp"

namespace quennic {

// The values an element runs over: a run of integers, or listed values.
struct SetValues {
  bool is_range = true;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::vector<InstanceDataValue> values;

  std::size_t size() const { return is_range ? end - start : values.size(); }
  InstanceDataValue at(std::size_t i) const {
    return is_range ? InstanceDataValue(static_cast<double>(start + i)) : values[i];
  }
};

// One constraint instance produced by the current evaluation: its
// subscript, its id, its function as the instance holds it, and the set
// values its function evaluated (what reading a hint of it may spend).
struct ProducedInstance {
  ConstraintSubscript subscript;
  std::uint64_t id;
  Equality equality;
  Function function;
  std::uint64_t work = 0;
};

// A variable of a one-hot constraint instance and the times a hint's
// family has named it. `repeated`: its coefficient is exactly beyond the
// common factor (further from zero, on the factor's side), so that the
// function holds it at 0 and a family must name it more than once; else the
// coefficient is the factor itself and a family names it exactly once.
struct HintedId {
  std::uint64_t id;
  bool repeated;
  std::uint64_t named = 0;
};

struct ConstraintHintInfo {
  std::vector<OmmxOneHot> one_hots;
  std::vector<OmmxConstraint> derived;
};

using NamespaceKey = std::optional<std::string>;

class Interpreter {
 public:
  using InstanceData = std::map<std::string, InstanceDataValue>;

  explicit Interpreter(InstanceData data = {});

  // The check polled in long loops (Ctrl-C); none by default.
  void set_interrupt_check(InterruptCheck check) { poll_.set_check(check); }
  // Whether constraint families and sums run function plans (on by default;
  // off, every function is evaluated by the tree walk, as the tests compare).
  void set_use_plans(bool on) { use_plans_ = on; }

  // ---- instance data ----
  void insert_instance_data(std::string name, InstanceDataValue value);
  const InstanceData& instance_data() const { return instance_data_; }
  InstanceData take_instance_data() && { return std::move(instance_data_); }
  const Namespace& dvar_namespace() const { return dvar_namespace_; }
  const ConstraintNamespace* constraint_namespace(const NamespaceKey& key) const;

  // ---- entry points: each starts with no element bindings ----
  double eval_scalar_entry(const Expression& e);
  Function eval_expr_entry(const Expression& e);
  std::vector<OmmxConstraint> eval_constraints_entry(const PyConstraint& c);
  // The OMMX v1 Instance of the problem, encoded into `out`; returns its size
  // in bytes.
  std::size_t eval_problem(const PyProblem& problem,
                           const std::optional<std::vector<HintName>>& hints, ByteStore& out);
  // Hint processing with given detections (what `eval_problem` runs after
  // its detectors); `produced` holds the instances of this evaluation by
  // constraint name.
  ConstraintHintInfo eval_constraint_hints(
      const NamespaceKey& key, const std::vector<OneHotParams>& detected,
      const std::map<std::string, std::vector<ProducedInstance>>& produced);

  // ---- evaluation steps (bindings as they stand) ----
  double eval_scalar(const Expression& e);
  Function eval_expr(const Expression& e);
  // The same into `out`, reusing its storage; with the plan of `e` when
  // there is one (the same result, without walking the tree).
  void eval_expr_into(const Expression& e, Function& out, const FunctionPlan* plan = nullptr);
  SetValues eval_set(const Set& s);
  bool eval_condition(const ConditionalExpr& c);
  std::vector<std::uint64_t> eval_subscripts(const std::vector<Expression>& subscripts);
  std::uint64_t decision_variable_to_id(const DecisionVar& v,
                                        std::span<const std::uint64_t> subscript);
  // The same for the variable's entry in the namespace (`variable_entry`).
  // `bounds`, when given, are the entry's bounds already evaluated.
  std::uint64_t entry_to_id(const DecisionVar& v, std::size_t entry,
                            std::span<const std::uint64_t> subscript,
                            const std::pair<double, double>* bounds = nullptr);
  // The OMMX constraints of every surviving instance, registering them under
  // `key`; `produced` (when given) receives each distinct instance.
  std::vector<OmmxConstraint> eval_constraints(const NamespaceKey& key, const PyConstraint& c,
                                               std::vector<ProducedInstance>* produced = nullptr);
  // The same, handing each constraint to `sink` as it is made (the record is
  // reused for the next one).
  using ConstraintSink = std::function<void(const OmmxConstraint&)>;
  void eval_constraints(const NamespaceKey& key, const PyConstraint& c,
                        std::vector<ProducedInstance>* produced, const ConstraintSink& sink);
  // InterpreterError when a coefficient or the constant of `f` is NaN or
  // infinite, which OMMX refuses: `where` names the function (called only
  // then).
  template <class Where>
  void check_finite(const Function& f, Where&& where) const {
    if (!f.is_finite()) non_finite(f, where());
  }
  [[noreturn]] void non_finite(const Function& f, const std::string& where) const;

  // Binding an element name to a value for the life of the guard.
  class Binding {
   public:
    Binding(Interpreter& in, std::string_view name, InstanceDataValue value) : in_(in) {
      in_.bindings_.emplace_back(name, std::move(value));
    }
    ~Binding() { in_.bindings_.pop_back(); }
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

   private:
    Interpreter& in_;
  };
  // Bindings pushed after the scope began are removed when it ends.
  class Scope {
   public:
    explicit Scope(Interpreter& in) : in_(in), mark_(in.bindings_.size()) {}
    ~Scope() { in_.bindings_.resize(mark_); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    void bind(std::string_view name, InstanceDataValue value) {
      in_.bindings_.emplace_back(name, std::move(value));
    }

   private:
    Interpreter& in_;
    std::size_t mark_;
  };
  const InstanceDataValue& get_element(std::string_view name) const {
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
      if (same_text(it->name, name)) return it->value;
    }
    unbound(name);
  }
  static bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  [[noreturn]] static void unbound(std::string_view name);
  const InstanceDataValue& get_instance_data(const PyPlaceholder& p);
  std::size_t binding_count() const { return bindings_.size(); }

  // "Interpreter { dvar_namespace: ..., ... }"
  std::string debug() const;

 private:
  struct Bound {
    Bound() = default;
    Bound(std::string_view n, InstanceDataValue v) : name(n), value(std::move(v)) {}
    std::string_view name;
    InstanceDataValue value;
  };

  void begin_call();
  // The stack check of the recursive walks: one comparison with the limit
  // of the thread the call runs on, taken when the call begins.
  void guard_stack() const {
    if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < stack_limit_) {
      stack_exhausted();
    }
  }
  std::uintptr_t stack_limit_ = stack_limit();
  // Walks the subscripts into `out` (a small array) or `big`.
  std::span<const std::uint64_t> subscripts_into(const std::vector<Expression>& subs,
                                                 std::array<std::uint64_t, 4>& out,
                                                 std::vector<std::uint64_t>& big);
  // The entry counts of a decision variable's shape, read as subscripts are.
  Shape eval_shape(const DecisionVar& v);
  double scalar_of(const Expression& e, bool expr_mode);
  double reduce_scalar(const ReductionOp& r, bool expr_mode);
  double accumulate(const Expression& e, Function& acc, double scale);
  // The terms of a sum over an index, with `body` (the plan of its operand)
  // when there is one.
  double sum_terms(const ReductionOp& r, const FunctionPlan* body, Function& acc, double scale);
  // The values `from` to `to` of a sum's index run through its batchable
  // plan at once, their terms added to `acc` and their constants to
  // `constant` as one run per value would; false, with nothing added, when
  // a value is not a number or a step fails (one run per value then gives
  // the failure).
  bool run_plan_batch(const FunctionPlan& plan, const SetValues& values, std::size_t from,
                      std::size_t to, Function& acc, double scale, double& constant);
  // What `accumulate` does with the planned expression.
  double run_plan(const FunctionPlan& plan, Function& acc, double scale);
  double plan_term(const FunctionPlan& plan, const FunctionPlan::Term& t, Function& acc,
                   double scale);
  double plan_scalar(const FunctionPlan& plan, std::uint32_t step);
  double plan_lookup(const FunctionPlan& plan, std::uint32_t step);
  double plan_value(const FunctionPlan& plan, std::uint32_t step);
  std::span<const std::uint64_t> plan_indices(const FunctionPlan& plan, std::uint32_t first,
                                              std::uint32_t count,
                                              std::array<std::uint64_t, 4>& small,
                                              std::vector<std::uint64_t>& big);
  double accumulate_product(const CommutativeOp& m, Function& acc, double scale);
  Function power(const BinaryOp& p);
  std::size_t variable_entry(const DecisionVar& v);
  double eval_bound(const DecisionVarBound& b, std::span<const std::uint64_t> subscript);
  const InstanceDataValue& variable_value(const SubscriptedVariable& v);
  SetValues filter(std::string_view name, SetValues values, const ConditionalExpr& condition);
  // Forall expansion (eval_constraint.cpp).
  struct ForallExpansion;
  void expand_forall(ForallExpansion& x);
  void expand_level(ForallExpansion& x, std::size_t level);
  bool forall_tests_hold(ForallExpansion& x, std::size_t level);
  void keep_assignment(ForallExpansion& x);
  bool plan_condition(const ConditionPlan& plan, std::uint32_t node);
  // Counts the ids of `family` in the current bindings into `counts` (ids
  // ascending, as the instance's function holds them; ids are looked up,
  // never registered); false as soon as an id is not there, an id that is
  // not `repeated` comes twice, `order` would pass `most_named` ids, a name
  // or shape differs from what is registered, the sets evaluated exceed
  // `budget` values (which they spend) or a range is too large to iterate, or
  // an evaluation fails with an InterpreterError (the family is not what the
  // instance holds); any other error (the stack guard's) propagates. `order` receives the ids as
  // they are named.
  bool count_hinted_ids(const Vars& family, std::vector<HintedId>& counts,
                        std::vector<std::uint64_t>& order, std::uint64_t& budget,
                        std::uint64_t most_named);
  // The registered block of `v`; null unless a variable of its name, kind
  // and shape is registered.
  const IdRange* registered_block(const DecisionVar& v);
  ConstraintNamespace& namespace_of(const NamespaceKey& key);

  Namespace dvar_namespace_;
  InterruptPoll poll_;
  // The values of every set evaluated so far, as a measure of work.
  std::uint64_t set_values_ = 0;
  bool use_plans_ = true;
  std::map<NamespaceKey, ConstraintNamespace> constraint_namespaces_;
  InstanceData instance_data_;
  std::vector<Bound> bindings_;
  // The buffers of `run_plan_batch`: a value per step and index value, and
  // the ids of the variable factors.
  std::vector<double> lanes_;
  std::vector<std::uint64_t> lane_ids_;

  // Look-ups cached for one call, keyed by the record's address and checked
  // by name, so a record freed and replaced at the same address is not
  // mistaken for another.
  struct DataCache {
    const PyPlaceholder* key = nullptr;
    const std::string* name = nullptr;
    const InstanceDataValue* value = nullptr;
  };
  std::array<DataCache, 16> data_cache_{};
  static std::size_t cache_slot(const void* key, std::size_t slots) {
    auto a = reinterpret_cast<std::uintptr_t>(key);
    return static_cast<std::size_t>((a * 0x9E3779B97F4A7C15ull) >> 32) % slots;
  }
  struct VarCache {
    const DecisionVar* key = nullptr;
    const Expression* shape = nullptr;
    std::size_t entry = 0;
  };
  std::array<VarCache, 16> var_cache_{};
};

// "Subscript must be non-negative"
[[noreturn]] void negative_subscript();
// A subscript's value as an index: "Subscript must be non-negative" for a
// negative or NaN value, truncated toward zero, saturating at 2^64 - 1.
inline std::uint64_t subscript_index(double v) {
  if (!(v >= 0.0)) negative_subscript();
  if (v < 9223372036854775808.0) return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
  if (v >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

// The value of a unary operation: IEEE results without domain checks.
double apply_unary(UnaryOpKind kind, double x);
// A comparison of two floats as IEEE defines it (no tolerance).
inline bool compare_values(ComparisonOpKind kind, double l, double r) {
  switch (kind) {
    case ComparisonOpKind::Equal:
      return l == r;
    case ComparisonOpKind::NotEqual:
      return l != r;
    case ComparisonOpKind::LessThan:
      return l < r;
    case ComparisonOpKind::LessThanEqual:
      return l <= r;
    case ComparisonOpKind::GreaterThan:
      return l > r;
    case ComparisonOpKind::GreaterThanEqual:
      return l >= r;
  }
  return false;
}
// A logical operation of `terms` conditions of which `held` hold.
inline bool logical_value(LogicalOpKind kind, std::size_t held, std::size_t terms) {
  switch (kind) {
    case LogicalOpKind::And:
      return held == terms;
    case LogicalOpKind::Or:
      return held > 0;
    case LogicalOpKind::Xor:
      return held % 2 == 1;
  }
  return false;
}

// The steps most scalars are made of, taken without the dispatch of
// `plan_scalar`: a literal, a value that stays the same for every term of a
// sum, and an element whose binding is known.
[[gnu::always_inline]] inline double Interpreter::plan_value(const FunctionPlan& plan,
                                                             std::uint32_t step) {
  using Op = FunctionPlan::Scalar::Op;
  const FunctionPlan::Scalar& s = plan.scalars[step];
  if (s.op == Op::Literal) return s.value;
  if (s.invariant) {
    if (!s.memo) s.memo = plan_scalar(plan, step);
    return *s.memo;
  }
  if (s.op == Op::Element && s.layout == bindings_.size() && s.slot < bindings_.size() &&
      bindings_[s.slot].name.data() == s.bound_name) {
    const InstanceDataValue& v = bindings_[s.slot].value;
    if (v.is_scalar()) return v.scalar();
  }
  return plan_scalar(plan, step);
}

// "quennic-" and the version.
inline constexpr const char* kCreatedBy = "quennic-" QUENNIC_VERSION;
inline constexpr const char* kDerivedZeroName = "quennic.interpreter.one_hot.derived_zero";

}  // namespace quennic
