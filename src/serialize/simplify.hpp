// The flattening of additions and products that the writer applies when a
// term carries a custom LaTeX text: such a term stopped the arithmetic from
// flattening the operation, and the format, which drops LaTeX, stores the
// operation the arithmetic would have built without it.
#pragma once

#include "model/expression/expression.hpp"

namespace quennic {

// Whether the writer flattens this addition or product: one of its own terms
// carries a custom LaTeX text.
bool needs_flattening(const CommutativeOp& op);

// The terms of an addition with nested additions dissolved into it (whatever
// their LaTeX), number literals summed into one last term, and zero literals
// removed (integer 0, float 0.0 of either sign; a NaN stays).
Terms flattened_sum_terms(const Terms& terms);

// The factors of a product with nested products dissolved into it (their
// literal factor moved to the front and multiplied into a leading literal),
// and neighbouring powers of equal bases merged pairwise, left to right, into
// one power of the summed exponents. Literal factors of the product itself
// are kept apart.
Terms flattened_product_terms(const Terms& factors);

}  // namespace quennic
