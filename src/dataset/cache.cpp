/*
 * Locates the per-user dataset directory, lists and names the instance files in a dataset's
 * directory, and supplies what is needed to fill one. A staging directory is made beside its
 * target under a hidden name and takes the target's name by a single rename. Its name carries the
 * host and process id, from which the sweep for abandoned directories tells leftovers of ended
 * processes from work in progress. System call failures that matter to the caller are raised as
 * ValueError with the system's text and error number.
 */
#include "dataset/cache.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "error/error.hpp"
#include "util/text.hpp"

namespace quennic::dataset {

// Uses the returned pointer, not `text`: the GNU strerror_r may return a constant string and leave
// the buffer untouched. ENOENT gives "No such file or directory (os error 2)".
std::string os_error_text(int error) {
  char text[256];
  const char* description = strerror_r(error, text, sizeof text);
  return std::string(description) + " (os error " + std::to_string(error) + ")";
}

void fail_os(int error) {
  raise(ErrorKind::ValueError, os_error_text(error));
}

// An XDG_DATA_HOME that is relative or empty is ignored as if unset. An empty HOME likewise falls
// through to the password database's entry.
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
  // sysconf gives -1 when it has no figure, and its figure is only a first guess, hence the
  // doubling on ERANGE below.
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  struct passwd entry;
  struct passwd* found = nullptr;
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr) return std::nullopt;
  // Copied, since pw_dir points into `buffer`, which ends with this call.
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

namespace {

// Whether `instance_file` takes `name`: one that stays in the directory.
bool is_instance_name(std::string_view name) {
  // A NUL would cut the path short once it is passed on as a C string.
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
         name != "." && name != "..";
}

}  // namespace

std::vector<std::string> instance_names(const fs::path& directory, std::string_view suffix) {
  std::error_code ec;
  fs::directory_iterator it(directory, ec);
  if (ec) fail_os(ec.value());
  std::vector<std::string> names;
  // An entry that cannot be read is passed over.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().native();
    if (!name.ends_with(suffix)) continue;
    name.resize(name.size() - suffix.size());
    // With suffix ".mps", a file "..mps" would yield ".", which is dropped, so that
    // `instance_file` accepts each name listed.
    if (is_instance_name(name) && is_utf8(name)) names.push_back(std::move(name));
  }
  return names;
}

fs::path instance_file(const fs::path& directory, std::string_view name, std::string_view suffix) {
  if (!is_instance_name(name)) {
    raise(ErrorKind::ValueError,
          "not an instance name: " + quoted(name) +
              " (an instance name holds no \"/\" and is not \".\" or \"..\")");
  }
  std::string file(name);
  file += suffix;
  return directory / file;
}

// Strict check: overlong forms, surrogates and code points above 0x10FFFF are refused as well as
// broken sequences. The bytes C0 80 decode to 0, below the minimum of 0x80 for two bytes, and
// fail.
bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // The length of the sequence, and the smallest code point it may hold.
    std::size_t length;
    std::uint32_t min;
    if (c < 0x80) {
      length = 1, min = 0;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, min = 0x10000;
    } else {
      return false;
    }
    if (s.size() - i < length) return false;
    // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2
    // 82 AC starts as 0x2, then becomes 0x82 and 0x20AC.
    std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = code << 6 | (d & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// ---- OutputFile ------------------------------------------------------------

OutputFile::OutputFile(const fs::path& path) {
  do {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) fail_os(errno);
}

OutputFile::~OutputFile() {
  // An error here is lost; call `close` first to learn of a failed close.
  if (fd_ >= 0) ::close(fd_);
}

void OutputFile::write(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // A write may take only part of the bytes, so the loop goes on from where it stopped.
    ssize_t w = ::write(fd_, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) fail_os(errno);
    p += w;
    left -= static_cast<std::size_t>(w);
  }
}

void OutputFile::close() {
  int fd = fd_;
  // Cleared before closing, so that the destructor does not close the same number again when a
  // failure is raised.
  fd_ = -1;
  if (::close(fd) != 0) fail_os(errno);
}

// ---- staging directories ---------------------------------------------------

namespace {

constexpr std::string_view kPartial = ".partial-";

std::string host_name() {
  char name[HOST_NAME_MAX + 1] = "";
  if (::gethostname(name, sizeof name) != 0) return "localhost";
  // A truncated host name may come back without its terminator.
  name[HOST_NAME_MAX] = '\0';
  return name;
}

// The process id in the name of a staging directory made on this host, or
// nothing for any other name.
std::optional<pid_t> staging_owner(std::string_view name, std::string_view host) {
  // "." target ".partial-" host "-" pid "-" number
  std::size_t partial = name.find(kPartial);
  if (!name.starts_with('.') || partial == std::string_view::npos || partial < 2) return {};
  std::string_view rest = name.substr(partial + kPartial.size());
  // The host is matched whole because it may hold dashes itself. On host "node", the rest
  // "node-1-42-0" of host "node-1" leaves pid "1" and number "42-0", which the digit check
  // refuses.
  if (!rest.starts_with(host) || rest.substr(host.size(), 1) != "-") return {};
  rest.remove_prefix(host.size() + 1);
  std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return {};
  std::string_view pid_text = rest.substr(0, dash);
  std::string_view number = rest.substr(dash + 1);
  auto digits = [](std::string_view t) {
    return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(pid_text) || !digits(number)) return {};
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  // Zero and negative ids address process groups in kill, so they must not get through; a number
  // too large for pid_t is refused too.
  if (ec != std::errc() || pid <= 0) return {};
  return pid;
}

}  // namespace

StagingDirectory::StagingDirectory(const fs::path& target) {
  std::string base = "." + target.filename().native() + std::string(kPartial) + host_name() + "-" +
                     std::to_string(getpid());
  for (unsigned n = 0;; ++n) {
    // Made in the target's own parent, because rename cannot cross file systems.
    fs::path candidate = target.parent_path() / (base + "-" + std::to_string(n));
    // mkdir both tests and claims the name, so two threads of one process end up with different
    // numbers.
    if (::mkdir(candidate.c_str(), 0777) == 0) {
      path_ = std::move(candidate);
      return;
    }
    if (errno != EEXIST) fail_os(errno);
  }
}

StagingDirectory::~StagingDirectory() {
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

// If the target already exists and is not empty, it is kept and no error is raised; `path_` stays
// set and the destructor removes the staged copy. After a successful rename `path_` is empty, so
// nothing is removed.
void StagingDirectory::commit(const fs::path& target) {
  if (::rename(path_.c_str(), target.c_str()) == 0) {
    path_.clear();
  } else if (errno != EEXIST && errno != ENOTEMPTY) {
    fail_os(errno);
  }
}

// Best effort: errors in reading `root` or removing an entry are ignored. Directories of other
// hosts are left alone, since their process ids mean nothing here. Signal 0 only asks whether the
// process exists; an id since reused by another process therefore keeps the directory.
void remove_abandoned_staging(const fs::path& root) {
  const std::string host = host_name();
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().native();
    std::optional<pid_t> owner = staging_owner(name, host);
    std::error_code status;
    if (!owner || it->symlink_status(status).type() != fs::file_type::directory) continue;
    // A process that runs, or that is not ours to signal, keeps its own.
    if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

}  // namespace quennic::dataset
