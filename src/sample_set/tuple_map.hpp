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

class TupleMap {
 public:
  TupleMap() = default;

  std::size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  TupleKey key(std::size_t i) const {
    std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return TupleKey(indices_.data() + begin, ends_[i] - begin);
  }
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
void append_entries(std::string& out, const TupleMap& map);

}  // namespace quennic
