// The fixed symbolic model of every MPS instance, and the loading of an MPS
// file into that model and its instance data.
#pragma once

#include <string>
#include <string_view>

#include "loaders/mps_instance_data.hpp"
#include "model/problem/problem.hpp"

namespace quennic::mps {

// Three variable families (xb, xi, xr) over the present column kinds, one
// weighted sum per kind in the objective, and the equality, <= and >= row
// families, all reading their numbers from placeholders named after the keys
// of the instance data.
PyProblem get_corresponding_problem(const InstanceData& data);

struct LoadedMps {
  PyProblem problem;
  InstanceData data;
};

// Reads a gzip-compressed MPS file (or its bytes) into the model and the
// instance data that fills it. `check`, when given, is polled for an
// interrupt.
LoadedMps load_mps_file(const std::string& path, InterruptCheck check = nullptr);
LoadedMps load_mps_bytes(std::string_view compressed);

}  // namespace quennic::mps
