// Version-4 UUIDs from the operating system's random source.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace quennic {

// Hands out fresh random version-4 UUIDs. It reads the random source in
// blocks, so that the many ids of one large model cost few system calls; the
// bytes of a block serve one source only.
class Uuid4Source {
 public:
  // The 36-character lower-case hyphenated text (8-4-4-4-12 hexadecimal
  // digits), version 4, variant 10xx.
  std::string next();

 private:
  std::array<unsigned char, 16 * 32> block_{};
  std::size_t used_ = block_.size();
};

}  // namespace quennic
