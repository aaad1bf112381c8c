// The creators of the operand classes, called by the module body.
#pragma once

#include "frame/frame.hpp"

namespace quennic {

void init_number_lit(nb::handle scope);

}  // namespace quennic
