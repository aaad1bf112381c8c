// Constraint evaluation and forall expansion.
#include <cmath>

#include "error/error.hpp"
#include "interpreter/interpreter.hpp"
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

void Interpreter::expand_forall(const std::vector<const Forall*>& entries, std::size_t k,
                                std::vector<InstanceDataValue>& out) {
  if (k == entries.size()) {
    // The values bound by this expansion are the last `k` bindings.
    for (std::size_t i = bindings_.size() - k; i < bindings_.size(); ++i) {
      out.push_back(bindings_[i].value);
    }
    return;
  }
  const PyElement& element = entries[k]->element;
  SetValues values = eval_set(element.belong_to);
  const std::size_t width = entries.size();
  for (std::size_t i = 0, n = values.size(); i < n; ++i) {
    poll_.step();
    const std::size_t before = out.size();
    {
      Binding bind(*this, element.name, values.at(i));
      expand_forall(entries, k + 1, out);
    }
    if (i == 0 && n > 1) {
      // The other values are taken to give as many combinations as the
      // first: refuse a product that cannot be held before making it.
      std::uint64_t each = (out.size() - before) / width;
      std::uint64_t more = 0;
      if (__builtin_mul_overflow(each, n - 1, &more)) more = UINT64_MAX;
      check_holdable(out.size() / width + more, 3 * width * sizeof(InstanceDataValue) + 64,
                     "forall combinations");
      if (k == 0) out.reserve(out.size() + more * width);
    }
  }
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
    eval_expr_into(difference, oc.function);
    check_finite(oc.function, [&] { return "Constraint '" + c.name + "'"; });
    sink(oc);
    if (produced) produced->push_back({{}, reg.ids[0]});
    return;
  }

  const std::size_t width = c.forall.size();
  std::vector<const Forall*> ordered = dependency_order(c.forall, *this);
  // Where each ordered entry sits in the list as written.
  std::vector<std::size_t> position(width);
  for (std::size_t k = 0; k < width; ++k) position[k] = ordered[k] - c.forall.data();

  std::vector<InstanceDataValue> expanded;
  expand_forall(ordered, 0, expanded);
  const std::size_t count = width ? expanded.size() / width : 0;

  bool conditioned = false;
  for (const Forall& f : c.forall) conditioned = conditioned || f.condition.has_value();

  // Surviving assignments as subscripts in list order, compacted in place.
  bool reordered = false;
  for (std::size_t k = 0; k < width; ++k) reordered = reordered || position[k] != k;
  std::vector<InstanceDataValue> row(width);
  std::size_t kept = 0;
  for (std::size_t a = 0; a < count; ++a) {
    poll_.step();
    InstanceDataValue* at = expanded.data() + a * width;
    if (conditioned) {
      Scope scope(*this);
      for (std::size_t k = 0; k < width; ++k) scope.bind(ordered[k]->element.name, at[k]);
      bool keep = true;
      for (const Forall& f : c.forall) {
        if (f.condition && !eval_condition(*f.condition)) {
          keep = false;
          break;
        }
      }
      if (!keep) continue;
    }
    InstanceDataValue* out = expanded.data() + kept * width;
    if (reordered) {
      for (std::size_t k = 0; k < width; ++k) row[position[k]] = std::move(at[k]);
      std::move(row.begin(), row.end(), out);
    } else if (out != at) {
      std::move(at, at + width, out);
    }
    ++kept;
  }
  expanded.resize(kept * width);
  if (2 * kept < count) expanded.shrink_to_fit();  // most were filtered out
  defs.width = width;
  defs.count = kept;
  defs.values = std::move(expanded);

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
      produced->push_back({ConstraintSubscript(subscript.begin(), subscript.end()), reg.ids[d]});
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
