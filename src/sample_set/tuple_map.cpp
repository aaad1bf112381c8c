/*
 * Builds, compares and prints sparse maps whose keys lie one after the other in a flat index
 * buffer, `ends_` marking where one key stops and the next starts. Entries arrive through Builder,
 * which notes whether they come in ascending order; finish then either hands its buffers over or
 * sorts them and drops duplicates. Equality compares the buffers position by position and so
 * relies on that order.
 */
#include "sample_set/tuple_map.hpp"

#include <algorithm>
#include <numeric>

#include "error/error.hpp"
#include "util/text.hpp"

namespace quennic {

void check_index(std::uint64_t index, const char* what) {
  if (index > kMaxIndex) {
    raise(ErrorKind::OverflowError,
          std::string(what) + " " + std::to_string(index) + " is too large (at most 2**63 - 1)");
  }
}

void check_indices(TupleKey key, const char* what) {
  for (std::uint64_t index : key) check_index(index, what);
}

bool key_less(TupleKey a, TupleKey b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const TupleMap& a, const TupleMap& b) {
  // `ends_` has to be compared too: the indices 1, 2 alone could be one key (1, 2) or two keys
  // (1,) and (2,).
  return a.ends_ == b.ends_ && a.indices_ == b.indices_ && a.values_ == b.values_;
}

TupleMap::TupleMap(const TupleMapView& view) {
  TupleKey all = view.indices();
  indices_.assign(all.begin(), all.end());
  ends_.reserve(view.size());
  for (std::size_t i = 0; i < view.size(); ++i) {
    TupleKey key = view.key(i);
    // Ends are rebased to the copied buffer: in a view with start 3 and ends 5 and 6 they become 2
    // and 3.
    ends_.push_back(static_cast<std::size_t>(key.data() + key.size() - all.data()));
  }
  std::span<const double> values = view.values();
  values_.assign(values.begin(), values.end());
}

void TupleMap::Builder::reserve(std::size_t entries, std::size_t indices) {
  indices_.reserve(indices);
  ends_.reserve(entries);
  values_.reserve(entries);
}

void TupleMap::Builder::add(TupleKey key, double value) {
  // An equal neighbour clears `sorted_` as well, so duplicates reach the sorting path of finish;
  // once cleared, it stays so.
  if (sorted_ && !ends_.empty()) {
    std::size_t begin = ends_.size() == 1 ? 0 : ends_[ends_.size() - 2];
    TupleKey last(indices_.data() + begin, ends_.back() - begin);
    sorted_ = key_less(last, key);
  }
  indices_.insert(indices_.end(), key.begin(), key.end());
  ends_.push_back(indices_.size());
  values_.push_back(value);
}

TupleMap TupleMap::Builder::finish() && {
  TupleMap out;
  if (sorted_) {
    out.indices_ = std::move(indices_);
    out.ends_ = std::move(ends_);
    out.values_ = std::move(values_);
    return out;
  }
  auto key = [&](std::size_t i) {
    std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return TupleKey(indices_.data() + begin, ends_[i] - begin);
  };
  std::vector<std::size_t> order(values_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Positions are sorted, not entries, and stably, so that equal keys keep the order they were
  // added in: (1,)=5, (0,)=6, (1,)=7 gives the order 1, 0, 2, and the loop below keeps 6 and 7.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return key_less(key(a), key(b)); });
  out.indices_.reserve(indices_.size());
  out.ends_.reserve(order.size());
  out.values_.reserve(order.size());
  for (std::size_t n = 0; n < order.size(); ++n) {
    // Of a run of equal keys the last one given is the last in the run.
    if (n + 1 < order.size() && !key_less(key(order[n]), key(order[n + 1]))) continue;
    TupleKey k = key(order[n]);
    out.indices_.insert(out.indices_.end(), k.begin(), k.end());
    out.ends_.push_back(out.indices_.size());
    out.values_.push_back(values_[order[n]]);
  }
  return out;
}

void append_key_text(std::string& out, TupleKey key) {
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(key[i]);
  }
  if (key.size() == 1) out += ',';
}

std::string bracket_list_text(TupleKey key) {
  std::string out = "[";
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(key[i]);
  }
  out += ']';
  return out;
}

void append_entries(std::string& out, const TupleMapView& map) {
  for (std::size_t i = 0; i < map.size(); ++i) {
    if (i) out += ", ";
    out += '(';
    append_key_text(out, map.key(i));
    out += "): ";
    append_float_text(out, map.value(i));
  }
}

}  // namespace quennic
