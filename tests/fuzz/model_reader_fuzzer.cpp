// The reader of the model protobuf format (built from the root project, which
// has the model's layers: scripts/fuzz.sh). A reading may end in an error;
// what is read must write bytes that read back.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>

#include "harness.hpp"
#include "serialize/serialize.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<quennic::ModelObject> read;
  run_reader(data, size, [&](std::string_view bytes) { read = quennic::from_protobuf(bytes); });
  if (!read) return 0;
  std::string written = std::visit([](const auto& o) { return quennic::to_protobuf(o); }, *read);
  try {
    quennic::from_protobuf(written);
  } catch (const quennic::Error& e) {
    std::fprintf(stderr, "what was read does not read back: %s\n", e.what());
    std::abort();
  }
  return 0;
}
