// The reader of the model protobuf format. Its errors are the expected
// answers to bad bytes; anything else (a crash, a sanitizer report, another
// exception) is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "error/error.hpp"
#include "serialize/serialize.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    quennic::from_protobuf(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const quennic::Error&) {
  }
  return 0;
}
