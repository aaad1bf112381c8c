// The built-in size statistics of a library's instances: a JSON object from
// instance name to an object of six unsigned counts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quennic::dataset {

// The names of the six counts, in the order they are handed out.
using StatFields = std::array<std::string_view, 6>;

struct InstanceStatistics {
  std::string name;
  std::array<std::uint64_t, 6> counts;
};

// The entries in the order of the text; a name given twice keeps its first
// place and takes its last counts. Members other than the six fields are
// skipped. ValueError "<what> at line L column C" for text that is not JSON
// of that form, as "missing field `binary` at line 8 column 3".
std::vector<InstanceStatistics> parse_statistics(std::string_view json, const StatFields& fields);

// The built-in texts, embedded at build time.
std::string_view miplib_statistics_json();
std::string_view qplib_statistics_json();

}  // namespace quennic::dataset
