// The MPS reader on gzip bytes.
#include "harness.hpp"
#include "readers/mps.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return run_reader(data, size,
                    [](std::string_view bytes) { quennic::mps::read_mps_bytes(bytes); });
}
