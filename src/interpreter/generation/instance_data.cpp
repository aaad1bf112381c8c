#include "interpreter/generation/instance_data.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "interpreter/interpreter.hpp"
#include "util/memory.hpp"
#include "util/stack_guard.hpp"
#include "util/text.hpp"

namespace quennic {

namespace {

constexpr double kTwoTo64 = 18446744073709551616.0;

// Truncation toward zero into the unsigned range: NaN and negative values
// give 0, values of 2^64 and above 2^64 - 1.
std::uint64_t saturating_u64(double x) {
  if (!(x > 0.0)) return 0;
  if (x >= kTwoTo64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

std::uint64_t draw_length(const DimLength& dim, Xoshiro256StarStar& rng,
                          const InstanceDataHint& hint) {
  return dim ? *dim : sample_single(hint.size, rng);
}

// Saturating counts; `exact` turns false once one saturates.
struct Count {
  std::uint64_t n = 0;
  void add(std::uint64_t k, bool& exact) {
    if (__builtin_add_overflow(n, k, &n)) n = UINT64_MAX, exact = false;
  }
};
std::uint64_t times(std::uint64_t a, std::uint64_t b, bool& exact) {
  std::uint64_t out;
  if (!__builtin_mul_overflow(a, b, &out)) return out;
  exact = false;
  return UINT64_MAX;
}

// What a jagged value holds: its values, and its list entries (values and
// inner lists alike, each a NestedVec).
struct JaggedCount {
  Count values;
  Count entries;
  bool exact = true;
};

// Size draws made to count a value that cannot be built, before the count
// settles for a lower bound.
constexpr std::uint64_t kCountDraws = std::uint64_t{1} << 24;

// Counts what `jagged_level` builds from `rng`, drawing with a copy of the
// generator in the same order: each list's length (a size draw for an open
// dimension), then, at the last level, the draws of its values, skipped, so
// that the sizes come out as they will. Once the entries pass `room` the
// value cannot be built: the count goes on without the value draws (lists
// of known lengths in bulk) for the message, and settles for a lower bound
// after `kCountDraws` more size draws.
JaggedCount count_jagged(Xoshiro256StarStar rng, std::span<const DimLength> dims,
                         const InstanceDataHint& hint, std::uint64_t room,
                         GenerationBudget& budget) {
  JaggedCount out;
  const std::size_t last = dims.size() - 1;
  // The entries and values of one list of level k whose lengths, from k on,
  // are all known.
  struct Known {
    std::uint64_t entries = 0;
    std::uint64_t values = 0;
  };
  std::vector<std::optional<Known>> known(dims.size());
  for (std::size_t k = dims.size(); k-- > 0;) {
    if (!dims[k]) continue;
    const std::uint64_t len = *dims[k];
    if (k == last) {
      known[k] = Known{len, len};
    } else if (known[k + 1]) {
      Count entries{len};
      entries.add(times(len, known[k + 1]->entries, out.exact), out.exact);
      known[k] = Known{entries.n, times(len, known[k + 1]->values, out.exact)};
    }
  }

  if (known[0]) {
    // No size is drawn: the count needs no draw either.
    out.entries.add(known[0]->entries, out.exact);
    out.values.add(known[0]->values, out.exact);
    return out;
  }
  bool fits = true;
  std::uint64_t draws = 0;
  // Per open list, its inner lists still to count.
  std::vector<std::uint64_t> rest;
  // Counts the list of `level`; false once the count settles.
  auto list = [&](std::size_t level) {
    budget.step();
    if (!dims[level] && !fits && ++draws > kCountDraws) {
      out.exact = false;
      return false;
    }
    const std::uint64_t len = draw_length(dims[level], rng, hint);
    out.entries.add(len, out.exact);
    fits = fits && out.entries.n <= room;
    if (level < last) {
      rest.push_back(len);
      return true;
    }
    out.values.add(len, out.exact);
    constexpr std::uint64_t kChunk = 4096;
    for (std::uint64_t i = 0; fits && i < len; i += kChunk) {
      budget.step();
      skip_samples(hint.value, rng, std::min(kChunk, len - i));
    }
    return true;
  };
  if (!list(0)) return out;
  while (!rest.empty()) {
    const std::size_t level = rest.size();
    const std::uint64_t left = rest.back();
    if (left == 0) {
      rest.pop_back();
    } else if (!fits && known[level]) {
      out.entries.add(times(left, known[level]->entries, out.exact), out.exact);
      out.values.add(times(left, known[level]->values, out.exact), out.exact);
      rest.pop_back();
    } else {
      --rest.back();
      if (!list(level)) return out;
    }
  }
  return out;
}

// The list at `level` and everything inside it.
NestedVec jagged_level(Xoshiro256StarStar& rng, bool integer, std::span<const DimLength> dims,
                       std::size_t level, const InstanceDataHint& hint, GenerationBudget& budget) {
  check_stack();
  const std::uint64_t len = draw_length(dims[level], rng, hint);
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

GenerationBudget::GenerationBudget(InterruptCheck check)
    : left_(available_memory()), poll_(check) {}

void GenerationBudget::take(std::uint64_t bytes, std::uint64_t count, bool exact) {
  if (bytes > left_) refuse(count, exact);
  left_ -= bytes;
}

void GenerationBudget::refuse(std::uint64_t count, bool exact) const {
  raise(ErrorKind::MemoryError, "cannot generate " + std::to_string(count) +
                                    (exact ? "" : " or more") + " values for the placeholder " +
                                    quoted(placeholder_) +
                                    ": more than the memory available holds");
}

double InstanceDataHint::gen_element(Xoshiro256StarStar& rng, bool integer) const {
  const double v = sample_single(value, rng);
  return integer ? static_cast<double>(saturating_u64(v)) : v;
}

InstanceDataValue generate_value(Xoshiro256StarStar& rng, bool integer,
                                 std::span<const DimLength> dims, bool jagged,
                                 const InstanceDataHint& hint, GenerationBudget& budget) {
  if (dims.empty()) return InstanceDataValue(hint.gen_element(rng, integer));
  if (jagged) {
    const JaggedCount n = count_jagged(rng, dims, hint, budget.left() / sizeof(NestedVec), budget);
    budget.take(saturating_mul(n.entries.n, sizeof(NestedVec)), n.values.n, n.exact);
    try {
      NestedVec data = jagged_level(rng, integer, dims, 0, hint, budget);
      return InstanceDataValue::keep_jagged(JaggedArray::try_from(std::move(data)));
    } catch (const std::bad_alloc&) {
      budget.refuse(n.values.n, n.exact);
    }
  }
  DenseArray array;
  array.shape.reserve(dims.size());
  for (const DimLength& dim : dims) array.shape.push_back(draw_length(dim, rng, hint));
  std::uint64_t count = 1;
  bool exact = true;
  for (std::uint64_t len : array.shape) {
    if (len == 0) {
      count = 0;
      exact = true;
      break;
    }
    count = times(count, len, exact);
  }
  budget.take(saturating_mul(count, sizeof(double)), count, exact);
  try {
    array.data.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      budget.step();
      array.data.push_back(hint.gen_element(rng, integer));
    }
  } catch (const std::bad_alloc&) {
    budget.refuse(count, exact);
  }
  return InstanceDataValue(std::move(array));
}

std::uint64_t f64_to_usize(double x) {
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
    if (auto node = options.options.extract(name)) hint = std::move(node.mapped());

    dims.clear();
    if (const schema::ArraySpec* spec = type.array_spec()) {
      // The graph refuses array types without a shape.
      for (const schema::ShapeDim& dim : *spec->shape) {
        if (!dim) {
          dims.emplace_back(std::nullopt);
          continue;
        }
        const double len = scratch.eval_scalar_entry(dim->expr());
        dims.emplace_back(f64_to_usize(len));
      }
    }
    const bool integer = type.element() == PyDataType::INTEGER;
    budget.set_placeholder(name);
    InstanceDataValue value = generate_value(rng, integer, dims, type.is_jagged(), hint, budget);
    scratch.insert_instance_data(name, std::move(value));
  }
  return std::move(scratch).take_instance_data();
}

}  // namespace quennic
