#include "util/uuid.hpp"

#include "util/random_bytes.hpp"

namespace quennic {

namespace {

// The UUID text of 16 random bytes, with the version and variant bits set.
std::string uuid_text(unsigned char* b) {
  static constexpr char kHex[] = "0123456789abcdef";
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

}  // namespace

std::string new_uuid_v4() {
  unsigned char b[16];
  os_random_bytes(b, sizeof b);
  return uuid_text(b);
}

std::string Uuid4Source::next() {
  if (used_ == block_.size()) {
    os_random_bytes(block_.data(), block_.size());
    used_ = 0;
  }
  unsigned char* b = block_.data() + used_;
  used_ += 16;
  return uuid_text(b);
}

}  // namespace quennic
