/*
 * Turns a problem into a map of placeholder types, then sorts those placeholders so that each
 * array comes after whatever its declared dimensions mention. The sort works on a graph built from
 * the map, where a node's number is its position in name order and indexes `names`, `out` and `in`
 * alike.
 */
#include "interpreter/schema/model.hpp"

#include <set>

#include "error/error.hpp"
#include "model/visitor.hpp"
#include "util/text.hpp"

namespace quennic::schema {

namespace {

// The names of the placeholders anywhere in an expression: directly, as the
// array of an array length, in subscripts and in the sets of elements.
class PlaceholderNames : public Visitor<PlaceholderNames> {
 public:
  void visit_placeholder(const PyPlaceholder& p) { names.insert(p.name); }
  std::set<std::string> names;
};

[[noreturn]] void cycle_at(const DependencyGraph& g, std::size_t node) {
  modeling_error("Cyclic dependency found in placeholders: Cycle { node: " + std::to_string(node) +
                 ", placeholder: " + quoted(g.names[node]) + " }");
}

}  // namespace

ProblemSchema ProblemSchema::try_from(const PyProblem& problem) {
  ProblemSchema schema;
  for (auto& [name, placeholder] : problem.used_placeholders()) {
    schema.inputs.emplace(name, PlaceholderType::try_from(std::move(placeholder)));
  }
  return schema;
}

// Both lists must stay in step: the search follows `out`, the cycle check reads `in`.
void DependencyGraph::add_edge(std::size_t from, std::size_t to) {
  out[from].push_back(to);
  in[to].push_back(from);
}

DependencyGraph dependency_graph(const InstanceDataSchema& schema) {
  DependencyGraph g;
  std::map<std::string_view, std::size_t> index;
  for (const auto& [name, type] : schema) {
    index.emplace(name, g.names.size());
    g.names.push_back(name);
  }
  g.out.resize(g.names.size());
  g.in.resize(g.names.size());

  // `q` follows the same map iteration as the first loop, so it equals the number given to that
  // name there.
  std::size_t q = 0;
  for (const auto& [name, type] : schema) {
    if (const ArraySpec* spec = type.array_spec()) {
      if (!spec->shape) {
        raise(ErrorKind::ValueError, "Placeholder " + quoted(name) + ": no shape is given!");
      }
      for (const ShapeDim& dim : *spec->shape) {
        if (!dim) continue;
        PlaceholderNames found;
        found.visit_expression(dim->expr());
        for (const std::string& p : found.names) {
          // Every placeholder of a declared shape is in the schema, which
          // is built from a walk that enters declared shapes.
          if (auto it = index.find(p); it != index.end()) g.add_edge(it->second, q);
        }
      }
    }
    ++q;
  }
  return g;
}

// An iterative depth-first search: a node is expanded when first seen on top of the stack, and
// finishes when seen there again, after its successors.
std::vector<std::size_t> generation_order(const DependencyGraph& g) {
  const std::size_t n = g.names.size();
  std::vector<bool> discovered(n, false);
  std::vector<bool> finished(n, false);
  std::vector<std::size_t> finish;
  finish.reserve(n);
  std::vector<std::size_t> stack;

  for (std::size_t root = 0; root < n; ++root) {
    if (discovered[root]) continue;
    stack.push_back(root);
    while (!stack.empty()) {
      const std::size_t x = stack.back();
      if (!discovered[x]) {
        discovered[x] = true;
        for (auto it = g.out[x].rbegin(); it != g.out[x].rend(); ++it) {
          if (*it == x) cycle_at(g, x);
          if (!discovered[*it]) stack.push_back(*it);
        }
      } else {
        stack.pop_back();
        // A node pushed by two parents before its discovery is on the stack twice; it must be
        // recorded once.
        if (!finished[x]) {
          finished[x] = true;
          finish.push_back(x);
        }
      }
    }
  }
  // If A's shape mentions N, A (0) finishes before N (1), and the reversal gives N, A.
  std::vector<std::size_t> order(finish.rbegin(), finish.rend());

  // In a topological order no edge arrives from a node later in the order.
  std::fill(discovered.begin(), discovered.end(), false);
  for (std::size_t y : order) {
    if (discovered[y]) continue;
    discovered[y] = true;
    std::optional<std::size_t> noted;
    // Runs to the end, so `noted` is the earliest-added offending edge. If A and B mention each
    // other, the order is A, B; at A, B is still undiscovered and gets named.
    for (auto it = g.in[y].rbegin(); it != g.in[y].rend(); ++it) {
      if (!discovered[*it]) noted = *it;
    }
    if (noted) cycle_at(g, *noted);
  }
  return order;
}

}  // namespace quennic::schema
