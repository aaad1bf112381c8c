/*
 * Builds a problem whole or grows it part by part, holding the names of its parts to one check.
 * Growth goes through own_names, which hands out an index this problem alone holds; the new part
 * is checked against it, and only then are index and parts updated. Whole assembly checks against
 * a passing table of first uses and leaves the index unmade.
 */
#include "model/problem/problem.hpp"

#include <utility>

#include "model/visitor.hpp"

namespace quennic {

namespace {

// Whether `add(objective, e)` puts the terms of `e` before those of the
// objective: the operators add an operand that is neither a sum nor a
// literal into a sum at its end, and a literal has no names.
bool added_before(const Expression& objective, const Expression& e) {
  // With objective x and e = a + b the sum becomes a + b + x, so the names of e are met first;
  // with objective c + d it becomes c + d + a + b.
  return is_plain(e, CommutativeOpKind::Add) && !is_plain(objective, CommutativeOpKind::Add) &&
         literal_value(objective) == nullptr;
}

class UsedPlaceholders : public Visitor<UsedPlaceholders> {
 public:
  void visit_placeholder(const PyPlaceholder& p) {
    // A length in a shape can hold placeholders with shapes of their own, so this recurses.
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
  if (check) {
    PartWalker walker(poll);
    FirstUses uses;
    // The order of these walks decides which operand counts as the first use of a name.
    walker.check(uses, {&objective}, ElementScope::Term);
    for (const auto& [key, c] : constraints) {
      walker.check(uses, {&c.left, &c.right}, ElementScope::Part);
    }
    for (const auto& [key, t] : penalty_terms) {
      walker.check(uses, {&t.expression}, ElementScope::Part);
    }
  }
  PyProblem p;
  p.name = std::move(name);
  p.sense = sense;
  p.objective_ = std::move(objective);
  p.constraints_ = std::move(constraints);
  p.penalty_terms_ = std::move(penalty_terms);
  return p;
}

NameIndex& PyProblem::own_names() {
  if (!names_) {
    auto index = std::make_shared<NameIndex>();
    PartWalker walker;
    // The flag changes nothing here, as the index is still empty.
    index->add_to_objective(walker.collect({&objective_}), false);
    for (const auto& [key, c] : constraints_) {
      index->set(Part{PartKind::Constraint, key}, walker.collect({&c.left, &c.right}));
    }
    for (const auto& [key, t] : penalty_terms_) {
      index->set(Part{PartKind::PenaltyTerm, key}, walker.collect({&t.expression}));
    }
    // Stored only when complete, so a throw during the walks leaves no partial index.
    names_ = std::move(index);
  } else if (names_.use_count() != 1) {
    names_ = std::make_shared<NameIndex>(*names_);
  }
  return *names_;
}

void PyProblem::add_to_objective(Expression e) {
  NameIndex& index = own_names();
  PartNames names = index.check(Part{PartKind::Objective, {}}, {&e});
  // Must be asked before the next line moves from both operands.
  bool before = added_before(objective_, e);
  objective_ = add(std::move(objective_), std::move(e));
  index.add_to_objective(names, before);
}

void PyProblem::add_constraint(PyConstraint c) {
  NameIndex& index = own_names();
  // The part's key is a view of c.name, so c may be moved from only after the index is set.
  Part part{PartKind::Constraint, c.name};
  index.set(part, index.check(part, {&c.left, &c.right}));
  std::string key = c.name;
  constraints_.insert_or_assign(std::move(key), std::move(c));
}

void PyProblem::add_custom_penalty_term(PyCustomPenaltyTerm t) {
  NameIndex& index = own_names();
  Part part{PartKind::PenaltyTerm, t.name};
  index.set(part, index.check(part, {&t.expression}));
  std::string key = t.name;
  penalty_terms_.insert_or_assign(std::move(key), std::move(t));
}

std::map<std::string, PyPlaceholder> PyProblem::used_placeholders() const {
  UsedPlaceholders v;
  walk_problem(v, *this);
  // A member of a local is not moved implicitly; without the move the map would be copied.
  return std::move(v.found);
}

}  // namespace quennic
