#include "dataset/cache.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "error/error.hpp"
#include "util/text.hpp"

namespace quennic::dataset {

std::string os_error_text(int error) {
  char text[256];
  const char* description = strerror_r(error, text, sizeof text);
  return std::string(description) + " (os error " + std::to_string(error) + ")";
}

void fail_os(int error) {
  raise(ErrorKind::ValueError, os_error_text(error));
}

std::optional<fs::path> user_data_dir(const char* xdg_data_home, const char* home,
                                      const char* passwd_home) {
  if (xdg_data_home != nullptr && fs::path(xdg_data_home).is_absolute()) {
    return fs::path(xdg_data_home);
  }
  const char* home_dir = home != nullptr && *home != '\0' ? home : passwd_home;
  if (home_dir == nullptr || *home_dir == '\0') return std::nullopt;
  return fs::path(home_dir) / ".local" / "share";
}

namespace {

// The account's home directory, from the password database.
std::optional<std::string> passwd_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  struct passwd entry;
  struct passwd* found = nullptr;
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr) return std::nullopt;
  return std::string(found->pw_dir);
}

// Creates `path` and its missing parents (mode 0777 before the umask).
void make_directories(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) fail_os(ec.value());
}

}  // namespace

fs::path dataset_root() {
  const char* home = std::getenv("HOME");
  std::optional<std::string> account_home;
  if (home == nullptr || *home == '\0') account_home = passwd_home();
  auto data_dir = user_data_dir(std::getenv("XDG_DATA_HOME"), home,
                                account_home ? account_home->c_str() : nullptr);
  if (!data_dir) raise(ErrorKind::ValueError, "Data directory not found");
  fs::path root = *data_dir / "quennic" / "dataset";
  // Whatever exists there is taken as it is.
  struct stat st;
  if (::stat(root.c_str(), &st) != 0) make_directories(root);
  return root;
}

std::vector<std::string> instance_names(const fs::path& directory, std::string_view suffix) {
  std::error_code ec;
  fs::directory_iterator it(directory, ec);
  if (ec) fail_os(ec.value());
  std::vector<std::string> names;
  // An entry that cannot be read is passed over.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().native();
    if (name.ends_with(suffix)) {
      name.resize(name.size() - suffix.size());
      names.push_back(std::move(name));
    }
  }
  return names;
}

fs::path instance_file(const fs::path& directory, std::string_view name, std::string_view suffix) {
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
      name == "." || name == "..") {
    raise(ErrorKind::ValueError,
          "not an instance name: " + quoted(name) +
              " (an instance name holds no \"/\" and is not \".\" or \"..\")");
  }
  std::string file(name);
  file += suffix;
  return directory / file;
}

}  // namespace quennic::dataset
