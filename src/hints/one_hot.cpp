#include "hints/one_hot.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "error/error.hpp"
#include "hints/lower.hpp"
#include "hints/readback.hpp"

namespace quennic::hints {

namespace {

// The variables of the two patterns.
struct PatternVars {
  egraph::Var index = egraph::Var::parse("?index");
  egraph::Var cond = egraph::Var::parse("?cond");
  egraph::Var operand = egraph::Var::parse("?operand");
  egraph::Var shape = egraph::Var::parse("?shape");
  egraph::Var lb = egraph::Var::parse("?lb");
  egraph::Var ub = egraph::Var::parse("?ub");
  egraph::Var subs = egraph::Var::parse("?subs");
};
const PatternVars& pattern_vars() {
  static const PatternVars vars;
  return vars;
}

bool has_name_leaf(const TermEGraph& eg, Id id) {
  for (const DetectorTerm& n : eg[id].nodes) {
    if (n.kind() == TermKind::StringLit) return true;
  }
  return false;
}

// One substitution read back, or nothing when any part does not read.
std::optional<SubscriptedVars> read_match(const ClassReader& r, const egraph::Subst& s) {
  const PatternVars& v = pattern_vars();
  auto name = r.text(s[v.operand]);
  if (!name) return std::nullopt;
  std::vector<Expression> shape;
  if (auto bound = s.get(v.shape)) {
    auto read = r.expr_list(*bound);
    if (!read) return std::nullopt;
    shape = std::move(*read);
  }
  auto lower = r.bound(s[v.lb]);
  if (!lower) return std::nullopt;
  auto upper = r.bound(s[v.ub]);
  if (!upper) return std::nullopt;
  auto condition = r.optional_condition(s[v.cond]);
  if (!condition) return std::nullopt;
  auto indices = r.element_list(s[v.index]);
  if (!indices) return std::nullopt;
  // A scalar variable has no subscripts, which no family of a one-hot hint
  // can express.
  auto subs_id = s.get(v.subs);
  if (!subs_id) return std::nullopt;
  auto subscripts = r.subscript_list(*subs_id);
  if (!subscripts) return std::nullopt;
  DecisionVar variable{std::move(*name),  std::move(shape),  DecisionVarKind::Binary,
                       std::move(*lower), std::move(*upper), std::nullopt,
                       std::nullopt};
  return SubscriptedVars{std::move(variable), std::move(subscripts->items), std::move(*indices),
                         std::move(*condition)};
}

}  // namespace

OneHotDetector::OneHotDetector()
    : subscripted_(TermPattern::parse(
          "(constraint [=] (sum ?index ?cond (subscript (dv ?operand ?shape Binary ?lb ?ub) 0 "
          "?subs)) 1)")),
      scalar_(TermPattern::parse(
          "(constraint [=] (sum ?index ?cond (dv ?operand (list) Binary ?lb ?ub)) 1)")) {}

const OneHotDetector& OneHotDetector::get() {
  static const OneHotDetector detector = [] {
    try {
      return OneHotDetector();
    } catch (const egraph::PatternError& e) {
      raise(ErrorKind::RuntimeError, std::string("one-hot patterns: ") + e.what());
    }
  }();
  return detector;
}

void OneHotDetector::search_eclass(const TermEGraph& eg, Id eclass,
                                   std::vector<egraph::Match>& out) const {
  const egraph::Var operand = pattern_vars().operand;
  for (const TermPattern* p : {&subscripted_, &scalar_}) {
    const std::size_t before = out.size();
    p->search_eclass(eg, eclass, std::numeric_limits<std::size_t>::max(), out);
    out.erase(std::remove_if(
                  out.begin() + static_cast<std::ptrdiff_t>(before), out.end(),
                  [&](const egraph::Match& m) { return !has_name_leaf(eg, m.subst[operand]); }),
              out.end());
    if (out.size() > before) return;
  }
}

std::vector<egraph::Match> OneHotDetector::search(const TermEGraph& eg) const {
  std::vector<egraph::Match> out;
  for (Id c : eg.classes_with_op(static_cast<std::uint32_t>(TermKind::Constraint))) {
    search_eclass(eg, c, out);
  }
  return out;
}

std::optional<SubscriptedVars> vars_from_matches(const std::vector<egraph::Match>& matches,
                                                 const TermEGraph& eg) {
  const ClassReader reader(eg);
  for (const egraph::Match& m : matches) {
    if (auto vars = read_match(reader, m.subst)) return vars;
  }
  return std::nullopt;
}

egraph::RunLimits detection_limits() {
  return {.iterations = 30, .nodes = 10'000, .time = std::chrono::seconds(1)};
}

egraph::BackoffScheduler detection_scheduler() {
  return egraph::BackoffScheduler(1000, 5);
}

bool may_show_one_hot(const TermList& terms) {
  // The shape needs a constraint node of sense `=`. The root is the term's
  // only constraint node, and a rule writes one only into the class of one it
  // matched, keeping its sense or turning `<=` and `>=` around as it swaps
  // the sides; a sense leaf, a constant of no type, is never united with
  // another. So an inequality never shows the shape.
  if (terms.empty() || terms.back().kind() != TermKind::Constraint) return false;
  const DetectorTerm& root = terms.back();
  const DetectorTerm& sense = terms[root.children()[0]];
  if (sense.kind() != TermKind::ComparisonOpKind ||
      sense.as_comparison() != ComparisonOpKind::Equal) {
    return false;
  }
  // Why the other three are never added: of the rules, only those whose left
  // side holds a sum write one ("mul-sum", "mul-sum-rev"); none writes a kind
  // leaf or a subscript. The analysis only writes the nodes of a folded
  // constant, and a constant of these leaf kinds is folded from an equal leaf
  // already in the e-graph; it never writes a sum or a subscript.
  bool binary = false, sum = false, subscript = false;
  for (const DetectorTerm& t : terms) {
    const TermKind k = t.kind();
    binary = binary || (k == TermKind::DVarKind && t.as_dvar_kind() == DecisionVarKind::Binary);
    sum = sum || k == TermKind::Sum;
    subscript = subscript || k == TermKind::Subscript;
  }
  return binary && sum && subscript;
}

DetectionReport run_one_hot_detection(const PyConstraint& constraint, egraph::RunLimits limits,
                                      bool screen) {
  DetectionReport report;
  TermList terms = constraint_terms(constraint);
  if (screen && !may_show_one_hot(terms)) {
    report.screened_out = true;
    return report;
  }
  const std::vector<TermRewrite>& rewrites = rules();
  const OneHotDetector& detector = OneHotDetector::get();
  TermEGraph eg;
  eg.add_expr(terms);
  TermRunner runner(std::move(eg));
  runner.with_limits(limits).with_scheduler(detection_scheduler());
  report.stop = runner.run(rewrites);
  const TermEGraph& saturated = runner.egraph();
  report.iterations = runner.iterations().size();
  report.nodes = saturated.total_size();
  report.classes = saturated.class_count();
  if (auto vars = vars_from_matches(detector.search(saturated), saturated)) {
    report.params = OneHotParams{constraint.name, {std::move(*vars)}, constraint.forall};
  }
  return report;
}

std::optional<OneHotParams> detect_one_hot(const PyConstraint& constraint) {
  try {
    return run_one_hot_detection(constraint).params;
  } catch (const std::logic_error& e) {
    raise(ErrorKind::RuntimeError, std::string("one-hot detection failed: ") + e.what());
  } catch (const Error& e) {
    if (e.kind() == ErrorKind::RecursionError) return std::nullopt;
    throw;
  }
}

}  // namespace quennic::hints
