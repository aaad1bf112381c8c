// SHA-256 digests of downloaded archives.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quennic::dataset {

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(std::string_view bytes);

// A digest written as 64 hexadecimal digits (either case); nothing for any
// other text.
std::optional<Digest> digest_from_hex(std::string_view hex);
// The 64 lower-case hexadecimal digits of a digest.
std::string digest_hex(const Digest& digest);

// Nothing, or ValueError "The SHA256 digest of the downloaded file does not
// match the expected value".
void check_sha256_digest(std::string_view bytes, const Digest& expected);

}  // namespace quennic::dataset
