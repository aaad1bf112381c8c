/*
 * Reads the JSON in one forward pass into a vector, with a hash map from name to position so that
 * a repeated name finds its earlier entry.
 */
#include "dataset/statistics.hpp"

#include <unordered_map>

#include "util/json_reader.hpp"

namespace quennic::dataset {

std::vector<InstanceStatistics> parse_statistics(std::string_view text, const StatFields& fields) {
  static constexpr bool kRequired[6] = {true, true, true, true, true, true};
  JsonReader json(text);
  std::vector<InstanceStatistics> out;
  std::unordered_map<std::string, std::size_t> index;
  json.begin_object();
  while (auto name = json.next_key()) {
    std::array<std::uint64_t, 6> counts{};
    json.read_struct("struct Stat", fields, kRequired,
                     [&](std::size_t i) { counts[i] = json.read_u64(); });
    // The map copies the key, leaving `*name` whole for the move below; `out.size()` is the
    // position a new entry takes.
    auto [it, added] = index.try_emplace(*name, out.size());
    if (added) {
      out.push_back({std::move(*name), counts});
    } else {
      out[it->second].counts = counts;
    }
  }
  json.finish();
  return out;
}

}  // namespace quennic::dataset
