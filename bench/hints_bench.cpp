// Times the one-hot detector per constraint form, the rules run (and as the
// interpreter calls it, which reads a plain form without running them): the
// forms the detector recognises, near misses (an inequality with an equality
// in its condition also run unscreened, to show what the screen saves), and a
// long polynomial that runs into a limit;
// then a seeded corpus of rewritten one-hot forms, with the median and the
// 99th percentile of their detection times.
// Run by hand: build/bench-<name>/quennic_hints_bench [repetitions]
// (configured with -DQUENNIC_BUILD_BENCH=ON; with the tests on too, the
// e-graph's debug checks run in every iteration).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hints/one_hot.hpp"
#include "model_builders.hpp"

using namespace quennic;
using namespace quennic::build;

namespace {

struct Form {
  std::string name;
  PyConstraint constraint;
  bool one_hot;
};

PyConstraint equal(std::string name, Expression left, Expression right, ForallList forall = {}) {
  return PyConstraint{std::move(name), PyConstraintSense::Equal, std::move(left), std::move(right),
                      std::move(forall)};
}

std::vector<Form> forms() {
  Expression n = scalar("N");
  PyElement i = element("i", lit(0), n);
  PyElement j = element("j", lit(0), n);
  DecisionVar x = binary_var("x", {n});
  DecisionVar y = binary_var("y", {n, n});
  DecisionVar z = bounded_var(DecisionVarKind::Integer, "z", {n}, lit(0), lit(5));
  Expression xi = at(x, {Expression(i)});
  Expression sum_x = sum_over(i, xi);
  auto cond = compare(ComparisonOpKind::NotEqual, Expression(i), Expression(j));
  std::vector<Form> out;
  out.push_back({"sum(i, x[i]) == 1", equal("c", sum_x, lit(1)), true});
  out.push_back({"sum((i, i != j), x[i]) == 1",
                 equal("c", sum_over(i, xi, cond), lit(1), {Forall{j, std::nullopt}}), true});
  out.push_back({"1 == sum(i, x[i])", equal("c", lit(1), sum_x), true});
  out.push_back({"sum(i, y[i, j]) == 1 forall j",
                 equal("c", sum_over(i, at(y, {Expression(i), Expression(j)})), lit(1),
                       {Forall{j, std::nullopt}}),
                 true});
  out.push_back({"sum(i, x[i]) - 1 == 0", equal("c", sub(sum_x, lit(1)), lit(0)), true});
  out.push_back({"sum(i, x[i]) + 1 == 2", equal("c", add(sum_x, lit(1)), lit(2)), true});
  // Scaled forms: a common factor cancelled against a bare constant.
  out.push_back({"2 * sum(i, x[i]) == 2", equal("c", mul(lit(2), sum_x), lit(2)), true});
  out.push_back({"3 * sum(i, x[i]) == 3", equal("c", mul(lit(3), sum_x), lit(3)), true});
  out.push_back({"0.5 * sum(i, x[i]) == 0.5", equal("c", mul(flt(0.5), sum_x), flt(0.5)), true});
  out.push_back({"sum(i, 2 * x[i]) == 2", equal("c", sum_over(i, mul(lit(2), xi)), lit(2)), true});
  out.push_back({"sum(i, x[i]) / 2 == 0.5", equal("c", try_div(sum_x, lit(2)), flt(0.5)), true});
  out.push_back({"2 * sum(i, x[i]) == 3", equal("c", mul(lit(2), sum_x), lit(3)), false});
  out.push_back({"2 * sum(i, z[i]) == 2 (integer)",
                 equal("c", mul(lit(2), sum_over(i, at(z, {Expression(i)}))), lit(2)), false});
  out.push_back({"0 * sum(i, x[i]) == 0", equal("c", product_of({lit(0), sum_x}), lit(0)), false});
  out.push_back({"sum(i, x[i]) <= 1",
                 PyConstraint{"c", PyConstraintSense::LessThanEq, sum_x, lit(1), {}}, false});
  // A diagonal of an n-queens board: the equality in the condition is not the
  // constraint's sense.
  PyElement k = element("k", lit(0), sub(mul(lit(2), n), lit(1)));
  auto on_diagonal =
      compare(ComparisonOpKind::Equal, add(Expression(i), Expression(j)), Expression(k));
  PyConstraint diagonal{
      "c",
      PyConstraintSense::LessThanEq,
      sum_over(i, sum_over(j, at(y, {Expression(i), Expression(j)}), on_diagonal)),
      lit(1),
      {Forall{k, std::nullopt}}};
  out.push_back({"sum(i, sum((j, i+j == k), y[i, j])) <= 1", diagonal, false});
  out.push_back({"the same, unscreened", diagonal, false});
  out.push_back({"sum(i, x[i]) == 2", equal("c", sum_x, lit(2)), false});
  out.push_back({"sum(i, z[i]) == 1 (integer)",
                 equal("c", sum_over(i, at(z, {Expression(i)})), lit(1)), false});
  out.push_back({"sum(i, y[i]) == 1 (free dim)",
                 equal("c", sum_over(i, at(y, {Expression(i)})), lit(1)), false});
  out.push_back({"x[0] + x[1] == 1 (no sum)",
                 equal("c", add(at(x, {lit(0)}), at(x, {lit(1)})), lit(1)), false});
  // A row of a sparse matrix, as the MPS model writes it.
  PyPlaceholder e = placeholder("e", 2), col = placeholder("col", 2), b = placeholder("b", 1);
  Expression r = Expression(j);
  Expression row =
      sum_over(i, mul(at(e, {r, Expression(i)}), at(x, {at(col, {r, Expression(i)})})));
  out.push_back({"sum(i, e[j, i] * x[col[j, i]]) == b[j]",
                 equal("c", row, at(b, {r}), {Forall{j, std::nullopt}}), false});
  out.push_back(
      {"sum(i, e[j, i] * x[col[j, i]]) <= b[j]",
       PyConstraint{"c", PyConstraintSense::LessThanEq, row, at(b, {r}), {Forall{j, std::nullopt}}},
       false});
  return out;
}

// (x[0] + ... + x[k-1]) ** 2 written as a product of two sums: distributivity
// and associativity blow it up. It holds no sum, so it is run unscreened.
Form hard() {
  DecisionVar x = binary_var("x", {lit(16)});
  std::vector<Expression> terms;
  for (int k = 0; k < 8; ++k) terms.push_back(at(x, {lit(k)}));
  Expression s = sum_of(terms);
  return {"(x0 + ... + x7) ** 2 == 1, unscreened", equal("c", mul(s, s), lit(1)), false};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A one-hot sum rewritten the ways a model may write it, with constants
// that rounding, overflow and NaN set apart from real numbers: in the sum's
// condition, subscript or range, as factors of both sides, as terms added
// to both sides (placeholders and variables among them), moved across,
// swapped and negated.
std::vector<PyConstraint> corpus(std::size_t count, unsigned seed) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> finite = {0.1, 1.0 / 3, 0.1 + 0.2, 1e16, 0x1p52, 0x1p53, -0.5, 2, 3};
  std::vector<double> all = finite;
  all.insert(all.end(), {inf, nan});
  std::mt19937 rng(seed);
  auto pick = [&](const std::vector<double>& from) { return flt(from[rng() % from.size()]); };
  Expression n = scalar("N"), c = scalar("c"), m = scalar("M");
  PyElement i = element("i", lit(0), n);
  PyElement k = element("k", lit(0), sub(add(m, c), c));
  DecisionVar x = binary_var("x", {n}), y = binary_var("y", {n});
  const Expression ie(i);
  std::vector<PyConstraint> out;
  while (out.size() < count) {
    Expression s = sum_over(i, at(x, {ie}));
    switch (rng() % 4) {
      case 1: {
        const ConditionalExpr conditions[] = {
            compare(ComparisonOpKind::Equal, add(ie, c), add(lit(1), c)),
            compare(ComparisonOpKind::Equal, add(ie, pick(all)), add(lit(1), pick(all))),
            compare(ComparisonOpKind::LessThanEqual, try_div(mul(ie, pick(finite)), pick(finite)),
                    lit(1)),
            compare(ComparisonOpKind::NotEqual, sub(add(ie, pick(all)), pick(all)), lit(0))};
        s = sum_over(i, at(x, {ie}), conditions[rng() % 4]);
        break;
      }
      case 2: {
        const Expression subscripts[] = {sub(add(ie, c), c), try_div(mul(ie, c), c),
                                         sub(add(ie, pick(all)), pick(all))};
        s = sum_over(i, at(x, {subscripts[rng() % 3]}));
        break;
      }
      case 3:
        s = sum_over(k, at(x, {Expression(k)}));
        break;
    }
    Expression left = s, right = lit(1);
    for (unsigned steps = 1 + rng() % 2; steps > 0; --steps) {
      switch (rng() % 6) {
        case 0: {
          const Expression f = rng() % 10 ? pick(finite) : c;
          left = mul(f, left);
          right = mul(f, right);
          break;
        }
        case 1: {
          const Expression f = pick(finite);
          left = try_div(left, f);
          right = try_div(right, f);
          break;
        }
        case 2: {
          const Expression x0 = at(x, {lit(0)}), y0 = at(y, {lit(0)});
          const Expression terms[] = {pick(all), c, mul(pick(finite), x0), y0, mul(c, y0)};
          const Expression& t = terms[rng() % 5];
          left = add(left, t);
          right = add(right, t);
          break;
        }
        case 3:
          left = sub(left, right);
          right = lit(0);
          break;
        case 4:
          std::swap(left, right);
          break;
        default:
          left = mul(lit(-1), left);
          right = mul(lit(-1), right);
      }
    }
    out.push_back(equal("c", std::move(left), std::move(right)));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::atoi(argv[1]) : 51;
  std::vector<Form> all = forms();
  all.push_back(hard());
  std::printf("%-42s %10s %10s %6s %6s %7s %-15s\n", "form", "median ms", "detect ms", "hint",
              "iters", "nodes", "stop");
  hints::rules();  // built once per process; not part of a detection
  for (const Form& f : all) {
    std::vector<double> times, detect_times;
    hints::DetectionReport report;
    const int runs = f.name.find("x0") == std::string::npos ? reps : 3;
    for (int r = 0; r < runs; ++r) {
      auto t0 = std::chrono::steady_clock::now();
      report = hints::run_one_hot_detection(f.constraint, hints::detection_limits(),
                                            f.name.find("unscreened") == std::string::npos);
      auto t1 = std::chrono::steady_clock::now();
      hints::detect_one_hot(f.constraint);
      times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      detect_times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count());
    }
    const bool found = report.params.has_value();
    const std::string stop = report.screened_out
                                 ? std::string("Screened")
                                 : std::string(egraph::stop_reason_name(report.stop));
    std::printf("%-42s %10.3f %10.4f %6s %6zu %7zu %-15s%s\n", f.name.c_str(), median(times),
                median(detect_times), found ? "yes" : "no", report.iterations, report.nodes,
                stop.c_str(), found == f.one_hot ? "" : "  UNEXPECTED");
  }

  // One timed detection per form of the corpus, as the interpreter runs it.
  const std::vector<PyConstraint> rewritten = corpus(1000, 34);
  std::vector<double> times;
  std::size_t found = 0, limited = 0;
  for (const PyConstraint& c : rewritten) {
    auto t0 = std::chrono::steady_clock::now();
    const hints::DetectionReport report = hints::run_one_hot_detection(c);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    found += report.params.has_value();
    limited += !report.screened_out && report.stop != egraph::StopReason::Saturated;
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "\n%zu rewritten forms: median %.3f ms, 99th percentile %.3f ms, most %.3f ms per "
      "constraint; %zu detected, %zu stopped by a limit\n",
      times.size(), times[times.size() / 2], times[times.size() * 99 / 100], times.back(), found,
      limited);
}
