// Problem evaluation and the processing of detected one-hot constraints.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "error/error.hpp"
#include "interpreter/interpreter.hpp"
#include "ommx/encode.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace quennic {

namespace {

[[noreturn]] void fail(std::string message) {
  raise(ErrorKind::InterpreterError, std::move(message));
}

// Every combination of the value lists, the first varying slowest, while
// `f` gives true; false when it stopped.
template <class F>
bool for_each_combination(const std::vector<SetValues>& lists, F&& f) {
  if (lists.empty()) return true;
  for (const SetValues& l : lists) {
    if (l.size() == 0) return true;
  }
  std::vector<std::size_t> at(lists.size(), 0);
  while (true) {
    if (!f(at)) return false;
    std::size_t k = lists.size();
    while (k > 0) {
      --k;
      if (++at[k] < lists[k].size()) break;
      at[k] = 0;
      if (k == 0) return true;
    }
  }
}

// Set values that reading a hint may evaluate beyond what its constraint
// instance evaluated, and ids it may name beyond them.
constexpr std::uint64_t kHintSlack = std::uint64_t{1} << 16;

// The variables of a one-hot constraint as the instance holds it, f =
// sum of a_v * x_v - c for one finite non-zero c, each a_v either exactly c
// or exactly beyond it (a_v / c > 1, compared without rounding): each id
// (ascending), marked `repeated` when a_v is beyond c. Such a variable is 0
// wherever f is 0 and every variable binary: with it at 1, f / c is at
// least a_v / c - 1 > 0. Nothing when f has another form. A zero
// coefficient is no term: OMMX drops it.
std::optional<std::vector<HintedId>> one_hot_form(const Function& f) {
  const double c = -f.constant;
  if (!std::isfinite(c) || c == 0.0) return std::nullopt;
  for (const QuadraticTerm& t : f.quadratic) {
    if (t.coefficient != 0.0) return std::nullopt;
  }
  for (const Monomial& t : f.higher) {
    if (t.coefficient != 0.0) return std::nullopt;
  }
  std::vector<HintedId> out;
  for (const LinearTerm& t : f.linear) {
    const double a = t.coefficient;
    if (a == 0.0) continue;
    const bool beyond = c > 0.0 ? a > c : a < c;
    if (a != c && !beyond) return std::nullopt;
    if (!out.empty() && out.back().id >= t.id) return std::nullopt;  // not normalized
    out.push_back({t.id, beyond});
  }
  return out;
}

}  // namespace

const IdRange* Interpreter::registered_block(const DecisionVar& v) {
  const auto index = dvar_namespace_.find(v.name);
  if (!index) return nullptr;
  const IdRange& range = dvar_namespace_.entries()[*index].range;
  if (range.kind != v.kind || range.shape != eval_shape(v)) return nullptr;
  return &range;
}

bool Interpreter::count_hinted_ids(const Vars& family, std::vector<HintedId>& counts,
                                   std::vector<std::uint64_t>& order, std::uint64_t& budget,
                                   std::uint64_t most_named) {
  auto name = [&](std::uint64_t id) {
    auto it = std::lower_bound(counts.begin(), counts.end(), id,
                               [](const HintedId& h, std::uint64_t v) { return h.id < v; });
    if (it == counts.end() || it->id != id || (!it->repeated && it->named == 1) ||
        order.size() >= most_named) {
      return false;
    }
    ++it->named;
    order.push_back(id);
    return true;
  };
  try {
    if (auto* single = std::get_if<SingleVar>(&family)) {
      const IdRange* block = registered_block(single->variable);
      return block && name(Namespace::id_of(single->variable.name, *block, {}));
    }
    const auto& f = std::get<SubscriptedVars>(family);
    // Looked up at the first id: a family that names none needs no variable.
    const IdRange* block = nullptr;
    std::vector<SetValues> lists;
    for (const PyElement& index : f.indices) {
      const std::uint64_t before = set_values_;
      SetValues values;
      try {
        values = eval_set(index.belong_to);
      } catch (const Error& e) {
        // A range too large to iterate (its only MemoryError), which the
        // instance never met: a set beyond the budget, not what it holds.
        if (e.kind() != ErrorKind::MemoryError) throw;
        return false;
      }
      const std::uint64_t spent = set_values_ - before;
      if (spent > budget) return false;
      budget -= spent;
      if (f.condition) values = filter(index.name, std::move(values), *f.condition);
      lists.push_back(std::move(values));
    }
    return for_each_combination(lists, [&](const std::vector<std::size_t>& at) {
      Scope scope(*this);
      for (std::size_t k = 0; k < at.size(); ++k) {
        scope.bind(f.indices[k].name, lists[k].at(at[k]));
      }
      auto idx = eval_subscripts(f.subscripts);
      if (!block) block = registered_block(f.variable);
      return block && name(Namespace::id_of(f.variable.name, *block, idx));
    });
  } catch (const Error& e) {
    // The rewritten family fails to evaluate where the constraint did not:
    // it is not what the instance holds. Running out of memory or stack,
    // and broken invariants, are failures of the evaluation itself.
    if (e.kind() != ErrorKind::InterpreterError) throw;
    return false;
  }
}

ConstraintHintInfo Interpreter::eval_constraint_hints(
    const NamespaceKey& key, const std::vector<OneHotParams>& detected,
    const std::map<std::string, std::vector<ProducedInstance>>& produced) {
  ConstraintHintInfo info;
  for (const OneHotParams& params : detected) {
    ConstraintNamespace& ns = namespace_of(key);
    auto found = produced.find(params.name);
    if (found == produced.end()) continue;
    for (const ProducedInstance& instance : found->second) {
      const ConstraintSubscript& s = instance.subscript;
      const std::uint64_t c = instance.id;
      Scope scope(*this);
      std::size_t pairs = std::min(params.forall.size(), s.size());
      for (std::size_t k = 0; k < pairs; ++k) scope.bind(params.forall[k].element.name, s[k]);

      // The detector rewrote the constraint with laws of real numbers that
      // evaluation in doubles need not follow, so its families are checked
      // against the instance's own function: a hint (and with it its
      // derived constraints or its refusal) stands only when the families
      // name exactly the variables of that function, those whose
      // coefficient is the common factor once and those whose coefficient
      // is beyond it more than once. The sum of the repeated ones may have
      // rounded (3 * 0.1 is 0.30000000000000004), but being beyond the
      // factor is what holds them at 0.
      const std::uint64_t most = instance.work + kHintSlack;
      std::uint64_t budget = most;
      auto counts = instance.equality == Equality::EqualToZero ? one_hot_form(instance.function)
                                                               : std::nullopt;
      if (!counts) continue;
      std::vector<std::uint64_t> ids;
      bool named = true;
      for (const Vars& family : params.vars) {
        named = named && count_hinted_ids(family, *counts, ids, budget, most);
      }
      if (!named || !std::all_of(counts->begin(), counts->end(), [](const HintedId& h) {
            return h.repeated ? h.named > 1 : h.named == 1;
          })) {
        continue;
      }
      std::vector<std::uint64_t> duplicated;
      for (const HintedId& h : *counts) {
        if (h.repeated) duplicated.push_back(h.id);
      }
      std::vector<std::uint64_t> unique;
      for (std::uint64_t id : ids) {
        if (!std::binary_search(duplicated.begin(), duplicated.end(), id)) unique.push_back(id);
      }

      JsonWriter bindings_json;
      bindings_json.begin_object();
      std::string bindings_text;
      for (std::size_t k = 0; k < pairs; ++k) {
        const std::string& name = params.forall[k].element.name;
        std::string value = s[k].json();
        if (k) bindings_text += ", ";
        bindings_json.key(name).raw(value);
        bindings_text += name + " = " + value;
      }
      bindings_json.end_object();

      if (unique.empty()) {
        std::string reason;
        if (duplicated.empty()) {
          reason = "Empty one-hot constraint detected";
        } else {
          reason =
              "Determined to be empty one-hot contraint; all variable(s) occur more than once: {";
          for (std::size_t i = 0; i < duplicated.size(); ++i) {
            if (i) reason += ", ";
            reason += std::to_string(duplicated[i]);
          }
          reason += "}";
        }
        if (!s.empty()) reason += " (forall: " + quoted(bindings_text) + ")";
        fail("Infeasible constraint '" + params.name + "': " + reason);
      }
      info.one_hots.push_back({c, unique});

      ConstraintDefinitions defs;
      defs.width = 2;
      defs.count = duplicated.size();
      for (std::uint64_t v : duplicated) {
        defs.values.emplace_back(static_cast<double>(c));
        defs.values.emplace_back(static_cast<double>(v));
        defs.provenances.push_back({DerivationReason{DuplicatedOneHotVariables{v, c}}});
      }
      auto reg = ns.register_defs(std::string(kDerivedZeroName) + "." + std::to_string(c), defs);
      for (std::size_t i = 0; i < duplicated.size(); ++i) {
        if (!reg.first[i]) continue;
        OmmxConstraint d;
        d.id = reg.ids[i];
        d.equality = Equality::EqualToZero;
        d.function.form = FnForm::Linear;
        d.function.push_linear(duplicated[i], 1.0);
        d.subscripts = {static_cast<std::int64_t>(c), static_cast<std::int64_t>(duplicated[i])};
        d.parameters = {{"one_hot_constraint_name", params.name},
                        {"one_hot_constraint_id", std::to_string(c)},
                        {"one_hot_constraint_forall", bindings_json.text()}};
        d.name = kDerivedZeroName;
        info.derived.push_back(std::move(d));
      }
    }
  }
  return info;
}

std::size_t Interpreter::eval_problem(const PyProblem& problem,
                                      const std::optional<std::vector<HintName>>& hints,
                                      ByteStore& store) {
  begin_call();
  // The instance is written as it is made: a constraint is encoded as soon
  // as it is evaluated and not kept.
  InstanceWriter out(store, problem.name, kCreatedBy);

  // Detection reads nothing but the constraints, so it runs first: the
  // instances of detected constraints are then kept while they are made.
  std::vector<HintDetector> detectors;
  if (!hints) {
    detectors.push_back(detector_of(HintName::OneHot));
  } else {
    for (HintName h : *hints) detectors.push_back(detector_of(h));
  }
  std::vector<OneHotParams> detected;
  for (const auto& [name, constraint] : problem.constraints()) {
    PyConstraint copy = constraint;
    for (HintDetector detect : detectors) {
      if (auto params = detect(copy)) detected.push_back(std::move(*params));
    }
  }
  std::set<std::string> wanted;
  for (const OneHotParams& p : detected) wanted.insert(p.name);

  {
    Function objective = eval_expr(problem.objective());
    check_finite(objective, [] { return std::string("The objective"); });
    out.objective(objective);
  }
  const NamespaceKey key = problem.name;
  std::map<std::string, std::vector<ProducedInstance>> produced;
  auto write = [&](const OmmxConstraint& c) { out.constraint(c); };
  for (const auto& [name, constraint] : problem.constraints()) {
    auto* keep = wanted.count(name) ? &produced[name] : nullptr;
    eval_constraints(key, constraint, keep, write);
  }
  if (!problem.custom_penalty_terms().empty()) fail("Custom penalty term is not supported yet");

  ConstraintHintInfo info = eval_constraint_hints(key, detected, produced);
  for (const OmmxConstraint& d : info.derived) out.constraint(d);
  dvar_namespace_.check_bounds();
  return std::move(out).finish(problem.sense == PyProblemSense::Maximize ? 2 : 1,
                               dvar_namespace_.variables(), info.one_hots, poll_);
}

void Interpreter::non_finite(const Function& f, const std::string& where) const {
  auto bad = [](double c) { return !std::isfinite(c); };
  auto report = [&](double value, std::span<const std::uint64_t> ids) {
    std::string message = where + " has ";
    if (ids.empty()) {
      message += "the constant " + float_text(value);
    } else {
      message += "the coefficient " + float_text(value) + " on ";
      for (std::size_t k = 0; k < ids.size(); ++k) {
        if (k) message += " * ";
        message += dvar_namespace_.entry_text(ids[k]);
      }
    }
    fail(message + "; OMMX takes finite numbers only");
  };
  if (bad(f.constant)) report(f.constant, {});
  for (const LinearTerm& t : f.linear) {
    if (bad(t.coefficient)) report(t.coefficient, {&t.id, 1});
  }
  for (const QuadraticTerm& t : f.quadratic) {
    if (bad(t.coefficient)) {
      std::uint64_t ids[] = {t.row, t.column};
      report(t.coefficient, ids);
    }
  }
  for (const Monomial& m : f.higher) {
    if (bad(m.coefficient)) report(m.coefficient, m.ids);
  }
  fail(where + " has a number that is not finite; OMMX takes finite numbers only");
}

}  // namespace quennic
