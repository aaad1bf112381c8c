// TupleMap: a sparse map from index tuples (TupleKey) to floats, the values
// of a decision variable and of a constraint's expression per subscript.
//
// The keys are kept sorted (element by element, a shorter key before a longer
// one it begins) in one flat buffer, so a map is a few vectors whatever its
// size, its iteration order is the order of its text form, and equality is a
// walk over both maps side by side.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quennic {

using TupleKey = std::span<const std::uint64_t>;

// Indices of 2^63 and more are refused where a key or a shape is made: the
// dict form reads back only ints below 2^63.
inline constexpr std::uint64_t kMaxIndex = INT64_MAX;

// OverflowError "index 9223372036854775808 is too large (at most 2**63 - 1)"
// for an index of 2^63 or more; `what` names the index ("index", "shape
// size").
void check_index(std::uint64_t index, const char* what);
void check_indices(TupleKey key, const char* what);

// A read-only view of the entries of a map held elsewhere, in key order:
// entry i has the key `indices[begin_i, ends[i])`, where begin_i is `start`
// for the first entry and `ends[i - 1]` for the others, and the value
// `values[i]`. A map stored within a larger buffer is viewed in place.
class TupleMapView {
 public:
  TupleMapView() = default;
  TupleMapView(const std::uint64_t* indices, const std::size_t* ends, const double* values,
               std::size_t size, std::size_t start)
      : indices_(indices), ends_(ends), values_(values), size_(size), start_(start) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  TupleKey key(std::size_t i) const {
    std::size_t begin = i == 0 ? start_ : ends_[i - 1];
    return TupleKey(indices_ + begin, ends_[i] - begin);
  }
  double value(std::size_t i) const { return values_[i]; }
  // All the indices of the keys, one after the other.
  TupleKey indices() const {
    return size_ == 0 ? TupleKey() : TupleKey(indices_ + start_, ends_[size_ - 1] - start_);
  }
  std::span<const double> values() const { return {values_, size_}; }

 private:
  const std::uint64_t* indices_ = nullptr;
  const std::size_t* ends_ = nullptr;
  const double* values_ = nullptr;
  std::size_t size_ = 0;
  std::size_t start_ = 0;
};

class TupleMap {
 public:
  TupleMap() = default;
  // A copy of the viewed entries.
  explicit TupleMap(const TupleMapView& view);

  TupleMapView view() const {
    return {indices_.data(), ends_.data(), values_.data(), values_.size(), 0};
  }
  operator TupleMapView() const { return view(); }

  std::size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  TupleKey key(std::size_t i) const { return view().key(i); }
  double value(std::size_t i) const { return values_[i]; }

  // The same keys, and values equal as floats (NaN unequal to itself).
  friend bool operator==(const TupleMap& a, const TupleMap& b);

  // Builds a map from entries given in any order; of entries with equal keys
  // the last one given stays.
  class Builder {
   public:
    // Room for `entries` entries holding `indices` indices in all.
    void reserve(std::size_t entries, std::size_t indices);
    void add(TupleKey key, double value);
    TupleMap finish() &&;

   private:
    std::vector<std::uint64_t> indices_;
    std::vector<std::size_t> ends_;
    std::vector<double> values_;
    bool sorted_ = true;  // every key so far above the one before it
  };

 private:
  std::vector<std::uint64_t> indices_;
  std::vector<std::size_t> ends_;  // where each key ends in `indices_`
  std::vector<double> values_;
};

// Element by element; a key that begins another comes first.
bool key_less(TupleKey a, TupleKey b);

// Python's text of a tuple's contents: "" for (), "3," for (3,), "1, 2".
void append_key_text(std::string& out, TupleKey key);
// "[1, 2]"
std::string bracket_list_text(TupleKey key);
// "(0, 1): 1, (1, 0): 2.5" (no braces)
void append_entries(std::string& out, const TupleMapView& map);

}  // namespace quennic
