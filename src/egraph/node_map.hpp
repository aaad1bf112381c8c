// The e-graph's memo: nodes to class ids in one open-addressing table. The
// entries lie in one array in insertion order and the table holds their
// indices, so a lookup touches one slot and one entry; an erased entry stays
// as a tombstone until the next rehash compacts the array.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "egraph/id.hpp"

namespace quennic::egraph {

template <class L>
class NodeMap {
 public:
  std::size_t size() const { return live_; }

  // The id stored for a node equal to `node`, or null.
  const Id* find(const L& node) const {
    const std::size_t h = node.hash();
    if (slots_.empty()) return nullptr;
    for (std::size_t i = home(h);; i = (i + 1) & mask()) {
      const std::uint32_t s = slots_[i];
      if (s == kEmpty) return nullptr;
      if (s != kErased) {
        const Entry& e = entries_[s - kFirst];
        if (e.hash == h && e.node == node) return &e.id;
      }
    }
  }

  // Stores `id` for `node` unless an equal node is present. Gives the stored
  // id (valid until the next insertion) and whether `node` went in.
  std::pair<Id, bool> try_emplace(L node, Id id) {
    if ((used_ + 1) * 2 > slots_.size()) rehash();
    const std::size_t h = node.hash();
    std::size_t target = slots_.size();
    std::size_t i = home(h);
    for (;; i = (i + 1) & mask()) {
      const std::uint32_t s = slots_[i];
      if (s == kEmpty) break;
      if (s == kErased) {
        if (target == slots_.size()) target = i;
        continue;
      }
      const Entry& e = entries_[s - kFirst];
      if (e.hash == h && e.node == node) return {e.id, false};
    }
    if (target == slots_.size()) {
      target = i;
      ++used_;
    }
    slots_[target] = static_cast<std::uint32_t>(entries_.size() + kFirst);
    entries_.push_back({std::move(node), id, h, true});
    ++live_;
    return {id, true};
  }

  // Removes the entry of a node equal to `node`, if there is one.
  void erase(const L& node) {
    if (slots_.empty()) return;
    const std::size_t h = node.hash();
    for (std::size_t i = home(h);; i = (i + 1) & mask()) {
      const std::uint32_t s = slots_[i];
      if (s == kEmpty) return;
      if (s == kErased) continue;
      Entry& e = entries_[s - kFirst];
      if (e.hash == h && e.node == node) {
        e.live = false;
        slots_[i] = kErased;
        --live_;
        return;
      }
    }
  }

  // Calls f(node, id) for every entry.
  template <class F>
  void for_each(F f) const {
    for (const Entry& e : entries_) {
      if (e.live) f(e.node, e.id);
    }
  }
  // Replaces every stored id by f(id).
  template <class F>
  void update_ids(F f) {
    for (Entry& e : entries_) {
      if (e.live) e.id = f(e.id);
    }
  }

 private:
  struct Entry {
    L node;
    Id id;
    std::size_t hash;
    bool live;
  };
  static constexpr std::uint32_t kEmpty = 0, kErased = 1, kFirst = 2;

  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t home(std::size_t h) const {
    // The high bits of a multiplicative mix, so that hashes that differ only
    // in their high bits spread too.
    const std::uint64_t x = static_cast<std::uint64_t>(h) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(x >> (64 - std::countr_zero(slots_.size()))) & mask();
  }

  // Drops the erased entries and rebuilds the table at twice the live count
  // (at least 64 slots, a power of two).
  void rehash() {
    std::vector<Entry> kept;
    kept.reserve(live_ + 1);
    for (Entry& e : entries_) {
      if (e.live) kept.push_back(std::move(e));
    }
    if (kept.size() + kFirst >= kNoId) throw EngineError("too many nodes");
    entries_ = std::move(kept);
    const std::size_t capacity = std::max<std::size_t>(64, std::bit_ceil((live_ + 1) * 4));
    slots_.assign(capacity, kEmpty);
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      std::size_t i = home(entries_[k].hash);
      while (slots_[i] != kEmpty) i = (i + 1) & mask();
      slots_[i] = static_cast<std::uint32_t>(k + kFirst);
    }
    used_ = entries_.size();
  }

  std::vector<std::uint32_t> slots_;
  std::vector<Entry> entries_;
  std::size_t live_ = 0;
  std::size_t used_ = 0;  // slots holding an entry or a tombstone
};

}  // namespace quennic::egraph
