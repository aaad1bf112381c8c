// The package version, defined once by the build (the CMake project version).
#pragma once

namespace quennic {

inline constexpr const char* kVersion = QUENNIC_VERSION;

}  // namespace quennic
