#include "util/uuid.hpp"

#include "util/os_random.hpp"

namespace quennic {

std::string Uuid4Source::next() {
  if (used_ == block_.size()) {
    os_random_bytes(block_.data(), block_.size());
    used_ = 0;
  }
  unsigned char* b = block_.data() + used_;
  used_ += 16;
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0x0f];
  }
  return out;
}

}  // namespace quennic
