// The fixed symbolic model of every QPLIB instance, and the loading of a
// QPLIB file into that model and its instance data.
#pragma once

#include <string>
#include <string_view>

#include "loaders/qplib_instance_data.hpp"
#include "model/problem/problem.hpp"

namespace quennic::qplib {

// Variables xb, xi, xr over the present kinds; an objective of quadratic
// sums by pair of kinds, linear sums by kind and the constant; and the
// families "Greater-than-eq" and "Less-than-eq" over the constraints with a
// lower or upper side.
PyProblem get_corresponding_problem(const InstanceData& data);

struct LoadedQplib {
  PyProblem problem;
  InstanceData data;
  // The file itself, for its starting points and names.
  QplibFile file;
};

// `check`, when given, is polled for an interrupt.
LoadedQplib load_qplib_file(const std::string& path, InterruptCheck check = nullptr);
LoadedQplib load_qplib_text(std::string_view text);

}  // namespace quennic::qplib
