// The one-hot detector: a constraint is written as a term, saturated with the
// rules in an e-graph, and searched for an equality of a sum over elements of
// a fully subscripted binary variable with 1.
#pragma once

#include <optional>
#include <vector>

#include "hints/one_hot_params.hpp"
#include "hints/rules.hpp"
#include "hints/term.hpp"

namespace quennic::hints {

// The searcher: its two patterns, read once per process.
class OneHotDetector {
 public:
  static const OneHotDetector& get();
  // Appends the matches in `eclass` of the first pattern that keeps one
  // there: a match is kept when the class of ?operand holds a name (a string
  // leaf).
  void search_eclass(const TermEGraph& eg, Id eclass, std::vector<egraph::Match>& out) const;
  // The kept matches of every class, by ascending class id.
  std::vector<egraph::Match> search(const TermEGraph& eg) const;

 private:
  OneHotDetector();
  TermPattern subscripted_;  // a subscripted binary variable under the sum
  TermPattern scalar_;       // a scalar binary variable under the sum
};

// The family of the first substitution, in search order, that reads back
// completely; nothing when none does.
std::optional<SubscriptedVars> vars_from_matches(const std::vector<egraph::Match>& matches,
                                                 const TermEGraph& eg);

// The limits of one detection run.
egraph::RunLimits detection_limits();
egraph::BackoffScheduler detection_scheduler();

// Whether a constraint's term holds every node that the one-hot shape needs
// and that no rewriting adds: the equality sense at its root, a Binary kind
// leaf, a sum and a subscript. A term without one of them cannot show the
// shape after any number of rewrites, so the e-graph run can be skipped; an
// inequality is always skipped, whatever its conditions compare.
bool may_show_one_hot(const TermList& terms);

// The family of a plain form, read from its term without running the rules:
// `sum == 1` or `1 == sum`, the sum without a condition and over a
// subscripted binary variable, and every other node one that no rule looks
// into (a list, placeholder, element, range, subscript, decision variable or
// array length) or a leaf. Nothing when the term is not plain or the family
// does not read back: the caller then runs the rules. Otherwise the family is
// the one the run finds (the tests compare the two), for these reasons:
// - No rule's pattern names a node of those kinds, and the rules write a sum
//   only over the index and condition of one they matched. So the rules see
//   what lies under the sum as classes only: such a class gains x + 0, 1 * x
//   and their rewrites, which cost more than x (x is below them) or fold to
//   x's own number (NaN and infinities included), and keeps its cheapest
//   term or its number.
// - Above the sum, the run is that of `sum(i, x[i]) == 1`, whose constants
//   are -1, 0, 1 and 2, all exact: a number under the sum that equals one of
//   them shares its class and keeps its value.
// - The root's class is the only one of constraints, and its node that the
//   search matches binds the classes that the term's own nodes bind. With 1
//   first, that node is written by the first rule in the first iteration,
//   which only the time limit could cut short while the term is within the
//   node limit.
std::optional<SubscriptedVars> plain_one_hot(const TermList& terms);

// A detection with what the run did, for tests and the benchmark.
struct DetectionReport {
  std::optional<OneHotParams> params;
  // True when `may_show_one_hot` settled it and nothing was run.
  bool screened_out = false;
  egraph::StopReason stop = egraph::StopReason::Saturated;
  std::size_t iterations = 0;
  std::size_t nodes = 0;
  std::size_t classes = 0;
};
// With `screen` false the e-graph is run even for a term that cannot show
// the shape (the tests compare both ways).
DetectionReport run_one_hot_detection(const PyConstraint& constraint,
                                      egraph::RunLimits limits = detection_limits(),
                                      bool screen = true);

// The one-hot detector of the interpreter: the screen, then the plain reading,
// then the run; the same answer as `run_one_hot_detection`. A constraint
// without the shape, or one the detector cannot handle (too deep), gives
// nothing; a broken engine invariant raises RuntimeError.
std::optional<OneHotParams> detect_one_hot(const PyConstraint& constraint);

}  // namespace quennic::hints
