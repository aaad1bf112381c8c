/*
 * Computes SHA-256 through OpenSSL's EVP interface, piecewise or in one call, and converts digests
 * to and from hexadecimal. A hash object owns one context for its lifetime: update may run many
 * times, then finish once, after which the context takes no more data. The library download hashes
 * each piece this way and compares the result with the expected digest.
 */
#include "dataset/sha256.hpp"

#include <openssl/evp.h>

#include <new>

#include "error/error.hpp"

namespace quennic::dataset {

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
    // A destructor does not run for a constructor that throws, so the context is freed here;
    // freeing null does nothing.
    EVP_MD_CTX_free(context_);
    throw std::bad_alloc();
  }
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(context_);
}

void Sha256::update(std::string_view bytes) {
  // The one way a digest of bytes in memory fails.
  if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) throw std::bad_alloc();
}

Digest Sha256::finish() {
  Digest out{};
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context_, out.data(), &size) != 1 || size != out.size()) {
    throw std::bad_alloc();
  }
  return out;
}

Digest sha256(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish();
}

std::optional<Digest> digest_from_hex(std::string_view hex) {
  // Fixing the length first keeps every index below in range.
  if (hex.size() != 64) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Digest out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    int high = nibble(hex[2 * i]);
    int low = nibble(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For "c7", high is 12 and low is 7: 12 * 16 + 7 = 199.
    out[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return out;
}

std::string digest_hex(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (std::uint8_t b : digest) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

void check_sha256_digest(const Digest& downloaded, const Digest& expected) {
  if (downloaded != expected) {
    raise(ErrorKind::ValueError,
          "The SHA256 digest of the downloaded file does not match the expected value");
  }
}

}  // namespace quennic::dataset
