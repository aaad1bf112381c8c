// Bytes from the operating system's random source.
#pragma once

#include <cstddef>

namespace quennic {

// Fills `out` with `n` random bytes (RuntimeError when the source cannot be
// read).
void os_random_bytes(unsigned char* out, std::size_t n);

}  // namespace quennic
