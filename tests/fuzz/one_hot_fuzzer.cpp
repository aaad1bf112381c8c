// One-hot hints end to end on constraints built from bytes: the detector,
// the compiled constraint and the hints read back, checked in exact
// arithmetic (built from the root project, which has the interpreter's
// layers: scripts/fuzz.sh).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "one_hot_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    quennic::one_hot_check::check_one_hot(
        std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const quennic::one_hot_check::Unsound& u) {
    std::fprintf(stderr, "unsound: %s\n", u.what.c_str());
    std::abort();
  }
  return 0;
}
