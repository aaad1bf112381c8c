#include "model/problem/problem.hpp"

#include <initializer_list>
#include <utility>
#include <vector>

#include "model/name_check.hpp"
#include "model/visitor.hpp"

namespace quennic {

namespace {

// The objective, both sides of every constraint but `skip_constraint` and
// the expression of every penalty term but `skip_term`.
NameTable named_operands(const PyProblem& p, const std::string* skip_constraint,
                         const std::string* skip_term) {
  std::vector<Expression> parts{p.objective};
  for (const auto& [name, c] : p.constraints) {
    if (skip_constraint && name == *skip_constraint) continue;
    parts.push_back(c.left);
    parts.push_back(c.right);
  }
  for (const auto& [name, t] : p.custom_penalty_terms) {
    if (skip_term && name == *skip_term) continue;
    parts.push_back(t.expression);
  }
  return collect_named_operands(parts);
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

void PyProblem::add_to_objective(Expression e) {
  check_duplicates(named_operands(*this, nullptr, nullptr), e);
  objective = add(std::move(objective), std::move(e));
}

void PyProblem::add_constraint(PyConstraint c) {
  check_duplicates_constraint(named_operands(*this, &c.name, nullptr), c.left, c.right);
  std::string key = c.name;
  constraints.insert_or_assign(std::move(key), std::move(c));
}

void PyProblem::add_custom_penalty_term(PyCustomPenaltyTerm t) {
  check_duplicates(named_operands(*this, nullptr, &t.name), t.expression);
  std::string key = t.name;
  custom_penalty_terms.insert_or_assign(std::move(key), std::move(t));
}

void PyProblem::check_names() const {
  NameTable names;
  // Each side is reported before the next one is walked, as `+=` does.
  auto check = [&names](std::initializer_list<const Expression*> sides) {
    CheckDuplicates part(std::move(names));
    for (const Expression* side : sides) {
      part.visit_expression(*side);
      part.ensure();
    }
    names = std::move(part).take_names();
  };
  check({&objective});
  for (const auto& [key, c] : constraints) check({&c.left, &c.right});
  for (const auto& [key, t] : custom_penalty_terms) check({&t.expression});
}

std::map<std::string, PyPlaceholder> PyProblem::used_placeholders() const {
  UsedPlaceholders v;
  walk_problem(v, *this);
  return std::move(v.found);
}

}  // namespace quennic
