#include "ommx/encode.hpp"

#include <google/protobuf/arena.h>

#include <algorithm>
#include <cstdint>

#include "error/error.hpp"

#include "ommx/v1/instance.pb.h"

namespace quennic {

namespace {

namespace pb = ::ommx::v1;
using google::protobuf::Arena;

void fill_linear(pb::Linear* out, const Function& f) {
  auto* terms = out->mutable_terms();
  terms->Reserve(static_cast<int>(f.linear.size()));
  for (const LinearTerm& t : f.linear) {
    pb::Linear::Term* term = terms->Add();
    term->set_id(t.id);
    term->set_coefficient(t.coefficient);
  }
  out->set_constant(f.constant);
}

void fill_function(pb::Function* out, const Function& f) {
  switch (f.form) {
    case FnForm::Constant:
      out->set_constant(f.constant);
      return;
    case FnForm::Linear:
      fill_linear(out->mutable_linear(), f);
      return;
    case FnForm::Quadratic: {
      pb::Quadratic* q = out->mutable_quadratic();
      const int n = static_cast<int>(f.quadratic.size());
      q->mutable_rows()->Reserve(n);
      q->mutable_columns()->Reserve(n);
      q->mutable_values()->Reserve(n);
      for (const QuadraticTerm& t : f.quadratic) {
        q->add_rows(t.row);
        q->add_columns(t.column);
        q->add_values(t.coefficient);
      }
      if (!f.linear.empty() || f.constant != 0.0) fill_linear(q->mutable_linear(), f);
      return;
    }
    case FnForm::Polynomial: {
      std::vector<Monomial> all;
      all.reserve(1 + f.linear.size() + f.quadratic.size() + f.higher.size());
      if (f.constant != 0.0) all.push_back({{}, f.constant});
      for (const LinearTerm& t : f.linear) all.push_back({{t.id}, t.coefficient});
      for (const QuadraticTerm& t : f.quadratic) all.push_back({{t.row, t.column}, t.coefficient});
      all.insert(all.end(), f.higher.begin(), f.higher.end());
      std::sort(all.begin(), all.end(),
                [](const Monomial& a, const Monomial& b) { return a.ids < b.ids; });
      auto* terms = out->mutable_polynomial()->mutable_terms();
      terms->Reserve(static_cast<int>(all.size()));
      for (const Monomial& m : all) {
        pb::Monomial* t = terms->Add();
        t->mutable_ids()->Add(m.ids.begin(), m.ids.end());
        t->set_coefficient(m.coefficient);
      }
      return;
    }
  }
}

void fill_constraint(pb::Constraint* out, const OmmxConstraint& c) {
  out->set_id(c.id);
  out->set_equality(static_cast<pb::Equality>(c.equality));
  fill_function(out->mutable_function(), c.function);
  if (!c.subscripts.empty())
    out->mutable_subscripts()->Add(c.subscripts.begin(), c.subscripts.end());
  auto* params = out->mutable_parameters();
  for (const auto& [k, v] : c.parameters) (*params)[k] = v;
  out->set_name(c.name);
}

void fill_variable(pb::DecisionVariable* out, std::uint64_t id, DecisionVarKind kind, double lower,
                   double upper, const std::string& name,
                   const std::vector<std::uint64_t>& subscript) {
  out->set_id(id);
  out->set_kind(static_cast<pb::DecisionVariable::Kind>(static_cast<int>(kind) + 1));
  pb::Bound* b = out->mutable_bound();
  b->set_lower(lower);
  b->set_upper(upper);
  out->set_name(name);
  auto* subs = out->mutable_subscripts();
  subs->Reserve(static_cast<int>(subscript.size()));
  for (std::uint64_t s : subscript) subs->AddAlreadyReserved(static_cast<std::int64_t>(s));
}

template <class Message>
std::string serialize(const Message& m) {
  // Protobuf encodes messages of less than 2 GiB only.
  if (m.ByteSizeLong() > static_cast<std::size_t>(INT32_MAX)) {
    raise(ErrorKind::MemoryError, "the OMMX message is larger than the 2 GiB protobuf limit");
  }
  std::string out;
  m.SerializeToString(&out);
  return out;
}

}  // namespace

std::string encode_function(const Function& f) {
  Arena arena;
  auto* m = Arena::CreateMessage<pb::Function>(&arena);
  fill_function(m, f);
  return serialize(*m);
}

std::string encode_constraint(const OmmxConstraint& c) {
  Arena arena;
  auto* m = Arena::CreateMessage<pb::Constraint>(&arena);
  fill_constraint(m, c);
  return serialize(*m);
}

std::string encode_decision_variable(const OmmxDecisionVariable& v) {
  Arena arena;
  auto* m = Arena::CreateMessage<pb::DecisionVariable>(&arena);
  std::vector<std::uint64_t> subscript(v.subscripts.begin(), v.subscripts.end());
  fill_variable(m, v.id, v.kind, v.lower, v.upper, v.name, subscript);
  return serialize(*m);
}

std::string encode_instance(const OmmxInstance& instance, const DecisionVariables& variables) {
  google::protobuf::ArenaOptions options;
  options.start_block_size = 1 << 16;
  options.max_block_size = 1 << 24;
  Arena arena(options);
  auto* m = Arena::CreateMessage<pb::Instance>(&arena);

  pb::Instance::Description* d = m->mutable_description();
  d->set_name(instance.name);
  d->set_created_by(instance.created_by);

  auto* vars = m->mutable_decision_variables();
  vars->Reserve(static_cast<int>(std::min<std::uint64_t>(variables.next_id(), 1u << 30)));
  std::vector<std::uint64_t> subscript;
  for (const VariableBlock& e : variables.blocks()) {
    const IdRange& r = e.range;
    subscript.assign(r.shape.size(), 0);
    for (std::uint64_t id = r.start; id < r.end; ++id) {
      auto [lower, upper] = variables.bounds_of(id, r.kind);
      fill_variable(vars->Add(), id, r.kind, lower, upper, e.name, subscript);
      // Advance the row-major subscript.
      for (std::size_t k = subscript.size(); k-- > 0;) {
        if (++subscript[k] < r.shape[k]) break;
        subscript[k] = 0;
      }
    }
  }

  fill_function(m->mutable_objective(), instance.objective);
  auto* constraints = m->mutable_constraints();
  constraints->Reserve(static_cast<int>(instance.constraints.size()));
  for (const OmmxConstraint& c : instance.constraints) fill_constraint(constraints->Add(), c);
  m->set_sense(static_cast<pb::Instance::Sense>(instance.sense));

  auto* hints = m->mutable_constraint_hints()->mutable_one_hot_constraints();
  for (const OmmxOneHot& h : instance.one_hots) {
    pb::OneHot* o = hints->Add();
    o->set_constraint_id(h.constraint_id);
    o->mutable_decision_variables()->Add(h.decision_variables.begin(), h.decision_variables.end());
  }
  return serialize(*m);
}

}  // namespace quennic
