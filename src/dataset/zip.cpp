#include "dataset/zip.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "dataset/cache.hpp"
#include "error/error.hpp"
#include "util/utf8.hpp"

namespace quennic::dataset {
namespace {

[[noreturn]] void fail_archive(archive* a) {
  const char* text = archive_error_string(a);
  raise(ErrorKind::ValueError, text != nullptr ? text : "the ZIP archive cannot be read");
}

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

// A new, empty directory beside `target`, for the files before they are all
// written.
std::filesystem::path make_staging_directory(const std::filesystem::path& target) {
  std::string base = "." + target.filename().native() + ".partial-" + std::to_string(getpid());
  for (unsigned n = 0;; ++n) {
    std::filesystem::path candidate = target.parent_path() / (base + "-" + std::to_string(n));
    if (::mkdir(candidate.c_str(), 0777) == 0) return candidate;
    if (errno != EEXIST) fail_os(errno);
  }
}

// Removes the staging directory unless it has taken the target's place.
class Staging {
 public:
  explicit Staging(std::filesystem::path path) : path_(std::move(path)) {}
  ~Staging() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Moves the directory to `target`. Another process that set up the same
  // library meanwhile has put a complete directory there: it stays.
  void commit(const std::filesystem::path& target) {
    if (::rename(path_.c_str(), target.c_str()) == 0) {
      path_.clear();
    } else if (errno != EEXIST && errno != ENOTEMPTY) {
      fail_os(errno);
    }
  }

 private:
  std::filesystem::path path_;
};

// Writes the data of the current entry to `path`, replacing any file there.
void write_entry(archive* a, const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail_os(errno);
  std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
  std::vector<char> buffer(1 << 16);
  for (;;) {
    la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
    if (n < 0) fail_archive(a);
    if (n == 0) break;
    const char* p = buffer.data();
    auto left = static_cast<std::size_t>(n);
    while (left > 0) {
      ssize_t w = ::write(fd, p, left);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) fail_os(errno);
      p += w;
      left -= static_cast<std::size_t>(w);
    }
  }
  closer.release();
  if (::close(fd) != 0) fail_os(errno);
}

}  // namespace

std::optional<std::string> entry_file_name(std::string_view stored_name) {
  stored_name = stored_name.substr(0, stored_name.find('\0'));
  std::optional<std::string> last;
  std::size_t begin = 0;
  while (begin <= stored_name.size()) {
    std::size_t end = stored_name.find_first_of("/\\", begin);
    if (end == std::string_view::npos) end = stored_name.size();
    std::string_view part = stored_name.substr(begin, end - begin);
    if (!part.empty() && part != "." && part != "..") last = std::string(part);
    begin = end + 1;
  }
  return last;
}

void expand_zip_archive(std::string_view bytes, const std::filesystem::path& target,
                        std::string_view suffix) {
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) fail_os(ec.value());

  std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
  if (!reader) throw std::bad_alloc();
  archive* a = reader.get();
  // The seekable reader walks the central directory, the archive's own list
  // of its entries.
  if (archive_read_support_format_zip_seekable(a) != ARCHIVE_OK ||
      archive_read_open_memory(a, bytes.data(), bytes.size()) != ARCHIVE_OK) {
    fail_archive(a);
  }

  Staging staging(make_staging_directory(target));
  for (;;) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(a, &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) fail_archive(a);
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const char* stored = archive_entry_pathname(entry);
    if (stored == nullptr || !is_utf8(stored)) continue;
    auto name = entry_file_name(stored);
    if (!name || !name->ends_with(suffix)) continue;
    write_entry(a, staging.path() / *name);
  }
  staging.commit(target);
}

}  // namespace quennic::dataset
