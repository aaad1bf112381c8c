#include "model/problem/problem.hpp"

#include <utility>

#include "model/visitor.hpp"

namespace quennic {

namespace {

bool plain_sum(const Expression& e) {
  auto* c = e.get_if<CommutativeOp>();
  return c && c->kind == CommutativeOpKind::Add && !c->custom_latex;
}

// Whether `add(objective, e)` puts the terms of `e` before those of the
// objective: the operators add an operand that is neither a sum nor a
// literal into a sum at its end, and a literal has no names.
bool added_before(const Expression& objective, const Expression& e) {
  return plain_sum(e) && !plain_sum(objective) && literal_value(objective) == nullptr;
}

class UsedPlaceholders : public Visitor<UsedPlaceholders> {
 public:
  void visit_placeholder(const PyPlaceholder& p) {
    check_stack();
    found.insert_or_assign(p.name, p);
    if (!p.shape) return;
    for (const std::optional<Expression>& len : *p.shape) {
      if (len) visit_expression(*len);
    }
  }

  std::map<std::string, PyPlaceholder> found;
};

}  // namespace

PyProblem PyProblem::assemble(std::string name, PyProblemSense sense, Expression objective,
                              Constraints constraints, PenaltyTerms penalty_terms, bool check,
                              InterruptPoll* poll) {
  PyProblem p;
  p.name = std::move(name);
  p.sense = sense;
  auto names = [&](Part part, std::initializer_list<const Expression*> sides) {
    return check ? p.names_.check(part, sides, poll) : NameIndex::collect(sides);
  };
  p.names_.add_to_objective(names(Part{PartKind::Objective, {}}, {&objective}), false);
  for (const auto& [key, c] : constraints) {
    Part part{PartKind::Constraint, key};
    p.names_.set(part, names(part, {&c.left, &c.right}));
  }
  for (const auto& [key, t] : penalty_terms) {
    Part part{PartKind::PenaltyTerm, key};
    p.names_.set(part, names(part, {&t.expression}));
  }
  p.objective_ = std::move(objective);
  p.constraints_ = std::move(constraints);
  p.penalty_terms_ = std::move(penalty_terms);
  return p;
}

void PyProblem::add_to_objective(Expression e) {
  PartNames names = names_.check(Part{PartKind::Objective, {}}, {&e});
  bool before = added_before(objective_, e);
  objective_ = add(std::move(objective_), std::move(e));
  names_.add_to_objective(names, before);
}

void PyProblem::add_constraint(PyConstraint c) {
  Part part{PartKind::Constraint, c.name};
  PartNames names = names_.check(part, {&c.left, &c.right});
  names_.set(part, std::move(names));
  std::string key = c.name;
  constraints_.insert_or_assign(std::move(key), std::move(c));
}

void PyProblem::add_custom_penalty_term(PyCustomPenaltyTerm t) {
  Part part{PartKind::PenaltyTerm, t.name};
  PartNames names = names_.check(part, {&t.expression});
  names_.set(part, std::move(names));
  std::string key = t.name;
  penalty_terms_.insert_or_assign(std::move(key), std::move(t));
}

std::map<std::string, PyPlaceholder> PyProblem::used_placeholders() const {
  UsedPlaceholders v;
  walk_problem(v, *this);
  return std::move(v.found);
}

}  // namespace quennic
