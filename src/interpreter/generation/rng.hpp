// The random generator of instance-data generation: xoshiro256** seeded
// through SplitMix64, or from the operating system's random source.
#pragma once

#include <array>
#include <cstdint>

namespace quennic {

// SplitMix64: advances its state by the golden-ratio step before each
// output.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next_u64();

 private:
  std::uint64_t state_;
};

// xoshiro256**: four 64-bit state words, one 64-bit output per draw.
class Xoshiro256StarStar {
 public:
  // The state words are the first four outputs of SplitMix64 started at
  // `seed`.
  static Xoshiro256StarStar seed_from_u64(std::uint64_t seed);
  // The state words read from 32 bytes of the operating system's random
  // source (RuntimeError when it cannot be read).
  static Xoshiro256StarStar from_os();
  // The state as given; an all-zero state (which would only ever yield
  // zeros) is replaced by the state of the seed 0.
  static Xoshiro256StarStar from_state(std::array<std::uint64_t, 4> s);

  std::uint64_t next_u64();
  const std::array<std::uint64_t, 4>& state() const { return s_; }

 private:
  explicit Xoshiro256StarStar(std::array<std::uint64_t, 4> s) : s_(s) {}
  std::array<std::uint64_t, 4> s_;
};

}  // namespace quennic
