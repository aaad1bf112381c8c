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

// The one-hot detector of the interpreter. A constraint without the shape, or
// one the detector cannot handle (too deep), gives nothing; a broken engine
// invariant raises RuntimeError.
std::optional<OneHotParams> detect_one_hot(const PyConstraint& constraint);

}  // namespace quennic::hints
