// The creators of the sum, product, comparison and logical operator classes
// and the module functions sum, prod, min and max, called by the module body.
#pragma once

#include "frame/frame.hpp"

namespace quennic {

void init_add_op(nb::handle scope);
void init_mul_op(nb::handle scope);
void init_min_op(nb::handle scope);
void init_max_op(nb::handle scope);
void init_sum_op(nb::handle scope);
void init_prod_op(nb::handle scope);
void init_and_op(nb::handle scope);
void init_or_op(nb::handle scope);
void init_xor_op(nb::handle scope);
void init_equal_op(nb::handle scope);
void init_not_equal_op(nb::handle scope);
void init_less_than_op(nb::handle scope);
void init_less_than_equal_op(nb::handle scope);
void init_greater_than_op(nb::handle scope);
void init_greater_than_equal_op(nb::handle scope);

extern PyMethodDef min_function;
extern PyMethodDef max_function;
extern PyMethodDef sum_function;
extern PyMethodDef prod_function;

}  // namespace quennic
