/*
 * Unpacks an archive through a libarchive reader held by a unique_ptr. Each header is checked for
 * type, name encoding and suffix before its data is copied in blocks to a file named by the last
 * component of the stored name. A read error ends the expansion, and files already written stay in
 * place.
 */
#include "dataset/zip.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <new>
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

// Writes the data of the current entry to `path`, replacing any file there.
void write_entry(archive* a, const std::filesystem::path& path) {
  OutputFile file(path);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
    if (n < 0) fail_archive(a);
    if (n == 0) break;
    file.write({buffer.data(), static_cast<std::size_t>(n)});
  }
  file.close();
}

}  // namespace

std::optional<std::string> entry_file_name(std::string_view stored_name) {
  stored_name = stored_name.substr(0, stored_name.find('\0'));
  std::optional<std::string> last;
  std::size_t begin = 0;
  // With `<=`, an empty last part is still visited, and `begin = end + 1` then ends the loop. A
  // ".." is dropped without cancelling the part before it: "a/b\.." gives "b", while "../" gives
  // nothing.
  while (begin <= stored_name.size()) {
    std::size_t end = stored_name.find_first_of("/\\", begin);
    if (end == std::string_view::npos) end = stored_name.size();
    std::string_view part = stored_name.substr(begin, end - begin);
    if (!part.empty() && part != "." && part != "..") last = std::string(part);
    begin = end + 1;
  }
  return last;
}

void expand_zip_archive(const std::filesystem::path& archive_file,
                        const std::filesystem::path& into, std::string_view suffix) {
  std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
  if (!reader) throw std::bad_alloc();
  archive* a = reader.get();
  // The seekable reader walks the central directory, the archive's own list
  // of its entries.
  if (archive_read_support_format_zip_seekable(a) != ARCHIVE_OK ||
      archive_read_open_filename(a, archive_file.c_str(), 1 << 16) != ARCHIVE_OK) {
    fail_archive(a);
  }
  for (;;) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(a, &entry);
    if (rc == ARCHIVE_EOF) break;
    // Warnings are negative too but rank above failures, so an entry read with a warning is still
    // handled.
    if (rc < ARCHIVE_WARN) fail_archive(a);
    // A skipped entry needs no draining: reading the next header passes over its unread data.
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const char* stored = archive_entry_pathname(entry);
    if (stored == nullptr || !is_utf8(stored)) continue;
    auto name = entry_file_name(stored);
    if (!name || !name->ends_with(suffix)) continue;
    write_entry(a, into / *name);
  }
}

}  // namespace quennic::dataset
