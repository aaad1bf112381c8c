// Fetching an archive over HTTPS into memory (libcurl with OpenSSL).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quennic::dataset {

// Runs between reads of a download; it throws to stop the download (an
// interrupt), and the download ends with that exception.
using SignalCheck = void (*)();

struct FetchOptions {
  // A PEM file of trusted certificates; empty for the system's store.
  std::string ca_bundle;
  bool show_progress = false;
  SignalCheck check_signals = nullptr;
};

// GETs `url` and returns the body. Only HTTPS is spoken, redirects included,
// and certificates are verified. The response must announce its size in
// Content-Length; the body is read up to that size and no further, and a body
// that ends before it is an error of the connection. Every failure is a
// ValueError with the text of what went wrong.
std::string fetch(const std::string& url, const FetchOptions& options);

// A Content-Length value: an unsigned 64-bit decimal with an optional "+".
// ValueError "cannot parse integer from empty string", "invalid digit found
// in string" or "number too large to fit in target type" otherwise.
std::uint64_t parse_content_length(std::string_view value);

}  // namespace quennic::dataset
