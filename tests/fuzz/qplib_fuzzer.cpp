// The QPLIB reader.
#include "harness.hpp"
#include "readers/qplib.hpp"

// Passes the fuzzer's bytes through run_reader to the QPLIB parser, whose lambda returns nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return run_reader(data, size,
                    [](std::string_view text) { quennic::qplib::read_qplib_text(text); });
}
