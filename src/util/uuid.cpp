#include "util/uuid.hpp"

#include "util/random_bytes.hpp"

namespace quennic {

std::string new_uuid_v4() {
  static constexpr char kHex[] = "0123456789abcdef";
  unsigned char b[16];
  os_random_bytes(b, sizeof b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 15];
  }
  return out;
}

}  // namespace quennic
