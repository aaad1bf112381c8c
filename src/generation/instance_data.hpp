// Random instance data: the range parameters of one placeholder, the draw of
// one placeholder's value, and the generation of a whole schema in the order
// of its shape dependencies.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "generation/range.hpp"
#include "generation/rng.hpp"
#include "interpreter/instance_data.hpp"
#include "schema/model.hpp"
#include "util/interrupt.hpp"

namespace quennic {

// The sizes of the open dimensions and the values of the elements of one
// placeholder.
struct InstanceDataHint {
  PySizeRange size = default_size_range();
  PyValueRange value = default_value_range();

  // One value from `value`; an integer placeholder's value is truncated
  // toward zero into [0, 2^64 - 1].
  double gen_element(Xoshiro256StarStar& rng, bool integer) const;
};

struct GenerationOptions {
  // Absent: the generator is seeded from the operating system.
  std::optional<std::uint64_t> seed;
  InstanceDataHint default_hint;
  // A placeholder's own hint replaces `default_hint` as a whole.
  std::map<std::string, InstanceDataHint> options;
  // Polled while the values are drawn (Ctrl-C).
  InterruptCheck interrupt = nullptr;
};

// The memory left for the values of one generation; drawn sizes beyond it
// end in MemoryError instead of an allocation the system cannot serve.
class GenerationBudget {
 public:
  // The memory budget of the core; `check` is polled while values are drawn.
  explicit GenerationBudget(InterruptCheck check = nullptr);
  GenerationBudget(std::uint64_t bytes, InterruptCheck check = nullptr)
      : left_(bytes), poll_(check) {}
  // Takes `count` items of `item_size` bytes, or raises MemoryError.
  void take(std::uint64_t count, std::uint64_t item_size);
  // One value drawn.
  void step() { poll_.step(); }

 private:
  std::uint64_t left_;
  InterruptPoll poll_;
};

// A known length, or none for a dimension that the declared shape leaves
// open (its length is drawn from the hint's size range).
using DimLength = std::optional<std::uint64_t>;

// The value of one placeholder: a Scalar without dimensions; a dense Array
// whose open lengths are all drawn before its elements (row-major); or a
// jagged array built depth first, each list's length drawn just before its
// items.
InstanceDataValue generate_value(Xoshiro256StarStar& rng, bool integer,
                                 std::span<const DimLength> dims, bool jagged,
                                 const InstanceDataHint& hint, GenerationBudget& budget);

// A whole non-negative number below 2^64; ModelingError "Expected an
// integer, but got {}" otherwise.
std::uint64_t f64_to_usize(double x);

// One value per placeholder of the schema, drawn in the generation order
// with the dimensions evaluated on the values drawn before.
std::map<std::string, InstanceDataValue> generate_random_data(
    const schema::InstanceDataSchema& schema, GenerationOptions options);

}  // namespace quennic
