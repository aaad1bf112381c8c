// Times the one-hot detector per constraint form: the forms the detector
// recognises, near misses, and a long polynomial that runs into a limit.
// Run by hand: build/cpp-<name>/quennic_hints_bench [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::atoi(argv[1]) : 51;
  std::vector<Form> all = forms();
  all.push_back(hard());
  std::printf("%-42s %10s %6s %6s %7s %-15s\n", "form", "median ms", "hint", "iters", "nodes",
              "stop");
  hints::rules();  // built once per process; not part of a detection
  for (const Form& f : all) {
    std::vector<double> times;
    hints::DetectionReport report;
    const int runs = f.name.find("x0") == std::string::npos ? reps : 3;
    for (int r = 0; r < runs; ++r) {
      auto t0 = std::chrono::steady_clock::now();
      report = hints::run_one_hot_detection(f.constraint, hints::detection_limits(),
                                            f.name.find("unscreened") == std::string::npos);
      times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    const bool found = report.params.has_value();
    const std::string stop = report.screened_out
                                 ? std::string("Screened")
                                 : std::string(egraph::stop_reason_name(report.stop));
    std::printf("%-42s %10.3f %6s %6zu %7zu %-15s%s\n", f.name.c_str(), median(times),
                found ? "yes" : "no", report.iterations, report.nodes, stop.c_str(),
                found == f.one_hot ? "" : "  UNEXPECTED");
  }
}
