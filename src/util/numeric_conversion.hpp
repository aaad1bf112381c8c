// The two numeric conversions the interpreter relies on.
#pragma once

#include <cstdint>

namespace quennic {

// The nearest double; ModelingError when converting it back (truncating,
// saturating) does not give the integer again.
double int_to_float(std::int64_t value);

// A whole, non-negative double as an unsigned 64-bit integer. Throws an
// InterpreterError (its only caller is the interpreter) otherwise.
std::uint64_t truncate_to_usize(double value);

}  // namespace quennic
