// SplitMix64's mixing of 64-bit words, shared by the hash tables and the
// random generator.
#pragma once

#include <cstdint>

namespace quennic {

// The golden-ratio step by which SplitMix64 advances its state.
inline constexpr std::uint64_t kGoldenGamma = 0x9e3779b97f4a7c15;

// SplitMix64's finaliser: a bijection that spreads every input bit over the
// output.
inline std::uint64_t splitmix64_mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

}  // namespace quennic
