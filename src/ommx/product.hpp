// The product of two OMMX functions.
#pragma once

#include "ommx/function.hpp"
#include "util/interrupt.hpp"

namespace quennic {

// The product as the OMMX algebra defines it (operands normalized first):
// every term of `a` times every term of `b`, in that order, the
// coefficients of like terms added in the order their pairs are made, and
// near-zero sums cleared. Each pair is merged into the result as it is made
// (operands of a few terms make all their pairs, then merge them), so the
// product holds its operands and its result, not every pair; the
// memory it needs is checked as it grows (MemoryError "cannot hold {n} terms
// of a product" before an allocation that cannot be held). Each pair is a
// step of `poll`.
Function multiply(Function a, Function b, InterruptPoll& poll);

}  // namespace quennic
