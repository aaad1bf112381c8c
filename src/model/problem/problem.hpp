#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "model/constraint/constraint.hpp"
#include "model/expression/expression.hpp"
#include "model/problem/name_index.hpp"

namespace quennic {

enum class PyProblemSense : std::uint8_t { Minimize = 0, Maximize = 1 };

// The parts are changed only through `+=` (and made whole at once by
// `assemble`), so that the index of their names always describes them.
class PyProblem {
 public:
  // Iterated in byte-wise order of the names.
  using Constraints = std::map<std::string, PyConstraint>;
  using PenaltyTerms = std::map<std::string, PyCustomPenaltyTerm>;

  std::string name;
  PyProblemSense sense = PyProblemSense::Minimize;

  // A problem made whole at once. With `check`, its parts are held to the
  // check of `+=`: the objective, then the constraints and then the penalty
  // terms in the order of their keys, each against the parts before it (a
  // problem read from bytes); the objective's elements are compared within
  // each term of its sum, as it may have grown by several additions, each
  // checked apart. Without, they are taken as they are (a problem that a
  // loader or a replacement builds); `+=` then checks what it adds against
  // them as against any problem. The check steps `poll`, when given, once a
  // node.
  static PyProblem assemble(std::string name, PyProblemSense sense, Expression objective,
                            Constraints constraints, PenaltyTerms penalty_terms, bool check,
                            InterruptPoll* poll = nullptr);

  const Expression& objective() const { return objective_; }
  const Constraints& constraints() const { return constraints_; }
  const PenaltyTerms& custom_penalty_terms() const { return penalty_terms_; }

  // `problem += ...`: each first checks that no name of the added object
  // stands for another placeholder or decision variable than in the problem
  // ("Duplicated name -- ...", model/problem/name_index.hpp), and changes
  // nothing when it does. A constraint or penalty term replaces the stored
  // one of its name, which is left out of the check. Each costs what it
  // adds: the problem is not walked again, but by the first `+=` on a
  // problem made whole at once, which makes the index of its names.
  void add_to_objective(Expression e);
  void add_constraint(PyConstraint c);
  void add_custom_penalty_term(PyCustomPenaltyTerm t);

  // The placeholders the problem uses, by name, the last one met under a
  // name kept; the declared shapes of placeholders are searched too.
  std::map<std::string, PyPlaceholder> used_placeholders() const;

 private:
  // The index of the parts' names, made from them when missing and first
  // made the problem's own when shared.
  NameIndex& own_names();

  Expression objective_ = literal(std::int64_t{0});
  Constraints constraints_;
  PenaltyTerms penalty_terms_;
  // Made by the first `+=`: the calls that read, load or replace a problem
  // make none, and most of their problems are never added to. Shared by
  // copies of the problem until one of them changes (copy on write), so
  // that a copy which a call takes to read a problem costs its parts only.
  std::shared_ptr<NameIndex> names_;
};

}  // namespace quennic
