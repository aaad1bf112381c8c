// The data schema of a problem: every placeholder it uses with its type, and
// the order in which random data for them is drawn.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "interpreter/schema/placeholder_type.hpp"
#include "model/problem/problem.hpp"

namespace quennic::schema {

// Placeholder name to type, in byte order of the names.
using InstanceDataSchema = std::map<std::string, PlaceholderType>;

struct ProblemSchema {
  std::string version = "0";
  InstanceDataSchema inputs;

  // The placeholders of the problem's walk (declared shapes included), each
  // converted by PlaceholderType::try_from; the first error is raised.
  static ProblemSchema try_from(const PyProblem& problem);
};

// Node k is the k-th placeholder in name order; an edge P -> Q says that
// a declared dimension of Q mentions P. Edge lists keep the order in which
// the edges were added.
struct DependencyGraph {
  std::vector<std::string> names;
  std::vector<std::vector<std::size_t>> out;
  std::vector<std::vector<std::size_t>> in;

  void add_edge(std::size_t from, std::size_t to);
};

// ValueError "Placeholder {:?}: no shape is given!" for an array placeholder
// without a declared shape.
DependencyGraph dependency_graph(const InstanceDataSchema& schema);

// A depth-first topological order (independent placeholders come in reverse
// name order); ModelingError "Cyclic dependency found in placeholders: ..."
// naming the node at which a cycle was found.
std::vector<std::size_t> generation_order(const DependencyGraph& graph);

}  // namespace quennic::schema
