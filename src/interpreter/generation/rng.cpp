/*
 * Advances the two generators and builds xoshiro256** states. Seeds, given words and system
 * randomness all go through from_state.
 */
#include "interpreter/generation/rng.hpp"

#include <bit>

#include "util/mix.hpp"
#include "util/random_bytes.hpp"

namespace quennic {

std::uint64_t SplitMix64::next_u64() {
  state_ += kGoldenGamma;
  return splitmix64_mix(state_);
}

Xoshiro256StarStar Xoshiro256StarStar::seed_from_u64(std::uint64_t seed) {
  SplitMix64 sm(seed);
  std::array<std::uint64_t, 4> s;
  for (std::uint64_t& w : s) w = sm.next_u64();
  return from_state(s);
}

Xoshiro256StarStar Xoshiro256StarStar::from_state(std::array<std::uint64_t, 4> s) {
  // The call comes back here once: SplitMix64 gives distinct outputs for distinct states, so its
  // four words cannot all be zero.
  if ((s[0] | s[1] | s[2] | s[3]) == 0) return seed_from_u64(0);
  return Xoshiro256StarStar(s);
}

Xoshiro256StarStar Xoshiro256StarStar::from_os() {
  unsigned char bytes[32];
  os_random_bytes(bytes, sizeof bytes);
  // Little-endian words, as a 32-byte seed is read.
  std::array<std::uint64_t, 4> s;
  for (std::size_t i = 0; i < 4; ++i) {
    std::uint64_t w = 0;
    // Shifting makes the result independent of host byte order.
    for (std::size_t b = 0; b < 8; ++b) w |= std::uint64_t{bytes[8 * i + b]} << (8 * b);
    s[i] = w;
  }
  return from_state(s);
}

std::uint64_t Xoshiro256StarStar::next_u64() {
  const std::uint64_t result = std::rotl(s_[1] * 5, 7) * 9;
  // Saved now because `s_[1]` changes before it is used.
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = std::rotl(s_[3], 45);
  return result;
}

}  // namespace quennic
