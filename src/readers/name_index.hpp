// Ids of names: an open-addressing table over names kept in one buffer, so
// that a lookup touches few cache lines.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quennic::readers {

class NameTable {
 public:
  static constexpr std::uint32_t kMissing = std::numeric_limits<std::uint32_t>::max();

  // The id of `name`, or kMissing.
  std::uint32_t find(std::string_view name) const {
    if (slots_.empty()) return kMissing;
    std::uint64_t h = hash(name);
    for (std::size_t i = h & mask(); slots_[i].id != kMissing; i = (i + 1) & mask()) {
      if (slots_[i].tag == static_cast<std::uint32_t>(h) && this->name(slots_[i].id) == name) {
        return slots_[i].id;
      }
    }
    return kMissing;
  }

  // Adds a name that is not in the table; ids count up from 0.
  std::uint32_t add(std::string_view name) {
    if ((offsets_.size()) * 2 > slots_.size()) grow();
    auto id = static_cast<std::uint32_t>(offsets_.size() - 1);
    text_.append(name);
    offsets_.push_back(text_.size());
    place(id, hash(name));
    return id;
  }

  std::string_view name(std::uint32_t id) const {
    return std::string_view(text_).substr(offsets_[id], offsets_[id + 1] - offsets_[id]);
  }
  std::size_t size() const { return offsets_.size() - 1; }

 private:
  struct Slot {
    std::uint32_t id = kMissing;
    std::uint32_t tag = 0;
  };

  static std::uint64_t hash(std::string_view s) { return std::hash<std::string_view>{}(s); }
  std::size_t mask() const { return slots_.size() - 1; }

  void place(std::uint32_t id, std::uint64_t h) {
    std::size_t i = h & mask();
    while (slots_[i].id != kMissing) i = (i + 1) & mask();
    slots_[i] = {id, static_cast<std::uint32_t>(h)};
  }

  void grow() {
    slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, Slot{});
    for (std::uint32_t id = 0; id < size(); ++id) place(id, hash(name(id)));
  }

  std::vector<Slot> slots_;
  std::vector<std::uint64_t> offsets_{0};
  std::string text_;
};

}  // namespace quennic::readers
