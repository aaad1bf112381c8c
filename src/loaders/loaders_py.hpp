// The module functions that load MPS and QPLIB files.
#pragma once

#include "frame/frame.hpp"

namespace quennic {

extern PyMethodDef load_mps_def;
extern PyMethodDef load_qplib_def;

}  // namespace quennic
