// The MPS reader on decompressed text.
#include "harness.hpp"
#include "readers/mps.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return run_reader(data, size, [](std::string_view text) {
    quennic::readers::MemorySource source(text);
    quennic::mps::read_mps_text(source);
  });
}
