// The JSON reader of the legacy records (built from the root project, which
// has the legacy sample-set layer: scripts/fuzz.sh).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "legacy_json_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    quennic::legacy::check_legacy_json(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const quennic::legacy::RoundTripFailure& f) {
    std::fprintf(stderr, "written:   %s\nrewritten: %s\n", f.written.c_str(), f.rewritten.c_str());
    std::abort();
  }
  return 0;
}
