/*
 * Fills a schema's placeholders with random values, one after another, so that array lengths can
 * depend on values drawn earlier. For each placeholder the generation loop picks a hint, evaluates
 * the declared shape in a scratch interpreter, draws the value and stores it back in that
 * interpreter, which finally hands over the whole map. A single random generator and a single
 * memory budget run through the entire process, so the sequence of draws determines the result for
 * a given seed, and memory charged for one placeholder is no longer available to later ones.
 */
#include "generation/instance_data.hpp"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "interpreter/interpreter.hpp"
#include "util/memory.hpp"
#include "util/stack_guard.hpp"
#include "util/text.hpp"

namespace quennic {

namespace {

// A double holds 2^64 exactly but not 2^64 - 1, so range checks compare against this value with a
// strict bound.
constexpr double kTwoTo64 = 18446744073709551616.0;

// Truncation toward zero into the unsigned range: NaN and negative values
// give 0, values of 2^64 and above 2^64 - 1.
std::uint64_t saturating_u64(double x) {
  // The negated comparison also catches NaN, which `x <= 0.0` would let through to a cast with
  // undefined behavior.
  if (!(x > 0.0)) return 0;
  if (x >= kTwoTo64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

std::uint64_t draw_length(const DimLength& dim, Xoshiro256StarStar& rng,
                          const InstanceDataHint& hint) {
  return dim ? *dim : sample_single(hint.size, rng);
}

// The list at `level` and everything inside it.
NestedVec jagged_level(Xoshiro256StarStar& rng, bool integer, std::span<const DimLength> dims,
                       std::size_t level, const InstanceDataHint& hint, GenerationBudget& budget) {
  check_stack();
  const std::uint64_t len = draw_length(dims[level], rng, hint);
  // Charged before the reserve, so an oversized length raises MemoryError instead of attempting
  // the allocation.
  budget.take(len, sizeof(NestedVec));
  NestedVec::List items;
  items.reserve(static_cast<std::size_t>(len));
  const bool last = level + 1 == dims.size();
  for (std::uint64_t i = 0; i < len; ++i) {
    budget.step();
    if (last) {
      items.emplace_back(hint.gen_element(rng, integer));
    } else {
      items.push_back(jagged_level(rng, integer, dims, level + 1, hint, budget));
    }
  }
  return NestedVec(std::move(items));
}

}  // namespace

GenerationBudget::GenerationBudget(InterruptCheck check) : left_(memory_budget()), poll_(check) {}

void GenerationBudget::take(std::uint64_t count, std::uint64_t item_size) {
  std::uint64_t bytes = 0;
  // A byte count that overflows 64 bits is treated like one over budget; `left_` stays unchanged
  // when this raises.
  if (__builtin_mul_overflow(count, item_size, &bytes) || bytes > left_) {
    raise(ErrorKind::MemoryError, "cannot generate " + std::to_string(count) +
                                      " values: the drawn sizes exceed the available memory");
  }
  left_ -= bytes;
}

double InstanceDataHint::gen_element(Xoshiro256StarStar& rng, bool integer) const {
  const double v = sample_single(value, rng);
  return integer ? static_cast<double>(saturating_u64(v)) : v;
}

InstanceDataValue generate_value(Xoshiro256StarStar& rng, bool integer,
                                 std::span<const DimLength> dims, bool jagged,
                                 const InstanceDataHint& hint, GenerationBudget& budget) {
  // Without dimensions the value is a scalar even when `jagged` is set, and the budget is not
  // touched.
  if (dims.empty()) return InstanceDataValue(hint.gen_element(rng, integer));
  if (jagged) {
    NestedVec data = jagged_level(rng, integer, dims, 0, hint, budget);
    return InstanceDataValue::keep_jagged(JaggedArray::try_from(std::move(data)));
  }
  DenseArray array;
  array.shape.reserve(dims.size());
  // Drawing lengths consumes random numbers, so moving this after the elements would change the
  // data a seed produces.
  for (const DimLength& dim : dims) array.shape.push_back(draw_length(dim, rng, hint));
  std::uint64_t count = 1;
  for (std::uint64_t len : array.shape) {
    // A zero wins even after saturation: lengths 2^40, 2^40, 0 first saturate the count, then
    // reset it to 0, giving an empty array.
    if (len == 0) {
      count = 0;
      break;
    }
    // The saturated count overflows again when `take` multiplies it by the element size, so it
    // ends in MemoryError.
    if (__builtin_mul_overflow(count, len, &count))
      count = std::numeric_limits<std::uint64_t>::max();
  }
  budget.take(count, sizeof(double));
  array.data.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    budget.step();
    array.data.push_back(hint.gen_element(rng, integer));
  }
  return InstanceDataValue(std::move(array));
}

std::uint64_t f64_to_usize(double x) {
  // Infinity and NaN fail the first test because their difference is NaN; 2.5 fails with 0.5,
  // while 3.0 passes.
  if (x - std::trunc(x) == 0.0 && x >= 0.0 && x < kTwoTo64) return static_cast<std::uint64_t>(x);
  modeling_error("Expected an integer, but got " + float_text(x));
}

std::map<std::string, InstanceDataValue> generate_random_data(
    const schema::InstanceDataSchema& schema, GenerationOptions options) {
  const schema::DependencyGraph graph = schema::dependency_graph(schema);
  const std::vector<std::size_t> order = schema::generation_order(graph);

  Xoshiro256StarStar rng = options.seed ? Xoshiro256StarStar::seed_from_u64(*options.seed)
                                        : Xoshiro256StarStar::from_os();
  Interpreter scratch;
  scratch.set_interrupt_check(options.interrupt);
  GenerationBudget budget(options.interrupt);
  std::vector<DimLength> dims;

  for (std::size_t k : order) {
    const std::string& name = graph.names[k];
    const schema::PlaceholderType& type = schema.at(name);

    InstanceDataHint hint = options.default_hint;
    // Extracting moves the hint out of the by-value `options` without a copy.
    if (auto node = options.options.extract(name)) hint = std::move(node.mapped());

    dims.clear();
    if (const schema::ArraySpec* spec = type.array_spec()) {
      // The graph refuses array types without a shape.
      for (const schema::ShapeDim& dim : *spec->shape) {
        if (!dim) {
          dims.emplace_back(std::nullopt);
          continue;
        }
        // The expression may refer to other placeholders, whose values must already be in
        // `scratch`; the generation order ensures this. If N was drawn as 3, a dimension N becomes
        // the fixed length 3.
        const double len = scratch.eval_scalar_entry(dim->expr());
        dims.emplace_back(f64_to_usize(len));
      }
    }
    const bool integer = type.element() == PyDataType::INTEGER;
    InstanceDataValue value = generate_value(rng, integer, dims, type.is_jagged(), hint, budget);
    scratch.insert_instance_data(name, std::move(value));
  }
  return std::move(scratch).take_instance_data();
}

}  // namespace quennic
