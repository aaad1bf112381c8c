// The progress line of a running download.
#pragma once

#include <cstdint>
#include <string>

namespace quennic::dataset {

// The count in the largest unit of B, KB, MB, ... EB (powers of 1024) not
// above it, rounded down: 1023 gives "1023B", 1024 "1KB", 1,500,000 "1MB".
std::string human_readable_size(std::uint64_t bytes);

// "  1MB / 287MB (0.3%)": the sizes right-aligned in five characters and the
// share done with one decimal. A download of announced size zero is complete:
// 100.0%.
std::string progress_text(std::uint64_t done, std::uint64_t total);

// Shows the progress of one download as a line rewritten in place on the
// process's standard output (a carriage return before each text). A text
// equal to the one shown last is not written again.
class ProgressLine {
 public:
  void show(std::uint64_t done, std::uint64_t total);

 private:
  std::string last_;
};

}  // namespace quennic::dataset
