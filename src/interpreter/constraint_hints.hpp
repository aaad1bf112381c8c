// The detector of a hint kind, as the interpreter calls it.
#pragma once

#include <optional>

#include "hints/one_hot_params.hpp"
#include "model/constraint/constraint.hpp"

namespace quennic {

using HintDetector = std::optional<OneHotParams> (*)(const PyConstraint&);

// The detector of a hint kind.
HintDetector detector_of(HintName name);

}  // namespace quennic
