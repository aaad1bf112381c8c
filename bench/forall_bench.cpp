// Times the expansion of a forall list whose condition keeps few or many of
// its combinations, in one run: x[i] + x[j] <= 1 over i, j in 0..N-1 with
// `j == i + 1` (N - 1 constraints of N^2 combinations) and with `j > i`
// (N(N-1)/2); and over the rows of a jagged array, x[u] + x[v] <= 1 for u in
// 0..R-1 and v in adj[u], where the first row holds the R - 1 other rows and
// each other row holds 0 and one more (3(R - 1) constraints, R = 10N and
// 100N). For each: the processor time per combination checked (the expansion
// and the registration of the kept instances, until the first constraint is
// made), the time per constraint made after it, and the peak memory above
// the start of the case in all and per constraint produced.
//
// Build and run by hand (N defaults to 10^4; `j > i` then holds some 5 GB):
//   cmake -S . -B build/bench -G Ninja -DQUENNIC_BUILD_MODULE=OFF -DQUENNIC_BUILD_BENCH=ON
//   cmake --build build/bench --target forall_bench && build/bench/forall_bench [N]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "interpreter/interpreter.hpp"
#include "model_builders.hpp"

using namespace quennic;
using namespace quennic::build;

namespace {

// Resident memory in bytes: now, or the peak since the last reset.
std::uint64_t resident(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  }
  return 0;
}

void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The processor time of the process, so that a busy machine does not add
// the time it spends on others.
double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Evaluates `c` with `data` (made before the peak is reset, so that it is not
// counted) and prints its row; `combinations` is what the expansion checks.
void run(const char* label, std::uint64_t n, double combinations, const PyConstraint& c,
         Interpreter::InstanceData data) {
  reset_peak();
  const std::uint64_t base = resident("VmRSS:");
  std::uint64_t made = 0;
  double expanded = 0.0;
  const double start = cpu_seconds();
  {
    Interpreter in(std::move(data));
    in.eval_constraints(std::string("p"), c, nullptr, [&](const OmmxConstraint&) {
      if (made++ == 0) expanded = cpu_seconds() - start;
    });
  }
  const double total = cpu_seconds() - start;
  const std::uint64_t peak = resident("VmHWM:") - base;
  if (made == 0) expanded = total;
  std::printf("%-10s %8llu %14.0f %12llu %10.3f %12.1f %14.1f %10.0f %14.1f\n", label,
              static_cast<unsigned long long>(n), combinations,
              static_cast<unsigned long long>(made), total, expanded / combinations * 1e9,
              made ? (total - expanded) / static_cast<double>(made) * 1e9 : 0.0,
              static_cast<double>(peak) / (1 << 20),
              made ? static_cast<double>(peak) / static_cast<double>(made) : 0.0);
}

void run_pairs(const char* label, std::uint64_t n, ComparisonOpKind kind, Expression right) {
  Expression count = scalar("N");
  DecisionVar x = binary_var("x", {count});
  PyElement i = element("i", lit(0), count);
  PyElement j = element("j", lit(0), count);
  PyConstraint c{"c", PyConstraintSense::LessThanEq,
                 add(at(x, {Expression(i)}), at(x, {Expression(j)})), lit(1),
                 ForallList{{i, std::nullopt}, {j, compare(kind, Expression(j), right)}}};
  run(label, n, static_cast<double>(n) * static_cast<double>(n), c,
      {{"N", static_cast<double>(n)}});
}

void run_jagged(std::uint64_t rows) {
  PyPlaceholder adj = placeholder("adj", 2);
  Expression count = scalar("R");
  DecisionVar x = binary_var("x", {count});
  PyElement u = element("u", lit(0), count);
  PyElement v = element("v", set_from(subscript_record(adj, {Expression(u)})));
  PyConstraint c{"c", PyConstraintSense::LessThanEq,
                 add(at(x, {Expression(u)}), at(x, {Expression(v)})), lit(1),
                 ForallList{{u, std::nullopt}, {v, std::nullopt}}};
  NestedVec::List lists;
  NestedVec::List hub;
  for (std::uint64_t k = 1; k < rows; ++k) hub.emplace_back(static_cast<double>(k));
  lists.emplace_back(std::move(hub));
  std::uint64_t entries = rows - 1;
  for (std::uint64_t k = 1; k < rows; ++k) {
    NestedVec::List row;
    row.emplace_back(0.0);
    row.emplace_back(static_cast<double>(k % (rows - 1) + 1));
    lists.emplace_back(std::move(row));
    entries += 2;
  }
  run("jagged", rows, static_cast<double>(entries), c,
      {{"R", static_cast<double>(rows)},
       {"adj",
        InstanceDataValue::keep_jagged(JaggedArray::try_from(NestedVec(std::move(lists))))}});
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  std::printf("%-10s %8s %14s %12s %10s %12s %14s %10s %14s\n", "condition", "N", "combinations",
              "constraints", "total s", "ns/checked", "ns/constraint", "peak MiB", "B/constraint");
  Expression i = Expression(element("i", lit(0), scalar("N")));
  run_pairs("j == i + 1", n, ComparisonOpKind::Equal, add(i, lit(1)));
  run_pairs("j > i", n, ComparisonOpKind::GreaterThan, i);
  run_jagged(10 * n);
  run_jagged(100 * n);
  return 0;
}
