// Random instance data: the range parameters of one placeholder, the draw of
// one placeholder's value, and the generation of a whole schema in the order
// of its shape dependencies.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "interpreter/generation/range.hpp"
#include "interpreter/generation/rng.hpp"
#include "interpreter/instance_data.hpp"
#include "interpreter/schema/model.hpp"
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

// The memory left for the values of one generation: drawn sizes whose values
// do not fit end in MemoryError, naming the count, before any value is
// allocated.
class GenerationBudget {
 public:
  // What the process can still take (`available_memory`); `check` is polled
  // while sizes and values are drawn.
  explicit GenerationBudget(InterruptCheck check = nullptr);
  GenerationBudget(std::uint64_t bytes, InterruptCheck check = nullptr)
      : left_(bytes), poll_(check) {}
  // The placeholder being drawn, named in the messages.
  void set_placeholder(std::string name) { placeholder_ = std::move(name); }
  std::uint64_t left() const { return left_; }
  // Takes `bytes` for `count` values (or, not `exact`, more than `count`),
  // or raises the MemoryError of `refuse`.
  void take(std::uint64_t bytes, std::uint64_t count, bool exact);
  // MemoryError "cannot generate {count} values for the placeholder {name}:
  // ..."; "{count} or more" when the count is not exact.
  [[noreturn]] void refuse(std::uint64_t count, bool exact) const;
  // One size or value drawn.
  void step() { poll_.step(); }

 private:
  std::uint64_t left_;
  InterruptPoll poll_;
  std::string placeholder_;
};

// A known length, or none for a dimension that the declared shape leaves
// open (its length is drawn from the hint's size range).
using DimLength = std::optional<std::uint64_t>;

// The value of one placeholder: a Scalar without dimensions; a dense Array
// whose open lengths are all drawn before its elements (row-major); or a
// jagged array built depth first, each list's length drawn just before its
// items. The size of an array is checked against `budget` before any of its
// values is allocated.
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
