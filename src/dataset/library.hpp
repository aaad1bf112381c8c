// The two benchmark libraries, their settings and the setting up of their
// cache.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/download.hpp"
#include "dataset/statistics.hpp"

namespace quennic::dataset {

struct Library {
  // "MIPLIB", as in "Failed to setup MIPLIB dataset: ".
  std::string_view title;
  // The instance directory under the cache root, and the suffix of its files.
  std::string_view directory;
  std::string_view suffix;
  // The archive's location and the SHA-256 digest of the archive file served
  // there (64 hexadecimal digits), each overridden by its environment
  // variable when that is set and not empty; the digest applies to whatever
  // location is set.
  std::string_view url_variable;
  std::string_view default_url;
  std::string_view digest_variable;
  std::string_view default_digest;
  std::string_view (*statistics_json)();
  StatFields stat_fields;
};

extern const Library kMiplib;
extern const Library kQplib;

// A PEM file of trusted certificates for the downloads, in place of the
// system's store, when set and not empty.
inline constexpr const char* kCaBundleVariable = "QUENNIC_CA_BUNDLE";

struct SetupOptions {
  bool show_progress = false;
  SignalCheck check_signals = nullptr;
};

// The library's instance directory under the cache root. When it does not
// exist, the archive is downloaded, checked against its digest and expanded
// into it. Every failure is a ValueError "Failed to setup MIPLIB dataset: "
// followed by what went wrong.
std::filesystem::path set_up(const Library& library, const SetupOptions& options);

// The built-in statistics of every instance.
std::vector<InstanceStatistics> statistics(const Library& library);

}  // namespace quennic::dataset
