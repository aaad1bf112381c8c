// Constraint evaluation and forall expansion.
#include <cmath>

#include "error/error.hpp"
#include "interpreter/interpreter.hpp"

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
  for (std::size_t i = 0, n = values.size(); i < n; ++i) {
    Binding bind(*this, element.name, values.at(i));
    expand_forall(entries, k + 1, out);
  }
}

std::vector<OmmxConstraint> Interpreter::eval_constraints(const NamespaceKey& key,
                                                          const PyConstraint& c,
                                                          std::vector<ProducedInstance>* produced) {
  bool geq = c.sense == PyConstraintSense::GreaterThanEq;
  Expression difference = geq ? sub(c.right, c.left) : sub(c.left, c.right);
  Equality equality =
      c.sense == PyConstraintSense::Equal ? Equality::EqualToZero : Equality::LessThanOrEqualToZero;
  ConstraintDefinitions defs;
  defs.provenances.push_back({ConstraintSchema{c.sense, c.left, c.right}});
  std::vector<OmmxConstraint> out;

  if (c.forall.empty()) {
    defs.count = 1;
    auto reg = namespace_of(key).register_defs(c.name, defs);
    if (reg.ids.empty()) fail("Empty constraint: " + c.name);
    OmmxConstraint oc;
    oc.id = reg.ids[0];
    oc.equality = equality;
    oc.function = eval_expr(difference);
    oc.name = c.name;
    out.push_back(std::move(oc));
    if (produced) produced->push_back({{}, reg.ids[0]});
    return out;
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

  // Surviving assignments as subscripts in list order.
  defs.width = width;
  defs.values.reserve(expanded.size());
  for (std::size_t a = 0; a < count; ++a) {
    const InstanceDataValue* row = expanded.data() + a * width;
    if (conditioned) {
      Scope scope(*this);
      for (std::size_t k = 0; k < width; ++k) scope.bind(ordered[k]->element.name, row[k]);
      bool keep = true;
      for (const Forall& f : c.forall) {
        if (f.condition && !eval_condition(*f.condition)) {
          keep = false;
          break;
        }
      }
      if (!keep) continue;
    }
    std::size_t base = defs.values.size();
    defs.values.resize(base + width);
    for (std::size_t k = 0; k < width; ++k) defs.values[base + position[k]] = row[k];
    ++defs.count;
  }
  expanded.clear();
  expanded.shrink_to_fit();

  auto reg = namespace_of(key).register_defs(c.name, defs);
  out.reserve(defs.count);
  std::vector<std::string> keys;
  for (const Forall& f : c.forall) keys.push_back("forall." + f.element.name);

  for (std::size_t d = 0; d < defs.count; ++d) {
    if (!reg.first[d]) continue;  // the same instance again
    auto subscript = defs.subscript(d);
    OmmxConstraint oc;
    oc.id = reg.ids[d];
    oc.equality = equality;
    oc.name = c.name;
    bool all_scalar = true;
    for (const InstanceDataValue& v : subscript) all_scalar = all_scalar && v.is_scalar();
    if (all_scalar) {
      oc.subscripts.reserve(width);
      for (const InstanceDataValue& v : subscript)
        oc.subscripts.push_back(truncate_to_i64(v.scalar()));
    }
    oc.parameters.reserve(width);
    Scope scope(*this);
    for (std::size_t k = 0; k < width; ++k) {
      oc.parameters.emplace_back(keys[k], subscript[k].json());
      scope.bind(c.forall[k].element.name, subscript[k]);
    }
    oc.function = eval_expr(difference);
    out.push_back(std::move(oc));
    if (produced) {
      produced->push_back({ConstraintSubscript(subscript.begin(), subscript.end()), reg.ids[d]});
    }
  }
  return out;
}

double Interpreter::eval_scalar_entry(const Expression& e) {
  begin_call();
  return eval_scalar(e);
}

Function Interpreter::eval_expr_entry(const Expression& e) {
  begin_call();
  return eval_expr(e);
}

std::vector<OmmxConstraint> Interpreter::eval_constraints_entry(const PyConstraint& c) {
  begin_call();
  return eval_constraints(std::nullopt, c);
}

}  // namespace quennic
