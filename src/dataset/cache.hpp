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
// that end with `suffix`, without it, in the order the system lists them
// (raw bytes, which need not be UTF-8). ValueError with the system's text when
// the directory cannot be listed.
std::vector<std::string> instance_names(const fs::path& directory, std::string_view suffix);

// The path of instance `name` in a library's directory. A name that could
// reach outside the directory (one holding "/" or a NUL byte, or "." or "..")
// is refused with a ValueError.
fs::path instance_file(const fs::path& directory, std::string_view name, std::string_view suffix);

}  // namespace quennic::dataset
