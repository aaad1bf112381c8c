#include "dataset/progress.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quennic::dataset {

std::string human_readable_size(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
  std::size_t unit = 0;
  while (unit + 1 < std::size(kUnits) && bytes >> (10 * (unit + 1)) != 0) ++unit;
  return std::to_string(bytes >> (10 * unit)) + kUnits[unit];
}

std::string progress_text(std::uint64_t done, std::uint64_t total) {
  double percent =
      total == 0 ? 100.0 : static_cast<double>(done) / static_cast<double>(total) * 100.0;
  char text[64];
  std::snprintf(text, sizeof text, "%5s / %5s (%.1f%%)", human_readable_size(done).c_str(),
                human_readable_size(total).c_str(), percent);
  return text;
}

void ProgressLine::show(std::uint64_t done, std::uint64_t total) {
  std::string text = progress_text(done, total);
  if (text == last_) return;
  last_ = text;
  text.insert(text.begin(), '\r');
  // Straight to the file descriptor: the line shows at once, whatever the
  // buffering of the C or Python streams. A failed write is not an error of
  // the download.
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace quennic::dataset
