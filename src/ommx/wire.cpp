#include "ommx/wire.hpp"

#include "error/error.hpp"

namespace quennic {

void WireWriter::close(std::size_t at) {
  const std::size_t length = out_.size() - at;
  if (out_.size() > kMaxBytes) {
    raise(ErrorKind::MemoryError, "the OMMX message is larger than the 2 GiB protobuf limit");
  }
  if (length < 0x80) {
    out_[at - 1] = static_cast<char>(length);
    return;
  }
  char buf[10];
  std::size_t n = 0;
  for (std::uint64_t v = length;; v >>= 7) {
    if (v < 0x80) {
      buf[n++] = static_cast<char>(v);
      break;
    }
    buf[n++] = static_cast<char>(v | 0x80);
  }
  // One byte was left for the length: make room for the rest.
  out_.insert(at, n - 1, '\0');
  std::memcpy(out_.data() + at - 1, buf, n);
}

}  // namespace quennic
