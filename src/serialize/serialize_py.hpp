// The module functions `to_protobuf` and `from_protobuf`.
#pragma once

#include "frame/frame.hpp"

namespace quennic {

extern PyMethodDef to_protobuf_def;
extern PyMethodDef from_protobuf_def;

}  // namespace quennic
