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
//
// A problem made whole at once (read from bytes) is checked part after part
// against a table of the names' first uses, which costs what the walk of its
// parts costs; its index is made by the first addition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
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

// How far the elements of a part are compared with each other.
enum class ElementScope : std::uint8_t {
  // Across the part: what `+=` adds.
  Part,
  // Within each term of a side that is a plain sum, else across the side: a
  // stored objective, whose sum does not record where one addition ended
  // and the next began (each of its terms comes from one addition).
  Term,
};

// A hash of texts that also finds a key by a view of it.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The operand that each name stood for when first used by the parts walked
// so far: what a problem made whole at once checks each part against, part
// after part in the order objective, constraints by key, penalty terms by key.
class FirstUses {
 public:
  // The operand of the first use of `name`; null when this is the first,
  // which `operand` then becomes.
  const NamedOperand* first_or_enter(std::string_view name, const NamedOperand& operand);

 private:
  std::unordered_map<std::string, NamedOperand, TextHash, std::equal_to<>> uses_;
};

class NameIndex;
class PartWalk;

// Walks parts one after another with one set of buffers, for the parts of a
// whole problem.
class PartWalker {
 public:
  // Each node walked is a step of `poll`, when given.
  explicit PartWalker(InterruptPoll* poll = nullptr);
  ~PartWalker();
  PartWalker(const PartWalker&) = delete;
  PartWalker& operator=(const PartWalker&) = delete;

  // The check of NameIndex::check.
  PartNames check(const NameIndex& index, Part part,
                  std::initializer_list<const Expression*> sides);
  // The same check against the first uses of the parts walked before, with
  // `scope`; the part's first uses are entered.
  void check(FirstUses& uses, std::initializer_list<const Expression*> sides, ElementScope scope);
  // The names of a part's sides, unchecked.
  PartNames collect(std::initializer_list<const Expression*> sides);

 private:
  std::unique_ptr<PartWalk> walk_;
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
  // stack: trees of any depth are checked.
  PartNames check(Part part, std::initializer_list<const Expression*> sides) const;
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
