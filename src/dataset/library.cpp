#include "dataset/library.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "dataset/cache.hpp"
#include "dataset/sha256.hpp"
#include "dataset/zip.hpp"
#include "error/error.hpp"

namespace quennic::dataset {

// The archives' digests are those of the files published at the default
// locations (a mirror serves the same files).
const Library kMiplib = {
    .title = "MIPLIB",
    .directory = "miplib",
    .suffix = ".mps.gz",
    .url_variable = "QUENNIC_MIPLIB_URL",
    .default_url = "https://miplib.zib.de/downloads/benchmark.zip",
    .digest_variable = "QUENNIC_MIPLIB_SHA256",
    // benchmark.zip of MIPLIB 2017: 332,664,623 bytes, 240 instances.
    .default_digest = "c756eefd544d83b31809306b45d3549a1a5b9378e6aa78b68738b1a3b6a418fa",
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
    // qplib.zip: 774,972,035 bytes, 453 instances.
    .default_digest = "b3596e1264ed57c5f6a44e822679f5c9138e1985fe74bc8341c3becbc666b9fd",
    .statistics_json = &qplib_statistics_json,
    .stat_fields = {"variables", "constraints", "binary", "integer", "continuous", "non_zero"},
};

namespace {

// The largest archive a download accepts: the real ones are under 1GB.
constexpr std::uint64_t kMaxArchiveSize = std::uint64_t{4} << 30;

// The archive's file in the staging directory while it is checked and
// expanded; no instance file has its name, which ends in no library's suffix.
constexpr const char* kArchiveFile = "archive.zip";

// The environment's value of a setting, or `fallback` when it is unset or
// empty.
std::string setting(std::string_view variable, std::string_view fallback) {
  const char* value = std::getenv(std::string(variable).c_str());
  return std::string(value != nullptr && *value != '\0' ? std::string_view(value) : fallback);
}

Digest expected_digest(const Library& library) {
  std::string hex = setting(library.digest_variable, library.default_digest);
  auto digest = digest_from_hex(hex);
  if (!digest) {
    raise(ErrorKind::ValueError, std::string(library.digest_variable) +
                                     " must be 64 hexadecimal digits, not \"" + hex + "\"");
  }
  return *digest;
}

// Downloads the archive into a staging directory beside `directory`, hashing
// it on the way, and expands it there once its digest is the expected one;
// the directory then takes the place of `directory`. On any failure the
// staging directory goes, with all it holds.
void download(const Library& library, const std::filesystem::path& directory,
              const SetupOptions& options) {
  std::string url = setting(library.url_variable, library.default_url);
  Digest digest = expected_digest(library);
  FetchOptions fetch_options{
      .ca_bundle = setting(kCaBundleVariable, ""),
      .show_progress = options.show_progress,
      .check_signals = options.check_signals,
      .max_size = kMaxArchiveSize,
  };
  StagingDirectory staging(directory);
  const std::filesystem::path archive = staging.path() / kArchiveFile;
  {
    OutputFile file(archive);
    Sha256 hash;
    fetch(url, fetch_options, [&](std::string_view bytes) {
      hash.update(bytes);
      file.write(bytes);
    });
    file.close();
    check_sha256_digest(hash.finish(), digest);
  }
  expand_zip_archive(archive, staging.path(), library.suffix);
  if (::unlink(archive.c_str()) != 0) fail_os(errno);
  staging.commit(directory);
}

}  // namespace

std::filesystem::path set_up(const Library& library, const SetupOptions& options) {
  try {
    std::filesystem::path root = dataset_root();
    remove_abandoned_staging(root);
    std::filesystem::path directory = root / library.directory;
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
