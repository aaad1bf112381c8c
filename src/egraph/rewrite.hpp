// Rewrite rules: a searcher pattern, an applier pattern and an optional
// condition on each match.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "egraph/egraph.hpp"
#include "egraph/pattern.hpp"

namespace quennic::egraph {

// A test of one match, asked before the right side is built. It reads the
// e-graph only; `vars` are the variables it looks at.
template <class EG>
struct Condition {
  std::vector<Var> vars;
  std::function<bool(const EG&, Id eclass, const Subst&)> check;
};

template <class EG>
class Rewrite {
 public:
  using L = typename EG::Node;

  // PatternError when the right side or the condition uses a variable that
  // the left side does not bind.
  Rewrite(std::string name, Pattern<L> lhs, Pattern<L> rhs,
          std::optional<Condition<EG>> condition = std::nullopt)
      : name_(std::move(name)),
        lhs_(std::move(lhs)),
        rhs_(std::move(rhs)),
        condition_(std::move(condition)) {
    auto require = [&](Var v) {
      const auto& bound = lhs_.vars();
      if (std::find(bound.begin(), bound.end(), v) == bound.end()) {
        throw PatternError("rule " + name_ + ": " + v.text() + " is not bound by its left side");
      }
    };
    for (Var v : rhs_.vars()) require(v);
    if (condition_) {
      for (Var v : condition_->vars) require(v);
    }
  }

  const std::string& name() const { return name_; }
  const Pattern<L>& lhs() const { return lhs_; }
  const Pattern<L>& rhs() const { return rhs_; }
  bool has_condition() const { return condition_.has_value(); }

  // How many levels of classes decide whether a match exists and passes
  // the condition: the left side's depth, one more with a condition (it
  // reads the classes bound to variables).
  std::size_t depth() const { return lhs_.depth() + (condition_ ? 1 : 0); }

  // Appends the matches of the left side, up to `limit` in `out`.
  void search(const EG& eg, std::size_t limit, std::vector<Match>& out) const {
    lhs_.search(eg, limit, out);
  }

  // Builds the right side for every match whose condition holds and unites
  // it with the matched class; gives the number of unions that changed
  // something.
  std::size_t apply(EG& eg, const std::vector<Match>& matches) const {
    std::size_t unions = 0;
    for (const Match& m : matches) {
      if (condition_ && !condition_->check(eg, m.eclass, m.subst)) continue;
      if (eg.unite(rhs_.instantiate(eg, m.subst), m.eclass)) ++unions;
    }
    return unions;
  }

 private:
  std::string name_;
  Pattern<L> lhs_;
  Pattern<L> rhs_;
  std::optional<Condition<EG>> condition_;
};

}  // namespace quennic::egraph
