// Fetching an archive over HTTPS (libcurl with OpenSSL), piece by piece.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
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
  // The largest size a response may announce; a larger one is refused at the
  // first piece of its body, which is not taken.
  std::uint64_t max_size = std::numeric_limits<std::uint64_t>::max();
};

// Takes each piece of the body as it arrives; it throws to stop the
// download, which then ends with that exception.
using BodySink = std::function<void(std::string_view bytes)>;

// GETs `url` and hands the body to `sink` piece by piece, holding none of it.
// Only HTTPS is spoken, redirects included, and certificates are verified.
// The response must announce its size in Content-Length; the body is read up
// to that size and no further, and a body that ends before it is an error of
// the connection. Every failure is a ValueError with the text of what went
// wrong.
void fetch(const std::string& url, const FetchOptions& options, const BodySink& sink);

// A Content-Length value: an unsigned 64-bit decimal with an optional "+".
// ValueError "cannot parse integer from empty string", "invalid digit found
// in string" or "number too large to fit in target type" otherwise.
std::uint64_t parse_content_length(std::string_view value);

}  // namespace quennic::dataset
