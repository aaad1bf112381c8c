// The creators of the unary and binary operator classes and the module
// functions that build the unary ones, called by the module body.
#pragma once

#include "frame/frame.hpp"

namespace quennic {

void init_abs_op();
void init_ceil_op();
void init_floor_op();
void init_ln_op();
void init_log10_op();
void init_log2_op();
void init_mod_op();
void init_pow_op();

// abs(operand), ceil(operand), floor(operand), ln(operand), log10(operand)
// and log2(operand).
extern PyMethodDef abs_function;
extern PyMethodDef ceil_function;
extern PyMethodDef floor_function;
extern PyMethodDef ln_function;
extern PyMethodDef log10_function;
extern PyMethodDef log2_function;

}  // namespace quennic
