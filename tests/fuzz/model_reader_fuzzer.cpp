// The reader of the model protobuf format (built from the root project, which
// has the model's layers: scripts/fuzz.sh).
#include "harness.hpp"
#include "serialize/serialize.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return run_reader(data, size, [](std::string_view bytes) { quennic::from_protobuf(bytes); });
}
