// The rewrite rules of the detector, and the tests that guard the conditional
// ones.
#pragma once

#include <string_view>
#include <vector>

#include "egraph/rewrite.hpp"
#include "egraph/runner.hpp"
#include "hints/analysis.hpp"

namespace quennic::hints {

using TermRewrite = egraph::Rewrite<TermEGraph>;
using TermPattern = egraph::Pattern<DetectorTerm>;
using TermCondition = egraph::Condition<TermEGraph>;
using TermRunner = egraph::Runner<TermEGraph>;

// A test on the folded number of the class bound to a variable; a class
// without a folded number fails every test. The tests that guard division,
// cancellation and powers hold for finite numbers only: an infinity or NaN
// would let them merge unequal classes.
class FloatTest {
 public:
  enum class Predicate : std::uint8_t {
    NonNegative,  // x >= 0 (+inf included)
    NonZero,      // finite and x != 0
    Positive,     // finite and x > 0
    Equal,        // x == c exactly
    // A factor that an equality may cancel: exact (see AnalysisData) and
    // |x| above machine epsilon. The compiled instance drops coefficients of
    // magnitude at most machine epsilon, so c * s = c with a smaller c keeps
    // none of the variables of s there.
    Factor,
  };
  FloatTest(std::string_view var, Predicate p, double c = 0);
  // Both tests, the left one first; the right one only when the left holds.
  friend FloatTest operator&(FloatTest a, FloatTest b);
  bool check(const TermEGraph& eg, const egraph::Subst& s) const;
  TermCondition condition() const;

 private:
  struct Test {
    egraph::Var var;
    Predicate predicate;
    double c;
  };
  std::vector<Test> tests_;
};

// Holds when the class bound to `var` has the type class `t`.
TermCondition is_of_type(std::string_view var, TypeHint t);

// The 114 rules, in their fixed order, parsed once per process and shared.
// An unreadable rule raises RuntimeError.
const std::vector<TermRewrite>& rules();

}  // namespace quennic::hints
