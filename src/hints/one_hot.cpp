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

// The classes that a match of either pattern binds; the scalar pattern binds
// no shape (it is the empty list) and no subscripts.
struct Bindings {
  Id operand, lb, ub, cond, index;
  std::optional<Id> shape, subs;
};

Bindings bindings(const egraph::Subst& s) {
  const PatternVars& v = pattern_vars();
  return {s[v.operand], s[v.lb], s[v.ub], s[v.cond], s[v.index], s.get(v.shape), s.get(v.subs)};
}

// One match read back, or nothing when any part does not read.
std::optional<SubscriptedVars> read_match(const ClassReader& r, const Bindings& b) {
  auto name = r.text(b.operand);
  if (!name) return std::nullopt;
  std::vector<Expression> shape;
  if (b.shape) {
    auto read = r.expr_list(*b.shape);
    if (!read) return std::nullopt;
    shape = std::move(*read);
  }
  auto lower = r.bound(b.lb);
  if (!lower) return std::nullopt;
  auto upper = r.bound(b.ub);
  if (!upper) return std::nullopt;
  auto condition = r.optional_condition(b.cond);
  if (!condition) return std::nullopt;
  auto indices = r.element_list(b.index);
  if (!indices) return std::nullopt;
  // A scalar variable has no subscripts, which no family of a one-hot hint
  // can express.
  if (!b.subs) return std::nullopt;
  auto subscripts = r.subscript_list(*b.subs);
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
    if (auto vars = read_match(reader, bindings(m.subst))) return vars;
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

namespace {

// The classes that the subscripted pattern binds in a plain form (see
// plain_one_hot), as indices of its term list; nothing when the term is not
// plain or the pattern does not match it as written.
std::optional<Bindings> plain_bindings(const TermList& terms) {
  // Besides the root, its sense and one sum: nothing the rules look into.
  std::size_t operators = 0, senses = 0;
  for (const DetectorTerm& t : terms) {
    switch (t.kind()) {
      QUENNIC_TERM_OPERANDS(QUENNIC_TERM_CASE)
      break;
      QUENNIC_TERM_ARITHMETIC(QUENNIC_TERM_CASE)
      QUENNIC_TERM_LOGIC(QUENNIC_TERM_CASE)
      ++operators;
      break;
      QUENNIC_TERM_LEAVES(QUENNIC_TERM_CASE)
      senses += t.kind() == TermKind::ComparisonOpKind;
      break;
    }
  }
  if (operators != 2 || senses != 1) return std::nullopt;
  // (constraint [=] (sum ?index none (subscript (dv ?operand ?shape Binary
  // ?lb ?ub) 0 ?subs)) 1), or with 1 first.
  const DetectorTerm one = DetectorTerm::number(Number(std::int64_t{1}));
  const auto sides = terms.back().children();
  Id sum_id;
  if (terms[sides[1]].kind() == TermKind::Sum && terms[sides[2]] == one) {
    sum_id = sides[1];
  } else if (terms[sides[2]].kind() == TermKind::Sum && terms[sides[1]] == one) {
    sum_id = sides[2];
  } else {
    return std::nullopt;
  }
  const auto sum = terms[sum_id].children();
  const DetectorTerm& body = terms[sum[2]];
  if (terms[sum[1]].kind() != TermKind::Nothing || body.kind() != TermKind::Subscript ||
      !(terms[body.children()[1]] == DetectorTerm::number(Number()))) {
    return std::nullopt;
  }
  const DetectorTerm& dv = terms[body.children()[0]];
  if (dv.kind() != TermKind::DecisionVar) return std::nullopt;
  const auto parts = dv.children();
  if (terms[parts[0]].kind() != TermKind::StringLit ||
      !(terms[parts[2]] == DetectorTerm::dvar_kind(DecisionVarKind::Binary))) {
    return std::nullopt;
  }
  return Bindings{parts[0], parts[3], parts[4], sum[1], sum[0], parts[1], body.children()[2]};
}

DetectionReport run_terms(const PyConstraint& constraint, TermList terms,
                          egraph::RunLimits limits) {
  DetectionReport report;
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

}  // namespace

std::optional<SubscriptedVars> plain_one_hot(const TermList& terms) {
  // Within the node limit, the e-graph of the term is too (it has at most
  // as many nodes): the run does not stop before its first iteration.
  if (!may_show_one_hot(terms) || terms.size() > detection_limits().nodes) return std::nullopt;
  const auto b = plain_bindings(terms);
  if (!b) return std::nullopt;
  const std::vector<AnalysisData> data = term_data(terms);
  try {
    return read_match(ClassReader(data), *b);
  } catch (const Error& e) {
    // Too deep to read here: the run decides, as it does for any term.
    if (e.kind() == ErrorKind::RecursionError) return std::nullopt;
    throw;
  }
}

DetectionReport run_one_hot_detection(const PyConstraint& constraint, egraph::RunLimits limits,
                                      bool screen) {
  TermList terms = constraint_terms(constraint);
  if (screen && !may_show_one_hot(terms)) {
    DetectionReport report;
    report.screened_out = true;
    return report;
  }
  return run_terms(constraint, std::move(terms), limits);
}

std::optional<OneHotParams> detect_one_hot(const PyConstraint& constraint) {
  try {
    TermList terms = constraint_terms(constraint);
    if (!may_show_one_hot(terms)) return std::nullopt;
    if (auto vars = plain_one_hot(terms)) {
      return OneHotParams{constraint.name, {std::move(*vars)}, constraint.forall};
    }
    return run_terms(constraint, std::move(terms), detection_limits()).params;
  } catch (const std::logic_error& e) {
    raise(ErrorKind::RuntimeError, std::string("one-hot detection failed: ") + e.what());
  } catch (const Error& e) {
    if (e.kind() == ErrorKind::RecursionError) return std::nullopt;
    throw;
  }
}

}  // namespace quennic::hints
