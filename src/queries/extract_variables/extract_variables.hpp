// The walk behind `extract_variables`: the distinct placeholders, elements,
// array lengths and decision variables of a model, in the order a
// depth-first walk meets them first.
#pragma once

#include <cstddef>
#include <unordered_set>
#include <variant>
#include <vector>

#include "model/visitor.hpp"

namespace quennic {

using Variable = std::variant<PyPlaceholder, PyElement, PyArrayLength, DecisionVar>;

// Placeholders by name and dimensions, elements, array lengths and decision
// variables by their structural equality; descriptions and custom LaTeX do
// not count. Variables of different kinds are never equal.
bool same_variable(const Variable& a, const Variable& b);
std::size_t variable_hash(const Variable& v);

class VariableExtractor : public Visitor<VariableExtractor> {
 public:
  VariableExtractor() = default;
  // The index refers to this object's list.
  VariableExtractor(const VariableExtractor&) = delete;
  VariableExtractor& operator=(const VariableExtractor&) = delete;

  void visit_placeholder(const PyPlaceholder& p) { insert(p); }
  void visit_element(const PyElement& e) {
    insert(e);
    Visitor::visit_element(e);
  }
  void visit_decision_var(const DecisionVar& d) {
    insert(d);
    Visitor::visit_decision_var(d);
  }
  void visit_array_length(const PyArrayLength& a) {
    insert(a);
    Visitor::visit_array_length(a);
  }

  // The variables in the order of their first occurrence.
  std::vector<Variable> into_vec() && { return std::move(found_); }

 private:
  // Indices into `found_`, hashed and compared through the variables.
  struct IndexHash {
    const std::vector<Variable>* found;
    std::size_t operator()(std::size_t i) const { return variable_hash((*found)[i]); }
  };
  struct IndexEq {
    const std::vector<Variable>* found;
    bool operator()(std::size_t a, std::size_t b) const {
      return same_variable((*found)[a], (*found)[b]);
    }
  };

  template <class Record>
  void insert(const Record& r) {
    found_.emplace_back(std::in_place_type<Record>, r);
    if (!index_.insert(found_.size() - 1).second) found_.pop_back();
  }

  std::vector<Variable> found_;
  std::unordered_set<std::size_t, IndexHash, IndexEq> index_{16, IndexHash{&found_},
                                                             IndexEq{&found_}};
};

}  // namespace quennic
