// The creators of the unary and binary operator classes and the module
// functions that build the unary ones, called by the module body.
#pragma once

#include "frame/frame.hpp"

namespace quennic {

void init_abs_op(nb::handle scope);
void init_ceil_op(nb::handle scope);
void init_floor_op(nb::handle scope);
void init_ln_op(nb::handle scope);
void init_log10_op(nb::handle scope);
void init_log2_op(nb::handle scope);
void init_mod_op(nb::handle scope);
void init_pow_op(nb::handle scope);

// abs(operand), ceil(operand), floor(operand), ln(operand), log10(operand)
// and log2(operand).
extern PyMethodDef abs_function;
extern PyMethodDef ceil_function;
extern PyMethodDef floor_function;
extern PyMethodDef ln_function;
extern PyMethodDef log10_function;
extern PyMethodDef log2_function;

}  // namespace quennic
