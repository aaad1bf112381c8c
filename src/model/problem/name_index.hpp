// The duplicate-name check of `Problem +=` and the index it runs against.
//
// A problem's parts are its objective, its constraints and its penalty
// terms. For every name that a part gives a placeholder or a decision
// variable, the index keeps the parts that use it, each with the operand it
// meets first under that name. A new part is walked alone and compared, name
// by name, with the operand of the first of those parts in the order
// objective, constraints by key, penalty terms by key: the operand that a
// walk of the whole problem in that order meets first. So an addition costs
// a walk of what it adds, and gets the verdict of a walk of the whole
// problem, whatever the operands of one name compare to among themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "model/expression/expression.hpp"
#include "util/interrupt.hpp"

namespace quennic {

// A placeholder, by the one thing its uses must agree on, or a decision
// variable, by its record (shared with the tree that holds it).
struct NamedPlaceholder {
  std::uint64_t ndim;
};
using NamedOperand = std::variant<NamedPlaceholder, Box<DecisionVar>>;

// The names of one part, each with the operand met first under it.
using PartNames = std::vector<std::pair<std::string, NamedOperand>>;

enum class PartKind : std::uint8_t { Objective, Constraint, PenaltyTerm };

// A part: the objective, or the constraint or penalty term of a key.
struct Part {
  PartKind kind;
  std::string_view key;
};

class NameIndex {
 public:
  // The walk of the sides of a new `part`, in order, against the index: a
  // name stands for another operand when a placeholder meets a decision
  // variable or a placeholder of another number of dimensions, or a decision
  // variable meets a record that is neither itself nor equal to it. The
  // operand a name is compared with is the index's, from every part but the
  // one of `part`'s key (which `part` replaces; the objective only grows),
  // or else the one the walk met first. Elements are compared only with the
  // elements of the part. ModelingError "Duplicated name -- different
  // variables share the same name(s): " with every such name once, in the
  // order found, after the first side that has one. The walk keeps its own
  // stack: trees of any depth are checked. Each node walked is a step of
  // `poll`, when given.
  PartNames check(Part part, std::initializer_list<const Expression*> sides,
                  InterruptPoll* poll = nullptr) const;
  // The names of a part's sides, unchecked.
  static PartNames collect(std::initializer_list<const Expression*> sides);

  // Enters the names of terms added to the objective; `before` when the sum
  // puts them before the terms it had.
  void add_to_objective(const PartNames& names, bool before);
  // Enters the names of a constraint or penalty term, in place of those of
  // the part of its key, whose names are released where no other part uses
  // them.
  void set(Part part, PartNames names);

  // The operand under `name` of the first part, in the order objective,
  // constraints, penalty terms, that uses it, other than the constraint or
  // penalty term of `part`'s key; null when none uses it.
  const NamedOperand* first_use(std::string_view name, Part part) const;

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using UseMap = std::map<std::string, NamedOperand, std::less<>>;
  // The parts that use one name, with their first operands under it.
  struct Users {
    std::optional<NamedOperand> objective;
    UseMap constraints;
    UseMap penalty_terms;

    bool empty() const { return !objective && constraints.empty() && penalty_terms.empty(); }
  };
  using PartMap = std::map<std::string, std::vector<std::string>, std::less<>>;

  static UseMap& uses(Users& users, PartKind kind) {
    return kind == PartKind::Constraint ? users.constraints : users.penalty_terms;
  }
  static const UseMap& uses(const Users& users, PartKind kind) {
    return kind == PartKind::Constraint ? users.constraints : users.penalty_terms;
  }
  PartMap& parts(PartKind kind) {
    return kind == PartKind::Constraint ? constraint_names_ : penalty_term_names_;
  }

  std::unordered_map<std::string, Users, TextHash, std::equal_to<>> names_;
  // The names each constraint and penalty term uses, by key.
  PartMap constraint_names_;
  PartMap penalty_term_names_;
};

}  // namespace quennic
