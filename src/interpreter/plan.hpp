// A function plan: an expression with decision variables lowered once into
// flat lists, so that a constraint family (one instance per forall
// combination) or a sum (one term per index value) runs it without walking
// the tree again.
//
// A plan covers a sum of terms, each a scalar without decision variables, a
// decision variable (subscripted or not), a product of scalar factors and
// decision variables, or a sum over an index of such terms; its scalars are
// literals, elements, entries of placeholders, sums and products of them,
// and any other scalar node is evaluated by the tree walk. Running a plan
// does exactly what the tree walk does with the same expression, in the same
// order, so the results are the same bit for bit. Other forms are not lowered
// and the tree walk runs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "model/expression/expression.hpp"

namespace quennic {

class InstanceDataValue;

struct FunctionPlan {
  // One step of a scalar: its children (operands, or an entry's subscripts)
  // are the `count` steps listed in `children` from `first`.
  struct Scalar {
    enum class Op : std::uint8_t {
      Literal,
      Element,
      Data,    // a scalar placeholder
      Entry,   // an entry of a placeholder
      Length,  // an axis length of a placeholder (`first` is the axis)
      Sum,
      Product,
      Min,
      Max,
      Unary,  // `value` is the kind, one child
      Pow,
      Mod,
      Walk,
    };
    Op op;
    // Sums start from +0.0 in function evaluation, -0.0 in scalar evaluation;
    // a walked node is evaluated in the same mode.
    bool expr_mode = false;
    double value = 0.0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    // The node itself: its element or placeholder, and the tree walk's
    // input when the step fails (for the walk's own message).
    const Expression* node = nullptr;
    // Found while the plan runs (a plan lives for one evaluation, during
    // which instance data and registrations stay put): the placeholder's
    // value, and the element's binding with the layout it was found in.
    mutable const InstanceDataValue* data = nullptr;
    // The same for every term of the sum the plan runs for (it reads neither
    // the sum's index nor a walked node): its value once evaluated.
    bool invariant = false;
    mutable std::optional<double> memo;
    mutable std::size_t slot = SIZE_MAX;
    mutable std::size_t layout = 0;
    mutable const char* bound_name = nullptr;
  };
  // A factor of a term: a scalar, or a decision variable with its
  // subscripts (scalars listed in `children`).
  static constexpr std::size_t kUnknown = SIZE_MAX;
  struct Factor {
    const DecisionVar* variable = nullptr;  // none: a scalar factor
    std::uint32_t scalar = 0;               // the scalar's step
    std::uint32_t first = 0;                // the subscripts
    std::uint32_t count = 0;
    // The variable's entry in the namespace, once found.
    mutable std::size_t entry = kUnknown;
    // Both bounds are literals: their values, once evaluated.
    bool literal_bounds = false;
    mutable std::optional<std::pair<double, double>> bounds;
  };
  // A term: `factors` from `first`; a term without decision variables is
  // one scalar factor evaluated as a constant. A term that scales one
  // composite factor by powers of two has `nested`, the plan of that factor
  // (its other factors are the scalars). A sum over an index whose operand
  // holds decision variables is a term of its own: `sum` is its record and
  // `nested` the plan of its operand, run once for each value of the index.
  struct Term {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint32_t variables = 0;
    std::int32_t nested = -1;
    const ReductionOp* sum = nullptr;
  };

  // Whether the expression is a sum of terms (else one term).
  bool is_sum = false;
  // A plan for the terms of a sum over an index whose terms are scalars and
  // products of scalars and at most two binary variables, with no walked
  // step: it can run for many values of the index at once.
  bool batchable = false;
  // A plan for the terms of a sum over an index whose inner sums run over
  // sets that do not use that index: every value of the index adds about as
  // many terms (the rows of a jagged array, which differ, are not of this
  // kind).
  bool rows_fixed = false;
  std::vector<Term> terms;
  std::vector<Factor> factors;
  std::vector<Scalar> scalars;
  std::vector<std::uint32_t> children;
  std::vector<FunctionPlan> nested;

  // The plan of `e`, or none for the forms the tree walk keeps. A plan for
  // the terms of a sum over `loop_index` marks the scalars that do not
  // depend on it: they are evaluated at the first term only.
  static std::optional<FunctionPlan> lower(const Expression& e, std::string_view loop_index = {});
  // Clears the values kept of invariant scalars, for another run of the
  // loop.
  void forget_invariants() const;
};

// A condition lowered once, for a condition tested for many bindings (a
// forall entry's): comparisons of plan scalars joined by logical operations.
// Running it does what the tree walk does: both sides of every comparison
// are evaluated, left first, and every term of a logical operation, with no
// short cut, so that a failing term fails the condition as it does there.
struct ConditionPlan {
  struct Node {
    bool logical = false;
    std::uint8_t kind = 0;  // the ComparisonOpKind or LogicalOpKind
    // A comparison: the steps of its left and right sides. A logical
    // operation: its terms, the `count` nodes listed in `terms` from `first`.
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };
  // The steps of the comparisons' sides (its terms are not used).
  FunctionPlan scalars;
  std::vector<Node> nodes;
  std::vector<std::uint32_t> terms;
  std::uint32_t root = 0;

  // The plan of `c`, or none for a condition nested too deep (the tree walk
  // tests it). Tested in a loop over `loop_index`, the scalars that do not
  // depend on it are evaluated once per run of the loop (`forget_invariants`
  // of `scalars` starts another run).
  static std::optional<ConditionPlan> lower(const ConditionalExpr& c,
                                            std::string_view loop_index = {});
};

// A decision variable, or a subscript of one: its value is one id with
// coefficient 1.
bool is_leaf_variable(const Expression& e);
// A literal whose value is a power of two (or zero): multiplying by it
// commutes exactly with rounding.
bool exact_factor(const Expression& e);

}  // namespace quennic
