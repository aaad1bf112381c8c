// SHA-256 digests of downloaded archives.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace quennic::dataset {

using Digest = std::array<std::uint8_t, 32>;

// The digest of bytes given piece by piece.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The digest of all bytes given; the object is then spent.
  Digest finish();

 private:
  evp_md_ctx_st* context_;
};

Digest sha256(std::string_view bytes);

// A digest written as 64 hexadecimal digits (either case); nothing for any
// other text.
std::optional<Digest> digest_from_hex(std::string_view hex);
// The 64 lower-case hexadecimal digits of a digest.
std::string digest_hex(const Digest& digest);

// Nothing when the digest of the downloaded bytes is the expected one, else
// ValueError "The SHA256 digest of the downloaded file does not match the
// expected value".
void check_sha256_digest(const Digest& downloaded, const Digest& expected);

}  // namespace quennic::dataset
