// Tests of the e-graph engine on a small arithmetic language of its own; this
// executable links the engine alone.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <compare>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "egraph/egraph.hpp"
#include "egraph/node_map.hpp"
#include "egraph/pattern.hpp"
#include "egraph/rewrite.hpp"
#include "egraph/runner.hpp"
#include "egraph/sexpr.hpp"
#include "egraph/symbol.hpp"

namespace quennic::egraph {
namespace {

// Numbers, symbols, + and * with two children, f with one.
struct Math {
  enum class Op : std::uint8_t { Num, Sym, Add, Mul, F };
  Op op = Op::Num;
  std::int64_t num = 0;
  Symbol sym;
  std::array<Id, 2> kids{};

  static std::size_t arity(Op op) { return op == Op::Add || op == Op::Mul ? 2 : op == Op::F; }
  std::span<const Id> children() const { return {kids.data(), arity(op)}; }
  std::span<Id> children_mut() { return {kids.data(), arity(op)}; }
  std::uint32_t op_key() const { return static_cast<std::uint32_t>(op); }
  bool matches(const Math& o) const { return op == o.op && num == o.num && sym == o.sym; }
  std::strong_ordering operator<=>(const Math& o) const {
    if (auto c = op <=> o.op; c != 0) return c;
    if (auto c = num <=> o.num; c != 0) return c;
    if (auto c = sym <=> o.sym; c != 0) return c;
    return kids <=> o.kids;
  }
  bool operator==(const Math& o) const { return (*this <=> o) == 0; }
  std::size_t hash() const {
    return (static_cast<std::size_t>(op) * 31 + std::hash<std::int64_t>()(num)) * 31 +
           sym.number() * 7 + kids[0] * 131 + kids[1];
  }
  std::string debug_text() const {
    switch (op) {
      case Op::Num:
        return std::to_string(num);
      case Op::Sym:
        return sym.text();
      case Op::Add:
        return "+(" + std::to_string(kids[0]) + "," + std::to_string(kids[1]) + ")";
      case Op::Mul:
        return "*(" + std::to_string(kids[0]) + "," + std::to_string(kids[1]) + ")";
      case Op::F:
        return "f(" + std::to_string(kids[0]) + ")";
    }
    return "?";
  }
  static std::optional<Math> from_op(std::string_view w, std::vector<Id> c) {
    Math m;
    if (c.size() == 2 && (w == "+" || w == "*")) {
      m.op = w == "+" ? Op::Add : Op::Mul;
      m.kids = {c[0], c[1]};
      return m;
    }
    if (c.size() == 1 && w == "f") {
      m.op = Op::F;
      m.kids[0] = c[0];
      return m;
    }
    if (!c.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), m.num);
    if (ec == std::errc() && end == w.data() + w.size()) return m;
    if (w.empty() || w.front() == '(') return std::nullopt;
    m.op = Op::Sym;
    m.sym = Symbol::intern(w);
    return m;
  }
};
static_assert(Language<Math>);

// Constant folding: a class whose value is known holds it, and its number.
struct Fold {
  using Data = std::optional<std::int64_t>;
  template <class EG>
  Data make(const EG& eg, const Math& n) const {
    auto v = [&](int k) { return eg[n.kids[k]].data; };
    switch (n.op) {
      case Math::Op::Num:
        return n.num;
      case Math::Op::Add:
        if (v(0) && v(1)) return *v(0) + *v(1);
        return std::nullopt;
      case Math::Op::Mul:
        if (v(0) && v(1)) return *v(0) * *v(1);
        return std::nullopt;
      default:
        return std::nullopt;
    }
  }
  MergeFlags merge(Data& into, Data other) const {
    if (!into && other) {
      into = other;
      return {true, false};
    }
    return {false, into != other};
  }
  template <class EG>
  void modify(EG& eg, Id id) const {
    if (auto v = eg[id].data) {
      Math leaf;
      leaf.num = *v;
      eg.unite(id, eg.add(leaf));
    }
  }
};

using G = EGraph<Math, Fold>;
using P = Pattern<Math>;

Id add(G& g, std::string_view text) {
  // A pattern without variables instantiates to the term itself.
  return P::parse(text).instantiate(g, Subst());
}

// The class of a term already in the e-graph, found without adding anything.
std::optional<Id> look(const G& g, const SExpr& e) {
  std::vector<Id> kids;
  for (const SExpr& c : e.children) {
    auto id = look(g, c);
    if (!id) return std::nullopt;
    kids.push_back(*id);
  }
  return g.lookup(*Math::from_op(e.word, kids));
}
std::optional<Id> look(const G& g, std::string_view text) {
  return look(g, parse_sexpr(text));
}

// Every class with its sorted nodes, by ascending id.
std::string dump(const G& g) {
  std::string out;
  for (Id c : g.class_ids()) {
    out += std::to_string(c) + ":";
    for (const Math& n : g[c].nodes) {
      out += ' ';
      out += n.debug_text();
    }
    out += "\n";
  }
  return out;
}

Rewrite<G> rule(std::string name, std::string_view lhs, std::string_view rhs) {
  return Rewrite<G>(std::move(name), P::parse(lhs), P::parse(rhs));
}

TEST(EGraph, CongruenceAfterUnionAndRebuild) {
  G g;
  Id a = add(g, "a"), b = add(g, "b");
  Id fa = add(g, "(f a)"), fb = add(g, "(f b)");
  Id ffa = add(g, "(f (f a))"), ffb = add(g, "(f (f b))");
  Id sum_a = add(g, "(+ (f a) c)"), sum_b = add(g, "(+ (f b) c)");
  g.rebuild();
  EXPECT_NE(g.find(fa), g.find(fb));
  EXPECT_TRUE(g.unite(a, b));
  EXPECT_FALSE(g.unite(b, a));
  EXPECT_GT(g.rebuild(), 0u);
  EXPECT_EQ(g.find(fa), g.find(fb));
  EXPECT_EQ(g.find(ffa), g.find(ffb));
  EXPECT_EQ(g.find(sum_a), g.find(sum_b));
  EXPECT_NO_THROW(g.check_invariants());
  EXPECT_EQ(look(g, "(f b)"), g.find(fa));
}

TEST(EGraph, RebuildIsIdempotentAndLeavesTheMemoCanonical) {
  G g;
  std::vector<Id> leaves;
  for (std::string name : {"a", "b", "c", "d", "e"}) leaves.push_back(add(g, name));
  add(g, "(+ (* a b) (* c d))");
  add(g, "(+ (* b a) (* d c))");
  add(g, "(f (+ a (f e)))");
  add(g, "(f (+ b (f c)))");
  g.rebuild();
  g.unite(leaves[0], leaves[1]);
  g.unite(leaves[2], leaves[3]);
  g.unite(leaves[4], leaves[2]);
  g.rebuild();
  EXPECT_NO_THROW(g.check_invariants());
  // (f (+ a (f e))) and (f (+ b (f c))) are congruent now.
  EXPECT_EQ(look(g, "(f (+ a (f e)))"), look(g, "(f (+ b (f c)))"));
  std::string before = dump(g);
  std::size_t nodes = g.total_size();
  EXPECT_EQ(g.rebuild(), 0u);
  EXPECT_EQ(dump(g), before);
  EXPECT_EQ(g.total_size(), nodes);
  EXPECT_NO_THROW(g.check_invariants());
}

TEST(EGraph, AnalysisFoldsAndModifyAddsTheConstant) {
  G g;
  Id sum = add(g, "(+ 1 2)");
  Id three = add(g, "3");
  g.rebuild();
  EXPECT_EQ(g.find(sum), g.find(three));
  EXPECT_EQ(g[sum].data, 3);
  // A class that becomes known through a union passes the value on to its
  // parents when the graph is rebuilt.
  Id x = add(g, "x");
  Id fx = add(g, "(+ x 4)");
  g.rebuild();
  EXPECT_FALSE(g[fx].data);
  g.unite(x, add(g, "5"));
  g.rebuild();
  EXPECT_EQ(g[fx].data, 9);
  EXPECT_EQ(look(g, "9"), g.find(fx));
  EXPECT_NO_THROW(g.check_invariants());
}

// The memo against an ordered map: insertions, repeated insertions, erasures
// (leaving tombstones that later insertions reuse) and growth, with keys
// whose hashes collide in runs.
TEST(NodeMap, AgreesWithAnOrderedMap) {
  NodeMap<Math> memo;
  std::map<std::int64_t, Id> reference;
  auto key = [](std::int64_t k) {
    Math m;
    m.num = k % 7 == 0 ? k : k * 64;  // many hashes a multiple of 64 apart
    return m;
  };
  std::uint64_t state = 12345;
  for (Id step = 0; step < 20'000; ++step) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const std::int64_t k = static_cast<std::int64_t>((state >> 33) % 600);
    if ((state >> 20) % 3 == 0) {
      memo.erase(key(k));
      reference.erase(k);
    } else {
      const auto [id, inserted] = memo.try_emplace(key(k), step);
      const auto [it, ref_inserted] = reference.try_emplace(k, step);
      ASSERT_EQ(inserted, ref_inserted) << step;
      ASSERT_EQ(id, it->second) << step;
    }
    ASSERT_EQ(memo.size(), reference.size()) << step;
  }
  for (std::int64_t k = 0; k < 600; ++k) {
    const Id* found = memo.find(key(k));
    auto it = reference.find(k);
    ASSERT_EQ(found != nullptr, it != reference.end()) << k;
    if (found) {
      EXPECT_EQ(*found, it->second) << k;
    }
  }
  memo.update_ids([](Id id) { return id + 1; });
  std::size_t seen = 0;
  memo.for_each([&](const Math& node, Id id) {
    ++seen;
    const std::int64_t k = node.num % 7 == 0 ? node.num : node.num / 64;
    EXPECT_EQ(id, reference.at(k) + 1);
  });
  EXPECT_EQ(seen, reference.size());
}

TEST(Pattern, NonLinearVariablesBindOneClass) {
  G g;
  Id aa = add(g, "(+ a a)"), ab = add(g, "(+ a b)");
  g.rebuild();
  auto search = [](const G& eg, std::string_view pattern, std::size_t limit) {
    std::vector<Match> out;
    P::parse(pattern).search(eg, limit, out);
    return out;
  };
  auto found = search(g, "(+ ?x ?x)", 100);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].eclass, g.find(aa));
  EXPECT_EQ(found[0].subst[Var::parse("?x")], look(g, "a"));
  g.unite(add(g, "a"), add(g, "b"));
  g.rebuild();
  EXPECT_EQ(g.find(aa), g.find(ab));
  EXPECT_EQ(search(g, "(+ ?x ?x)", 100).size(), 1u);
  // The limit bounds the number of substitutions.
  G h;
  for (std::string s : {"(+ a b)", "(+ c d)", "(+ e f)"}) add(h, s);
  h.rebuild();
  EXPECT_EQ(search(h, "(+ ?x ?y)", 2).size(), 2u);
  EXPECT_EQ(search(h, "?x", 100).size(), h.class_count());
}

TEST(Pattern, ParserAcceptsAndRefuses) {
  for (std::string_view ok : {"x", "(f x)", "(+ ?a (* ?b 2))", "  ( f  ?x )  ", "(x)"}) {
    EXPECT_NO_THROW(P::parse(ok)) << ok;
  }
  EXPECT_EQ(P::parse("(+ ?a (* ?b ?a))").vars().size(), 2u);
  for (std::string_view bad :
       {"", "(", ")", "()", "(+ a)", "(f a b)", "(+ a b) c", "(?a b)", "(f ((a)))", "((f) a)"}) {
    EXPECT_THROW(P::parse(bad), PatternError) << bad;
  }
  EXPECT_THROW(Var::parse("?"), PatternError);
  EXPECT_THROW(rule("bad", "(f ?a)", "(+ ?a ?b)"), PatternError);
  EXPECT_EQ(parse_sexpr("(w 'a b)' c)").children.at(0).word, "'a b)'");
  EXPECT_EQ(parse_sexpr("'it's'").word, "'it's'");
  std::string deep(300, '(');
  EXPECT_THROW(parse_sexpr(deep + "x" + std::string(300, ')')), PatternError);
}

TEST(Rewrite, ConditionDecidesPerMatch) {
  G g;
  Id m2 = add(g, "(* x 2)"), m0 = add(g, "(* y 0)");
  Condition<G> nonzero{{Var::parse("?c")}, [](const G& eg, Id, const Subst& s) {
                         auto v = eg[s[Var::parse("?c")]].data;
                         return v && *v != 0;
                       }};
  std::vector<Rewrite<G>> rules;
  rules.emplace_back("peel", P::parse("(* ?a ?c)"), P::parse("(+ ?a (* ?a (+ ?c -1)))"), nonzero);
  Runner<G> runner(std::move(g));
  EXPECT_EQ(runner.run(rules), StopReason::Saturated);
  const G& r = runner.egraph();
  EXPECT_EQ(look(r, "(+ x (* x 1))"), r.find(m2));
  EXPECT_EQ(look(r, "(+ x (* x 0))"), look(r, "(* x 1)"));
  EXPECT_EQ(look(r, "(+ x (* x -1))"), std::nullopt);
  EXPECT_EQ(r[m0].nodes.size(), 1u);
  EXPECT_THROW((Rewrite<G>("c", P::parse("(f ?a)"), P::parse("?a"),
                           Condition<G>{{Var::parse("?z")}, nullptr})),
               PatternError);
}

TEST(Runner, CommutingRulesSaturate) {
  G g;
  add(g, "(+ (* a b) (+ c (f (* d e))))");
  Runner<G> runner(std::move(g));
  std::vector<Rewrite<G>> rules;
  rules.push_back(rule("add-comm", "(+ ?a ?b)", "(+ ?b ?a)"));
  rules.push_back(rule("mul-comm", "(* ?a ?b)", "(* ?b ?a)"));
  EXPECT_EQ(runner.run(rules), StopReason::Saturated);
  EXPECT_LE(runner.iterations().size(), 3u);
  EXPECT_NO_THROW(runner.egraph().check_invariants());
  // Every + and * node now has its mirror in its class.
  for (Id c : runner.egraph().class_ids()) {
    for (const Math& n : runner.egraph()[c].nodes) {
      if (n.op != Math::Op::Add && n.op != Math::Op::Mul) continue;
      Math mirror = n;
      std::swap(mirror.kids[0], mirror.kids[1]);
      EXPECT_EQ(runner.egraph().lookup(mirror), c);
    }
  }
}

std::vector<Rewrite<G>> explosive() {
  std::vector<Rewrite<G>> rules;
  rules.push_back(rule("comm", "(+ ?a ?b)", "(+ ?b ?a)"));
  rules.push_back(rule("assoc", "(+ (+ ?a ?b) ?c)", "(+ ?a (+ ?b ?c))"));
  rules.push_back(rule("assoc-rev", "(+ ?a (+ ?b ?c))", "(+ (+ ?a ?b) ?c)"));
  return rules;
}

TEST(Runner, LimitsStopTheRunWithTheirReason) {
  const std::string sum = "(+ (+ (+ (+ (+ (+ (+ a b) c) d) e) g) h) i)";
  {
    G g;
    add(g, sum);
    Runner<G> runner(std::move(g));
    runner.with_limits({.iterations = 100, .nodes = 500, .time = std::chrono::seconds(60)});
    EXPECT_EQ(runner.run(explosive()), StopReason::NodeLimit);
    EXPECT_EQ(runner.stop_reason(), StopReason::NodeLimit);
    EXPECT_NO_THROW(runner.egraph().check_invariants());  // rebuilt before stopping
  }
  {
    G g;
    add(g, "(f x)");
    Runner<G> runner(std::move(g));
    runner.with_limits({.iterations = 4, .nodes = 10'000, .time = std::chrono::seconds(60)});
    // Each iteration adds one class: f(x) = f(x + 1) = f(x + 1 + 1) = ...
    std::vector<Rewrite<G>> grow;
    grow.push_back(rule("grow", "(f ?a)", "(f (+ ?a 1))"));
    EXPECT_EQ(runner.run(grow), StopReason::IterationLimit);
    EXPECT_EQ(runner.iterations().size(), 4u);
  }
  {
    G g;
    add(g, sum);
    Runner<G> runner(std::move(g));
    runner.with_limits({.iterations = 100, .nodes = 1'000'000, .time = std::chrono::seconds(0)});
    EXPECT_EQ(runner.run(explosive()), StopReason::TimeLimit);
    EXPECT_EQ(stop_reason_name(StopReason::TimeLimit), "TimeLimit");
  }
}

// Applies every match of every rule once more, all searched first: the
// number of unions made, and whether a node was added.
template <class EG>
std::pair<std::size_t, bool> apply_all_again(EG& g, const std::vector<Rewrite<EG>>& rules) {
  const std::size_t nodes = g.total_size();
  std::vector<std::vector<Match>> all(rules.size());
  for (std::size_t r = 0; r < rules.size(); ++r) {
    rules[r].search(g, std::numeric_limits<std::size_t>::max(), all[r]);
  }
  std::size_t unions = 0;
  for (std::size_t r = 0; r < rules.size(); ++r) unions += rules[r].apply(g, all[r]);
  unions += g.rebuild();
  return {unions, g.total_size() != nodes};
}

// A condition that holds when the class bound to ?x has a folded number.
Condition<G> folded(const char* var) {
  const Var v = Var::parse(var);
  return {{v}, [v](const G& g, Id, const Subst& s) { return g[s[v]].data.has_value(); }};
}

TEST(Runner, SaturationIsAFixedPoint) {
  // The runner applies again only the matches that read something changed
  // since their rule last ran. Here nested and non-linear patterns, unions,
  // folding and conditions change what earlier matches read; once
  // saturated, every match applied again must change nothing.
  std::vector<Rewrite<G>> rules;
  rules.push_back(rule("add-comm", "(+ ?a ?b)", "(+ ?b ?a)"));
  rules.push_back(rule("mul-comm", "(* ?a ?b)", "(* ?b ?a)"));
  rules.push_back(rule("add-zero", "(+ ?a 0)", "?a"));
  rules.push_back(rule("mul-one", "(* ?a 1)", "?a"));
  rules.push_back(rule("double", "(+ ?a ?a)", "(* 2 ?a)"));
  rules.push_back(rule("f-idemp", "(f (f ?a))", "(f ?a)"));
  rules.push_back(rule("f-mul", "(* ?a (f ?b))", "(f (* ?a ?b))"));
  rules.emplace_back("distribute", P::parse("(* ?c (+ ?a ?b))"),
                     P::parse("(+ (* ?c ?a) (* ?c ?b))"), folded("?c"));
  rules.push_back(rule("mul-zero", "(* ?a 0)", "0"));
  // The last two alone: (* w 0) keeps its id when it becomes 0 (it has more
  // parents than 0), so only its datum tells that (f ?x) may now be
  // rewritten.
  std::vector<Rewrite<G>> late;
  late.emplace_back("f-number", P::parse("(f ?x)"), P::parse("(+ ?x ?x)"), folded("?x"));
  late.push_back(rule("mul-zero", "(* ?a 0)", "0"));
  const std::pair<const std::vector<Rewrite<G>>*, std::string_view> cases[] = {
      {&rules, "(+ (* 2 (+ x 3)) (f (f (+ y 0))))"},
      {&rules, "(* (+ a (* 0 b)) (f (+ a a)))"},
      {&rules, "(+ (* (+ 1 1) (+ p q)) (* 2 (+ q p)))"},
      {&rules, "(f (* 3 (f (* (+ u u) 1))))"},
      // (* (f a) 1) keeps its id when it absorbs (f a): the root node of
      // (f (* (f a) 1)) is old, yet (f (f a)) matches only now.
      {&rules, "(+ (f (* (f a) 1)) (+ (* (f a) 1) (* (f a) 1)))"},
      {&late, "(+ (f (* w 0)) (* (* w 0) 1))"},
  };
  for (const auto& [set, term] : cases) {
    G g;
    add(g, term);
    Runner<G> runner(std::move(g));
    runner.with_limits({.iterations = 50, .nodes = 10'000, .time = std::chrono::seconds(60)});
    ASSERT_EQ(runner.run(*set), StopReason::Saturated) << term;
    const auto [unions, grew] = apply_all_again(runner.egraph(), *set);
    EXPECT_EQ(unions, 0u) << term;
    EXPECT_FALSE(grew) << term;
  }
}

TEST(Runner, BannedRulesRunAgainBeforeSaturation) {
  // With a match limit of 2, comm is banned at once; saturation waits until
  // its ban is over and it has matched again.
  G g;
  Id root = add(g, "(+ (+ a b) (+ c d))");
  Runner<G> runner(std::move(g));
  runner.with_scheduler(BackoffScheduler(2, 3));
  std::vector<Rewrite<G>> rules;
  rules.push_back(rule("comm", "(+ ?a ?b)", "(+ ?b ?a)"));
  EXPECT_EQ(runner.run(rules), StopReason::Saturated);
  EXPECT_GE(runner.iterations().front().banned, 1u);
  EXPECT_EQ(look(runner.egraph(), "(+ (+ d c) (+ b a))"), runner.egraph().find(root));
}

// Class contents after six iterations of an explosive rule set over names
// that start with `p`, interned first in reverse order when `reverse` holds;
// the names are written with "#" in place of `p`.
std::string explosive_run(char p, bool reverse) {
  std::vector<std::string> names;
  for (char c : std::string("abcde")) names.push_back(std::string{p, c});
  if (reverse) {
    for (auto it = names.rbegin(); it != names.rend(); ++it) Symbol::intern(*it);
  }
  std::string term = "(+ (+ (+ (* #a #b) #c) (f #d)) (* #e 3))";
  for (char& c : term) {
    if (c == '#') c = p;
  }
  G g;
  add(g, term);
  Runner<G> runner(std::move(g));
  runner.with_limits({.iterations = 6, .nodes = 100'000, .time = std::chrono::seconds(60)});
  auto rules = explosive();
  rules.push_back(rule("mul-comm", "(* ?a ?b)", "(* ?b ?a)"));
  runner.run(rules);
  std::string out = dump(runner.egraph());
  for (char& c : out) {
    if (c == p) c = '#';
  }
  return out;
}

TEST(Runner, DeterministicAcrossRunsAndInternOrders) {
  const std::string first = explosive_run('q', false);
  EXPECT_EQ(explosive_run('q', false), first);
  EXPECT_EQ(explosive_run('r', true), first);
  EXPECT_GT(first.size(), 300u);
}

TEST(EGraph, BrokenUseIsAnErrorNotACrash) {
  G g;
  EXPECT_THROW(g.find(7), EngineError);
  EXPECT_THROW(g.add(*Math::from_op("f", {42})), EngineError);
  EXPECT_THROW(g.add_expr({*Math::from_op("f", {0})}), EngineError);
  add(g, "(f x)");
  EXPECT_THROW(g.classes_with_op(0), EngineError);  // not rebuilt
  EXPECT_THROW(g.check_invariants(), EngineError);
  EXPECT_THROW(Subst()[Var::parse("?a")], EngineError);
}

}  // namespace
}  // namespace quennic::egraph
