// Times to_protobuf and from_protobuf on models of 10^4, 10^5 and 10^6 tree
// nodes (an expanded travelling-salesman problem and a wide dense sum), and
// libprotobuf's own parse of the same bytes into messages: the floor that no
// reader of the format can beat. The Python functions add one call and one
// copy of the bytes to these figures.
//
// Build and run by hand:
//   cmake -S . -B build/bench -G Ninja -DQUENNIC_BUILD_MODULE=OFF -DQUENNIC_BUILD_BENCH=ON
//   cmake --build build/bench --target protobuf_bench && build/bench/protobuf_bench

#include <google/protobuf/arena.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/visitor.hpp"
#include "serialize/serialize.hpp"

#include "model.pb.h"

namespace {

using namespace quennic;

Expression lit(std::int64_t v) {
  return literal(v);
}

// x[a, b] of a binary variable x of shape [n, n], sharing x's record as
// `x[a, b]` does in Python.
Expression x_at(const Expression& x, std::int64_t a, std::int64_t b) {
  return PySubscript::try_new(subscripted_variable(x.get_box<DecisionVar>()),
                              SubscriptList::try_from({lit(a), lit(b)}));
}

// The travelling-salesman problem on n cities written out term by term:
// x[i, t] is 1 when city i is visited at step t.
PyProblem tsp(std::int64_t n) {
  Expression x = DecisionVar::binary("x", {lit(n), lit(n)});
  std::vector<Expression> tour;
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t j = 0; j < n; ++j) {
      if (i == j) continue;
      double distance = 1.0 + static_cast<double>((i * 7919 + j * 104729) % 1000) / 10.0;
      for (std::int64_t t = 0; t < n; ++t) {
        tour.push_back(
            CommutativeOp::mul({literal(distance), x_at(x, i, t), x_at(x, j, (t + 1) % n)}));
      }
    }
  }
  Expression objective = CommutativeOp::add(std::move(tour));
  PyProblem::Constraints constraints;
  for (std::int64_t k = 0; k < n; ++k) {
    std::vector<Expression> city, step;
    for (std::int64_t m = 0; m < n; ++m) {
      city.push_back(x_at(x, m, k));
      step.push_back(x_at(x, k, m));
    }
    std::string a = "city " + std::to_string(k), b = "step " + std::to_string(k);
    constraints.emplace(a, PyConstraint::try_new(a, PyConstraintSense::Equal,
                                                 CommutativeOp::add(std::move(city)), lit(1), {}));
    constraints.emplace(b, PyConstraint::try_new(b, PyConstraintSense::Equal,
                                                 CommutativeOp::add(std::move(step)), lit(1), {}));
  }
  return PyProblem::assemble("tsp", PyProblemSense::Minimize, std::move(objective),
                             std::move(constraints), {}, false);
}

// The sum of m terms c_k * y[k] with distinct float coefficients.
PyProblem dense_sum(std::int64_t m) {
  Expression y = DecisionVar::with_bounds(DecisionVarKind::Continuous, "y", {lit(m)}, literal(0.0),
                                          literal(10.0));
  std::vector<Expression> terms;
  terms.reserve(static_cast<std::size_t>(m));
  for (std::int64_t k = 0; k < m; ++k) {
    Expression yk = PySubscript::try_new(subscripted_variable(y.get_box<DecisionVar>()),
                                         SubscriptList::try_from({lit(k)}));
    terms.push_back(CommutativeOp::mul({literal(0.5 + static_cast<double>(k)), yk}));
  }
  return PyProblem::assemble("dense", PyProblemSense::Minimize,
                             CommutativeOp::add(std::move(terms)), {}, {}, false);
}

// The nodes of the problem's trees, a shared node counted at each use.
std::uint64_t tree_nodes(const PyProblem& p) {
  std::uint64_t count = 0;
  auto one = [&](const auto&) { ++count; };
  walk_post_order(p.objective(), one);
  for (const auto& [name, c] : p.constraints()) {
    walk_post_order(c.left, one);
    walk_post_order(c.right, one);
  }
  return count;
}

// The best of five timings of f, in milliseconds. What f returns is freed
// after its timing ends.
template <class F>
double best_ms(F&& f) {
  double best = 1e300;
  for (int r = 0; r < 5; ++r) {
    auto start = std::chrono::steady_clock::now();
    auto result = f();
    std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - start;
    best = std::min(best, d.count());
  }
  return best;
}

void measure(const char* family, const std::function<PyProblem()>& make) {
  // Building the model through the builders: what reading it rebuilds.
  double build = best_ms(make);
  PyProblem p = make();
  std::string bytes = to_protobuf(p);
  double write = best_ms([&] { return to_protobuf(p); });
  double read = best_ms([&] { return from_protobuf(bytes); });
  // The parse as the reader does it: into messages on an arena.
  double parse = best_ms([&] {
    google::protobuf::ArenaOptions options;
    options.start_block_size = 1 << 12;
    options.max_block_size = 1 << 22;
    auto arena = std::make_unique<google::protobuf::Arena>(options);
    auto* h = google::protobuf::Arena::CreateMessage<wire::Header>(arena.get());
    if (!h->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) std::abort();
    return arena;
  });
  std::printf(
      "%-6s %8llu nodes %9zu bytes | write %7.2f ms (%4.2fx) | read %7.2f ms (%4.2fx) |"
      " parse %6.2f ms | build %7.2f ms\n",
      family, static_cast<unsigned long long>(tree_nodes(p)), bytes.size(), write, write / parse,
      read, read / parse, parse, build);
}

}  // namespace

int main() {
  std::printf(
      "x: ratio to libprotobuf's parse of the same bytes; build: the same model built through "
      "the builders\n");
  for (std::int64_t n : {10, 22, 47}) measure("tsp", [n] { return tsp(n); });
  for (std::int64_t m : {2'000, 20'000, 200'000}) measure("dense", [m] { return dense_sum(m); });
}
