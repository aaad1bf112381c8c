// The creators of the sum, product, comparison and logical operator classes
// and the module functions sum, prod, min and max, called by the module body.
#pragma once

#include "frame/frame.hpp"

namespace quennic {

void init_add_op();
void init_mul_op();
void init_min_op();
void init_max_op();
void init_sum_op();
void init_prod_op();
void init_and_op();
void init_or_op();
void init_xor_op();
void init_equal_op();
void init_not_equal_op();
void init_less_than_op();
void init_less_than_equal_op();
void init_greater_than_op();
void init_greater_than_equal_op();

extern PyMethodDef min_function;
extern PyMethodDef max_function;
extern PyMethodDef sum_function;
extern PyMethodDef prod_function;

}  // namespace quennic
