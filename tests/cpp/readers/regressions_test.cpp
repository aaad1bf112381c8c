// Every input a fuzzer once crashed on is read again: it must end in a
// result or in the reader's own error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "reader_test_util.hpp"
#include "readers/mps.hpp"
#include "readers/qplib.hpp"

namespace quennic {
namespace {

void replay(const std::string& harness, const std::string& bytes) {
  if (harness == "mps_text") {
    readers::MemorySource source(bytes);
    mps::read_mps_text(source);
  } else if (harness == "mps_gzip") {
    mps::read_mps_bytes(bytes);
  } else {
    qplib::read_qplib_text(bytes);
  }
}

TEST(FuzzRegressions, EveryCaseEndsInAResultOrAnError) {
  const std::filesystem::path dir =
      std::filesystem::path(QUENNIC_SOURCE_DIR) / "tests/fuzz/regressions";
  std::size_t cases = 0;
  for (const char* harness : {"mps_text", "mps_gzip", "qplib"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir / harness)) {
      SCOPED_TRACE(entry.path().string());
      std::string bytes = testing::read_file(entry.path());
      try {
        replay(harness, bytes);
      } catch (const Error&) {
      }
      ++cases;
    }
  }
  EXPECT_GT(cases, 0u);
}

}  // namespace
}  // namespace quennic
