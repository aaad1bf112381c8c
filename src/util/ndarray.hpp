// NdArray: an n-dimensional array of floats in row-major order (no axis for
// a single number).
#pragma once

#include <cstdint>
#include <vector>

namespace quennic {

struct NdArray {
  std::vector<std::uint64_t> shape;
  std::vector<double> data;
};

}  // namespace quennic
