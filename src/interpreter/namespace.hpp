// The decision-variable namespace: one block of consecutive OMMX ids per
// variable, an entry's id being the block start plus its row-major position.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/expression/expression.hpp"
#include "ommx/decision_variables.hpp"

namespace quennic {

class Namespace {
 public:
  using Entry = VariableBlock;

  std::uint64_t last_id() const { return variables_.next_id(); }
  // The registered variables in registration order (ascending ids).
  const std::vector<Entry>& entries() const { return variables_.blocks(); }
  // What the OMMX instance lists as its decision variables.
  const DecisionVariables& variables() const { return variables_; }

  // The index of the variable's entry, or nothing.
  std::optional<std::size_t> find(const std::string& name) const;
  // "Unknown decision variable name '{}'"
  const IdRange& get(const std::string& name) const;
  // The entry's id; InterpreterError "Subscript for decision variable ...
  // out of range" when the subscript does not fit the shape.
  static std::uint64_t id_of(const std::string& name, const IdRange& range,
                             std::span<const std::uint64_t> subscript) {
    const Shape& shape = range.shape;
    if (subscript.size() != shape.size()) out_of_range(name, shape, subscript);
    std::uint64_t offset = 0;
    for (std::size_t k = 0; k < shape.size(); ++k) {
      if (subscript[k] >= shape[k]) out_of_range(name, shape, subscript);
      offset = offset * shape[k] + subscript[k];
    }
    return range.start + offset;
  }
  [[noreturn]] static void out_of_range(const std::string& name, const Shape& shape,
                                        std::span<const std::uint64_t> subscript);
  std::uint64_t name_to_id(const std::string& name, std::span<const std::uint64_t> subscript) const;

  // Reserves the variable's block and returns its entry index.
  // "Decision variable '{}' is already registered"; InterpreterError when
  // the block would not fit in 64 bits.
  std::size_t register_variable(const std::string& name, DecisionVarKind kind, Shape shape);

  void set_bounds(std::uint64_t id, double lower, double upper) {
    variables_.set_bounds(id, lower, upper);
  }

  // "Unknown decision variable ID {}"
  OmmxDecisionVariable get_by_id(std::uint64_t id) const;
  OmmxDecisionVariable get_by_name(const std::string& name,
                                   std::span<const std::uint64_t> subscript) const;
  // "x[1, 2]" for an id of x's block, "y" for a scalar variable.
  std::string entry_text(std::uint64_t id) const;
  // InterpreterError naming the first entry whose evaluated bounds OMMX
  // refuses: a NaN bound, a lower bound above the upper one, a lower bound
  // of +inf or an upper bound of -inf, and for an integer variable a bound
  // with no integer within it.
  void check_bounds() const;
  void check_bound(std::uint64_t id, DecisionVarKind kind, double lower, double upper) const;

  // "Namespace { last_id: 7, id_ranges: {...}, bounds: {...} }"
  std::string debug() const;

 private:
  DecisionVariables variables_;
  std::unordered_map<std::string, std::size_t> by_name_;
};

// "Subscript([1, 2])", "Shape([2, 3])"
std::string subscript_debug(std::span<const std::uint64_t> s);
std::string shape_debug(std::span<const std::uint64_t> s);

}  // namespace quennic
