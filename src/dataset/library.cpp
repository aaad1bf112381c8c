#include "dataset/library.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "dataset/cache.hpp"
#include "dataset/sha256.hpp"
#include "dataset/zip.hpp"
#include "error/error.hpp"

namespace quennic::dataset {

// The archives' digests are those of the files published at the default
// locations; none is built in yet, so a download needs the digest setting.
const Library kMiplib = {
    .title = "MIPLIB",
    .directory = "miplib",
    .suffix = ".mps.gz",
    .url_variable = "QUENNIC_MIPLIB_URL",
    .default_url = "https://miplib.zib.de/downloads/benchmark.zip",
    .digest_variable = "QUENNIC_MIPLIB_SHA256",
    .default_digest = "",
    .statistics_json = &miplib_statistics_json,
    .stat_fields = {"variable", "constraint", "binary", "integer", "continuous", "non_zero"},
};

const Library kQplib = {
    .title = "QPLIB",
    .directory = "qplib",
    .suffix = ".qplib",
    .url_variable = "QUENNIC_QPLIB_URL",
    .default_url = "https://qplib.zib.de/qplib.zip",
    .digest_variable = "QUENNIC_QPLIB_SHA256",
    .default_digest = "",
    .statistics_json = &qplib_statistics_json,
    .stat_fields = {"variables", "constraints", "binary", "integer", "continuous", "non_zero"},
};

namespace {

[[noreturn]] void fail(std::string message) {
  raise(ErrorKind::ValueError, std::move(message));
}

// The environment's value of a setting, or `fallback` when it is unset or
// empty.
std::string setting(std::string_view variable, std::string_view fallback) {
  const char* value = std::getenv(std::string(variable).c_str());
  return std::string(value != nullptr && *value != '\0' ? std::string_view(value) : fallback);
}

Digest expected_digest(const Library& library, const std::string& url) {
  std::string hex = setting(library.digest_variable, library.default_digest);
  if (hex.empty()) {
    fail("no SHA-256 digest is known for the archive at " + url + ": set " +
         std::string(library.digest_variable) + " to the digest of that file");
  }
  auto digest = digest_from_hex(hex);
  if (!digest) {
    fail(std::string(library.digest_variable) + " must be 64 hexadecimal digits, not \"" + hex +
         "\"");
  }
  return *digest;
}

void download(const Library& library, const std::filesystem::path& directory,
              const SetupOptions& options) {
  std::string url = setting(library.url_variable, library.default_url);
  Digest digest = expected_digest(library, url);
  FetchOptions fetch_options{
      .ca_bundle = setting(kCaBundleVariable, ""),
      .show_progress = options.show_progress,
      .check_signals = options.check_signals,
  };
  std::string archive = fetch(url, fetch_options);
  check_sha256_digest(archive, digest);
  expand_zip_archive(archive, directory, library.suffix);
}

}  // namespace

std::filesystem::path set_up(const Library& library, const SetupOptions& options) {
  try {
    std::filesystem::path directory = dataset_root() / library.directory;
    // A directory that exists is complete: it is only ever made by renaming
    // a fully expanded archive into place.
    struct stat st;
    if (::stat(directory.c_str(), &st) != 0) download(library, directory, options);
    return directory;
  } catch (const Error& e) {
    raise(e.kind(), "Failed to setup " + std::string(library.title) + " dataset: " + e.message());
  }
}

std::vector<InstanceStatistics> statistics(const Library& library) {
  return parse_statistics(library.statistics_json(), library.stat_fields);
}

}  // namespace quennic::dataset
