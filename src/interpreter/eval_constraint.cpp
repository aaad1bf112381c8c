// Constraint evaluation and forall expansion.
#include <algorithm>
#include <cmath>
#include <optional>

#include "error/error.hpp"
#include "interpreter/interpreter.hpp"
#include "model/name_check.hpp"
#include "util/memory.hpp"
#include "util/text.hpp"

namespace quennic {

namespace {

[[noreturn]] void fail(std::string message) {
  raise(ErrorKind::InterpreterError, std::move(message));
}

std::int64_t truncate_to_i64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return INT64_MAX;
  if (v < -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

// The forall entries in an order where every element over another element
// comes after the entry that binds its parent.
std::vector<const Forall*> dependency_order(const ForallList& forall,
                                            const Interpreter& interpreter) {
  std::vector<const Forall*> pending;
  for (const Forall& f : forall) pending.push_back(&f);
  std::vector<const Forall*> ordered;
  auto bound = [&](const std::string& name) {
    for (const Forall* f : ordered) {
      if (f->element.name == name) return true;
    }
    try {
      interpreter.get_element(name);
      return true;
    } catch (const Error&) {
      return false;
    }
  };
  while (!pending.empty()) {
    bool moved = false;
    for (auto it = pending.begin(); it != pending.end();) {
      const Set& set = (*it)->element.belong_to;
      bool ready = !std::holds_alternative<Box<PyElement>>(set) ||
                   bound(std::get<Box<PyElement>>(set)->name);
      if (ready) {
        ordered.push_back(*it);
        it = pending.erase(it);
        moved = true;
      } else {
        ++it;
      }
    }
    if (!moved) fail("Unbound element '" + pending.front()->element.name + "' is used in forall");
  }
  return ordered;
}

}  // namespace

ConstraintNamespace& Interpreter::namespace_of(const NamespaceKey& key) {
  return constraint_namespaces_[key];
}

const ConstraintNamespace* Interpreter::constraint_namespace(const NamespaceKey& key) const {
  auto it = constraint_namespaces_.find(key);
  return it == constraint_namespaces_.end() ? nullptr : &it->second;
}

// One forall list being expanded: its entries in the order they are bound,
// and its conditions, each tested at the level where it is first decided.
struct Interpreter::ForallExpansion {
  struct Test {
    const ConditionalExpr* condition;
    std::optional<ConditionPlan> plan;
    // The level from which the condition and those listed before it can be
    // decided: every element they use is bound there.
    std::size_t decided = 0;
  };
  enum class Schedule {
    // Each condition as soon as it is decided.
    Early,
    // Every set of the product, with nothing tested or kept.
    SetsOnly,
    // Every condition once all elements are bound.
    Last,
  };

  ForallExpansion(Interpreter& in, const ForallList& list, bool plans)
      : ordered(dependency_order(list, in)), level_of(list.size()) {
    const std::size_t width = list.size();
    for (std::size_t k = 0; k < width; ++k) level_of[ordered[k] - list.data()] = k;
    std::size_t decided = 0;
    for (const Forall& f : list) {
      if (!f.condition) continue;
      // The deepest level binding a name that the condition uses (a name
      // listed twice is bound again deeper, where the condition sees it).
      const Elements used = extract_elements_conditional_expr(*f.condition);
      for (std::size_t k = 0; k < width; ++k) {
        if (used.names(list[k].element.name)) decided = std::max(decided, level_of[k]);
      }
      // Tested in the loop of its level: what does not depend on that
      // level's element is evaluated once per run of the loop.
      std::optional<ConditionPlan> plan;
      if (plans) plan = ConditionPlan::lower(*f.condition, ordered[decided]->element.name);
      tests.push_back({&*f.condition, std::move(plan), decided});
    }
    // Below the deepest level whose element a set uses (names as the
    // conditions above), the sets stay the same.
    for (std::size_t k = 1; k < width; ++k) {
      const PyElement& element = ordered[k]->element;
      Elements used = extract_elements(Expression(element));
      used.free.erase(element);
      for (std::size_t j = 0; j < k; ++j) {
        if (used.names(ordered[j]->element.name)) fixed_from = std::max(fixed_from, j + 1);
      }
    }
    tested.resize(width);
    schedule(Schedule::Early);
  }

  void schedule(Schedule s) {
    sets_only = s == Schedule::SetsOnly;
    // The plans are made for the levels where conditions are first decided.
    planned = s == Schedule::Early;
    for (auto& at : tested) at.clear();
    unconditioned_from = 0;
    counted = false;
    if (sets_only) return;
    for (std::uint32_t t = 0; t < tests.size(); ++t) {
      std::size_t level = s == Schedule::Early ? tests[t].decided : tested.size() - 1;
      tested[level].push_back(t);
      unconditioned_from = level + 1;
    }
  }

  // MemoryError when `kept` assignments cannot be held.
  void check_kept(std::uint64_t kept) {
    try {
      check_holdable(kept, 3 * level_of.size() * sizeof(InstanceDataValue) + 64,
                     "forall combinations");
    } catch (const Error&) {
      refused = true;
      throw;
    }
  }

  // Room for `more` assignments beside those kept, refused before any is
  // made when they cannot be held; the room grows at least twofold, so that
  // many short runs do not grow it a little at a time.
  void make_room(std::uint64_t more) {
    const std::uint64_t total = count + more < more ? UINT64_MAX : count + more;
    check_kept(total);
    const std::size_t need = total * level_of.size();  // fits: checked above
    if (need > values.capacity()) values.reserve(std::max(need, 2 * values.capacity()));
  }

  std::vector<const Forall*> ordered;
  // The level at which each entry of the list is bound.
  std::vector<std::size_t> level_of;
  // The conditions in list order, and those tested at each level.
  std::vector<Test> tests;
  std::vector<std::vector<std::uint32_t>> tested;
  // From this level down every combination is kept.
  std::size_t unconditioned_from = 0;
  // From this level down, the sets below a level stay the same for all its
  // values and those of the levels below it (none uses their elements): each
  // value of the level gives the product of their sizes.
  std::size_t fixed_from = 0;
  // Set while the loop of a level runs whose assignments were all counted,
  // checked and given room before it began.
  bool counted = false;
  bool sets_only = false;
  bool planned = true;
  // Set when the kept assignments could not be held.
  bool refused = false;
  // Set when a combination was rejected before the last level.
  bool pruned = false;
  // The bindings made before the expansion.
  std::size_t base = 0;
  // The kept assignments, their values in list order.
  std::vector<InstanceDataValue> values;
  std::size_t count = 0;
};

void Interpreter::expand_forall(ForallExpansion& x) {
  x.base = bindings_.size();
  try {
    expand_level(x, 0);
  } catch (const Error&) {
    if (x.refused) throw;
    // A set or a condition failed. The failure reported is the first one met
    // when every set of the product is evaluated before any condition is
    // tested, and the conditions are tested in list order with every element
    // bound: expand again that way.
    x.values.clear();
    x.count = 0;
    x.schedule(ForallExpansion::Schedule::SetsOnly);
    expand_level(x, 0);
    x.schedule(ForallExpansion::Schedule::Last);
    expand_level(x, 0);
    return;
  }
  if (x.pruned) {
    // Combinations rejected before the last entry was bound left the sets
    // below them unevaluated: every set of the product is evaluated still,
    // so that one that fails does so whatever the conditions say.
    x.schedule(ForallExpansion::Schedule::SetsOnly);
    expand_level(x, 0);
  }
}

void Interpreter::expand_level(ForallExpansion& x, std::size_t level) {
  const PyElement& element = x.ordered[level]->element;
  SetValues values = eval_set(element.belong_to);
  const bool last = level + 1 == x.ordered.size();
  if (last && x.sets_only) return;
  const std::size_t n = values.size();
  // Everything from here is kept and each value gives as many assignments
  // as the sets below hold: counted, checked and given room before any is
  // made. The sets are evaluated as the first value evaluates them: in
  // order, up to the first empty one.
  const bool count =
      !x.sets_only && !x.counted && n > 0 && level >= x.unconditioned_from && level >= x.fixed_from;
  if (count) {
    std::uint64_t each = 1;
    for (std::size_t k = level + 1; k < x.ordered.size() && each != 0; ++k) {
      each = saturating_mul(each, eval_set(x.ordered[k]->element.belong_to).size());
    }
    x.make_room(saturating_mul(each, n));
    x.counted = true;
  }
  if (x.planned) {
    for (std::uint32_t t : x.tested[level]) {
      if (x.tests[t].plan) x.tests[t].plan->scalars.forget_invariants();
    }
  }
  Binding bind(*this, element.name, InstanceDataValue());
  const std::size_t slot = bindings_.size() - 1;
  for (std::size_t i = 0; i < n; ++i) {
    poll_.step();
    bindings_[slot].value = values.at(i);
    if (!forall_tests_hold(x, level)) {
      x.pruned = x.pruned || !last;
      continue;
    }
    if (last) {
      keep_assignment(x);
    } else {
      expand_level(x, level + 1);
    }
  }
  if (count) x.counted = false;
}

bool Interpreter::plan_condition(const ConditionPlan& plan, std::uint32_t node) {
  const ConditionPlan::Node& n = plan.nodes[node];
  if (!n.logical) {
    double l = plan_value(plan.scalars, n.first);
    double r = plan_value(plan.scalars, n.count);
    return compare_values(static_cast<ComparisonOpKind>(n.kind), l, r);
  }
  std::size_t held = 0;
  for (std::uint32_t k = 0; k < n.count; ++k) held += plan_condition(plan, plan.terms[n.first + k]);
  return logical_value(static_cast<LogicalOpKind>(n.kind), held, n.count);
}

bool Interpreter::forall_tests_hold(ForallExpansion& x, std::size_t level) {
  for (std::uint32_t t : x.tested[level]) {
    const ForallExpansion::Test& test = x.tests[t];
    if (!(test.plan && x.planned ? plan_condition(*test.plan, test.plan->root)
                                 : eval_condition(*test.condition))) {
      return false;
    }
  }
  return true;
}

void Interpreter::keep_assignment(ForallExpansion& x) {
  for (std::size_t level : x.level_of) x.values.push_back(bindings_[x.base + level].value);
  // What is kept is checked as it grows.
  if (++x.count % 65536 == 0) x.check_kept(x.count);
}

std::vector<OmmxConstraint> Interpreter::eval_constraints(const NamespaceKey& key,
                                                          const PyConstraint& c,
                                                          std::vector<ProducedInstance>* produced) {
  std::vector<OmmxConstraint> out;
  eval_constraints(key, c, produced, [&](const OmmxConstraint& oc) { out.push_back(oc); });
  return out;
}

void Interpreter::eval_constraints(const NamespaceKey& key, const PyConstraint& c,
                                   std::vector<ProducedInstance>* produced,
                                   const ConstraintSink& sink) {
  bool geq = c.sense == PyConstraintSense::GreaterThanEq;
  Expression difference = geq ? sub(c.right, c.left) : sub(c.left, c.right);
  // Lowered once for every instance of the family.
  const std::optional<FunctionPlan> plan =
      use_plans_ ? FunctionPlan::lower(difference) : std::nullopt;
  const FunctionPlan* planned = plan ? &*plan : nullptr;
  ConstraintDefinitions defs;
  defs.provenances.push_back({ConstraintSchema{c.sense, c.left, c.right}});
  // One record for every instance: its lists keep their storage.
  OmmxConstraint oc;
  oc.equality =
      c.sense == PyConstraintSense::Equal ? Equality::EqualToZero : Equality::LessThanOrEqualToZero;
  oc.name = c.name;

  if (c.forall.empty()) {
    defs.count = 1;
    auto reg = namespace_of(key).register_defs(c.name, defs);
    if (reg.ids.empty()) fail("Empty constraint: " + c.name);
    oc.id = reg.ids[0];
    const std::uint64_t before = set_values_;
    eval_expr_into(difference, oc.function);
    check_finite(oc.function, [&] { return "Constraint '" + c.name + "'"; });
    sink(oc);
    if (produced) {
      produced->push_back({{}, reg.ids[0], oc.equality, oc.function, set_values_ - before});
    }
    return;
  }

  const std::size_t width = c.forall.size();
  ForallExpansion expansion(*this, c.forall, use_plans_);
  expand_forall(expansion);
  defs.width = width;
  defs.count = expansion.count;
  defs.values = std::move(expansion.values);

  auto reg = namespace_of(key).register_defs(c.name, defs);
  oc.parameters.resize(width);
  for (std::size_t k = 0; k < width; ++k)
    oc.parameters[k].first = "forall." + c.forall[k].element.name;

  for (std::size_t d = 0; d < defs.count; ++d) {
    if (!reg.first[d]) continue;  // the same instance again
    poll_.step();
    auto subscript = defs.subscript(d);
    oc.id = reg.ids[d];
    bool all_scalar = true;
    for (const InstanceDataValue& v : subscript) all_scalar = all_scalar && v.is_scalar();
    oc.subscripts.clear();
    if (all_scalar) {
      for (const InstanceDataValue& v : subscript)
        oc.subscripts.push_back(truncate_to_i64(v.scalar()));
    }
    Scope scope(*this);
    for (std::size_t k = 0; k < width; ++k) {
      oc.parameters[k].second.clear();
      subscript[k].append_json(oc.parameters[k].second);
      scope.bind(c.forall[k].element.name, subscript[k]);
    }
    const std::uint64_t before = set_values_;
    eval_expr_into(difference, oc.function, planned);
    check_finite(oc.function, [&] {
      std::string where = "Constraint '" + c.name + "' (forall: ";
      for (std::size_t k = 0; k < width; ++k) {
        if (k) where += ", ";
        // A non-finite value, whose JSON text is null, as the number it is.
        const InstanceDataValue& v = subscript[k];
        const bool named = v.is_scalar() && !std::isfinite(v.scalar());
        where += c.forall[k].element.name + " = " +
                 (named ? float_text(v.scalar()) : oc.parameters[k].second);
      }
      return where + ")";
    });
    sink(oc);
    if (produced) {
      produced->push_back({ConstraintSubscript(subscript.begin(), subscript.end()), reg.ids[d],
                           oc.equality, oc.function, set_values_ - before});
    }
  }
}

double Interpreter::eval_scalar_entry(const Expression& e) {
  begin_call();
  return eval_scalar(e);
}

Function Interpreter::eval_expr_entry(const Expression& e) {
  begin_call();
  Function f = eval_expr(e);
  check_finite(f, [] { return std::string("The expression"); });
  return f;
}

std::vector<OmmxConstraint> Interpreter::eval_constraints_entry(const PyConstraint& c) {
  begin_call();
  return eval_constraints(std::nullopt, c);
}

}  // namespace quennic
