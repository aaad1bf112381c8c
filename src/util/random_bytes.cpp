/*
 * Fills a buffer from getrandom, looping because one call may deliver fewer bytes than asked; each
 * turn requests just the remainder.
 */
#include "util/random_bytes.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "error/error.hpp"

namespace quennic {

void os_random_bytes(unsigned char* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(out + got, n - got, 0);
    if (r < 0) {
      // A signal interrupted the call before it delivered anything, so got is unchanged and the
      // same request is repeated.
      if (errno == EINTR) continue;
      raise(
          ErrorKind::RuntimeError,
          std::string("cannot read the operating system's random source: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(r);
  }
}

}  // namespace quennic
