// The terms of a product as its pairs are made, where many pairs can make one
// term: a hash table of packed id lists, the core of `multiply`.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ommx/function.hpp"
#include "util/mix.hpp"

namespace quennic {

inline constexpr std::string_view kProductTerms = "terms of a product";

// A bijection that spreads the ids of a model, small and consecutive, over
// all 64 bits: SplitMix64's output for the state `id`.
inline std::uint64_t mix_id(std::uint64_t id) {
  return splitmix64_mix(id + kGoldenGamma);
}

// Sorted lists of ids packed into words: each id as its offset from the
// least id (plus 1, so that an ended list reads as 0 and orders first) in as
// many bits as the offsets need, as many to a word as fit, the first highest.
// The words of two lists then compare as the lists do, fewer words first
// where they agree.
class IdPacking {
 public:
  IdPacking(std::uint64_t least, std::uint64_t most) : least_(least) {
    const std::uint64_t span = most - least;
    // Offsets of all 64 bits, one to a word, need no end.
    plus_ = span == UINT64_MAX ? 0 : 1;
    bits_ = plus_ ? static_cast<unsigned>(std::bit_width(span + 1)) : 64;
    fit_ = 64 / bits_;
  }

  std::size_t words(std::size_t count) const { return (count + fit_ - 1) / fit_; }

  void pack(std::span<const std::uint64_t> ids, std::uint64_t* out) const {
    if (fit_ == 1) {
      for (std::uint64_t id : ids) *out++ = id - least_ + plus_;
      return;
    }
    for (std::size_t k = 0; k < ids.size();) {
      std::uint64_t word = 0;
      for (std::size_t f = 0; f < fit_; ++f, ++k) {
        word = word << bits_ | (k < ids.size() ? ids[k] - least_ + plus_ : 0);
      }
      *out++ = word;
    }
  }

  void unpack(const std::uint64_t* words, std::size_t count, std::uint64_t* out) const {
    if (fit_ == 1) {
      for (std::size_t k = 0; k < count; ++k) out[k] = words[k] - plus_ + least_;
      return;
    }
    const std::uint64_t mask = (std::uint64_t{1} << bits_) - 1;
    for (std::size_t k = 0; k < count; ++k) {
      const unsigned shift = static_cast<unsigned>(fit_ - 1 - k % fit_) * bits_;
      out[k] = (words[k / fit_] >> shift & mask) - plus_ + least_;
    }
  }

 private:
  std::uint64_t least_;
  std::uint64_t plus_;
  unsigned bits_;
  std::size_t fit_;
};

// A value drawn once a process, which keys the hashes of terms.
std::uint64_t hash_key();

// The hash of a term of the sorted `ids`: the sum of their mixes, each keyed
// by `key` (`hash_key`), so that the hash of the product of two terms is the
// sum of theirs, and no choice of ids (instance data picks them) can crowd
// the terms of a product into a few slots of its table.
inline std::uint64_t term_hash(std::span<const std::uint64_t> ids, std::uint64_t key) {
  std::uint64_t h = 0;
  for (std::uint64_t id : ids) h += mix_id(id ^ key);
  return h;
}

// The terms of a product as its pairs come, each held once, in `records_` as
// [hash, coefficient, count of ids, packed ids...] in the order of its first
// pair, and found by its hash (`term_hash`) in `slots_` (open addressing with
// linear probing, at most half full). A slot holds the low bits of the hash
// above the place of the record plus 1 (0 when empty). Every growth is
// checked first against what the product holds in all, its operands
// included. The terms come out sorted, whatever their hashes.
class TermTable {
 public:
  // Room for `expected` terms of at most `degree` ids.
  TermTable(std::uint64_t operands, std::size_t expected, IdPacking packing, std::size_t degree);

  // The slot of `hash` into the cache.
  void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash >> shift_]); }
  // The record of the first slot of `hash` (fetched before) into the cache.
  void prefetch_record(std::uint64_t hash) const {
    const std::uint64_t slot = slots_[hash >> shift_];
    if (slot != 0) __builtin_prefetch(records_.data() + ((slot & kPlace) - 1));
  }

  // Adds c to the coefficient of the term of the sorted `ids`, of hash
  // `hash`; a term not held yet is held with c.
  void add(std::span<const std::uint64_t> ids, std::uint64_t hash, double c) {
    packing_.pack(ids, packed_.data());
    const std::size_t words = packing_.words(ids.size());
    const std::uint64_t tag = hash << kPlaceBits;
    std::size_t s = hash >> shift_;
    for (;; s = (s + 1) & (slots_.size() - 1)) {
      const std::uint64_t slot = slots_[s];
      if (slot == 0) break;
      if ((slot & ~kPlace) != tag) continue;
      std::uint64_t* record = records_.data() + ((slot & kPlace) - 1);
      if (record[0] == hash && record[2] == ids.size() && same(words, record + 3)) {
        record[1] = std::bit_cast<std::uint64_t>(std::bit_cast<double>(record[1]) + c);
        return;
      }
    }
    if (2 * (count_ + 1) > slots_.size() || records_.capacity() - records_.size() < 3 + words) {
      grow(3 + words);
      for (s = hash >> shift_; slots_[s] != 0; s = (s + 1) & (slots_.size() - 1)) {
      }
    }
    slots_[s] = tag | (records_.size() + 1);
    records_.push_back(hash);
    records_.push_back(std::bit_cast<std::uint64_t>(c));
    records_.push_back(ids.size());
    records_.insert(records_.end(), packed_.begin(), packed_.begin() + words);
    ++count_;
  }

  // The terms whose coefficients are not negligible, sorted by their ids into
  // the lists of their degrees of `f` (which holds the product's form and
  // constant).
  Function into(Function f) &&;

  // The most slots that the search for a held term passes, its own included.
  std::size_t longest_probe() const;

 private:
  static constexpr unsigned kPlaceBits = 40;
  static constexpr std::uint64_t kPlace = (std::uint64_t{1} << kPlaceBits) - 1;

  bool same(std::size_t words, const std::uint64_t* held) const {
    bool out = true;
    for (std::size_t k = 0; k < words; ++k) out &= packed_[k] == held[k];
    return out;
  }

  double coefficient(std::size_t record) const {
    return std::bit_cast<double>(records_[record + 1]);
  }
  std::size_t next(std::size_t record) const {
    return record + 3 + packing_.words(records_[record + 2]);
  }

  // Room for another term of `words` words.
  void grow(std::size_t words);
  void resize(std::size_t slots);

  std::uint64_t operands_;
  IdPacking packing_;
  std::vector<std::uint64_t> packed_;  // the ids being added
  std::vector<std::uint64_t> slots_;
  unsigned shift_ = 64;
  std::vector<std::uint64_t> records_;
  std::size_t count_ = 0;
};

}  // namespace quennic
