// The per-user cache of the benchmark libraries: its root under the user's
// data directory and the instance files of one library's directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quennic::dataset {

namespace fs = std::filesystem;

// The system's text of an error number: "Permission denied (os error 13)".
std::string os_error_text(int error);
// A ValueError with that text.
[[noreturn]] void fail_os(int error);

// The per-user data directory: `xdg_data_home` when it is an absolute path,
// else ".local/share" under the home directory (`home` when not empty, else
// `passwd_home`, the account's directory).
std::optional<fs::path> user_data_dir(const char* xdg_data_home, const char* home,
                                      const char* passwd_home);

// "quennic/dataset" under the user's data directory, created with its
// missing parents when it does not exist. ValueError "Data directory not
// found" without a data directory, or the system's text when creating fails.
fs::path dataset_root();

// The instance names of a library's directory: the names of its entries
// that end with `suffix`, without it, in the order the system lists them;
// only names that `instance_file` accepts and that are UTF-8 text (which a
// Python str can name). ValueError with the system's text when the directory
// cannot be listed.
std::vector<std::string> instance_names(const fs::path& directory, std::string_view suffix);

// The path of instance `name` in a library's directory. A name that could
// reach outside the directory (one holding "/" or a NUL byte, or "." or "..")
// is refused with a ValueError.
fs::path instance_file(const fs::path& directory, std::string_view name, std::string_view suffix);

// Whether `s` is valid UTF-8.
bool is_utf8(std::string_view s);

// A file written from its start, replacing any file of its name. Failures are
// ValueErrors with the system's text.
class OutputFile {
 public:
  explicit OutputFile(const fs::path& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(std::string_view bytes);
  void close();

 private:
  int fd_ = -1;
};

// A new, empty directory beside `target` in which a library's files are
// gathered, to take the place of `target` all at once. Its name tells the
// process that made it: "." + target's name + ".partial-" + host name + "-" +
// process id + "-" + a number. Unless committed, it is removed with all it
// holds when the object ends.
class StagingDirectory {
 public:
  explicit StagingDirectory(const fs::path& target);
  ~StagingDirectory();
  StagingDirectory(const StagingDirectory&) = delete;
  StagingDirectory& operator=(const StagingDirectory&) = delete;

  const fs::path& path() const { return path_; }
  // Moves the directory to `target`. Another process that set up the same
  // library meanwhile has put a complete directory there: it stays.
  void commit(const fs::path& target);

 private:
  fs::path path_;
};

// Removes the staging directories in `root` whose process is gone (one
// killed during a setup leaves its directory behind): those made on this host
// by a process that no longer runs. What cannot be removed is left.
void remove_abandoned_staging(const fs::path& root);

}  // namespace quennic::dataset
