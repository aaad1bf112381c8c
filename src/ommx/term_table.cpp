/*
 * Gathers the like terms of a product in a hash table and at the end turns them into sorted lists.
 * Records are appended to one array and keep their index in it, while a slot holds only a hash tag
 * and that index, so the slots can be rehashed without touching the records. `grow` runs when
 * either array is short of room and calls `resize` for the slots. `into` comes last, since it
 * empties the slots that adding a term searches.
 */
#include "ommx/term_table.hpp"

#include <algorithm>
#include <utility>

#include "util/memory.hpp"
#include "util/random_bytes.hpp"

namespace quennic {

TermTable::TermTable(std::uint64_t operands, std::size_t expected, IdPacking packing,
                     std::size_t degree)
    : operands_(operands), packing_(packing), packed_(packing.words(degree)) {
  // A power of two, as the probe mask and the hash shift need, and at least twice `expected`: 20
  // expected terms take 64 slots, since half of 32 is too few.
  std::size_t slots = 16;
  while (slots / 2 < expected) slots *= 2;
  check_growth(expected, operands_ + slots * sizeof(std::uint64_t), slots * sizeof(std::uint64_t),
               kProductTerms);
  resize(slots);
}

std::uint64_t hash_key() {
  // Drawn on the first call and then kept: hashes made with different keys could not be added or
  // compared.
  static const std::uint64_t key = [] {
    std::uint64_t k;
    os_random_bytes(reinterpret_cast<unsigned char*>(&k), sizeof k);
    return k;
  }();
  return key;
}

Function TermTable::into(Function f) && {
  slots_ = {};
  std::size_t linear = 0, quadratic = 0, higher = 0;
  std::uint64_t higher_ids = 0;
  for (std::size_t r = 0; r < records_.size(); r = next(r)) {
    // Tested only now, as a sum near zero could still have grown with a later pair. The second
    // pass repeats the test, so the counts match what it appends.
    if (negligible(coefficient(r))) continue;
    const std::size_t count = records_[r + 2];
    if (count == 1) {
      ++linear;
    } else if (count == 2) {
      ++quadratic;
    } else {
      ++higher;
      higher_ids += count;
    }
  }
  // A higher term: its record's place and first word while they are
  // sorted, its Monomial and the allocation of its ids (with the
  // allocator's header).
  const std::uint64_t out = linear * sizeof(LinearTerm) + quadratic * sizeof(QuadraticTerm) +
                            higher * (2 * sizeof(std::uint64_t) + sizeof(Monomial) + 16) +
                            higher_ids * sizeof(std::uint64_t);
  check_growth(linear + quadratic + higher,
               operands_ + records_.capacity() * sizeof(std::uint64_t) + out, out, kProductTerms);
  f.linear.reserve(linear);
  f.quadratic.reserve(quadratic);
  f.higher.reserve(higher);
  struct Keyed {
    std::uint64_t first;
    std::size_t record;
  };
  // Sorting these small pairs leaves the records in place and builds each Monomial once, already
  // in order.
  std::vector<Keyed> keyed;
  keyed.reserve(higher);
  std::uint64_t ids[2];
  for (std::size_t r = 0; r < records_.size(); r = next(r)) {
    const double c = coefficient(r);
    if (negligible(c)) continue;
    const std::size_t count = records_[r + 2];
    if (count > 2) {
      keyed.push_back({records_[r + 3], r});
      continue;
    }
    packing_.unpack(records_.data() + r + 3, count, ids);
    if (count == 1) {
      f.push_linear(ids[0], c);
    } else {
      f.quadratic.push_back({ids[0], ids[1], c});
    }
  }
  std::sort(f.linear.begin(), f.linear.end(),
            [](const LinearTerm& x, const LinearTerm& y) { return x.id < y.id; });
  std::sort(f.quadratic.begin(), f.quadratic.end(),
            [](const QuadraticTerm& x, const QuadraticTerm& y) {
              return std::pair(x.row, x.column) < std::pair(y.row, y.column);
            });
  // By their packed ids: the first word, then the others (in order
  // already unless some pair made a term before another of lower ids).
  auto less = [&](const Keyed& x, const Keyed& y) {
    if (x.first != y.first) return x.first < y.first;
    const std::uint64_t* p = records_.data() + x.record + 3;
    const std::uint64_t* q = records_.data() + y.record + 3;
    const std::size_t m = packing_.words(records_[x.record + 2]);
    const std::size_t n = packing_.words(records_[y.record + 2]);
    return std::lexicographical_compare(p + 1, p + m, q + 1, q + n);
  };
  if (!std::is_sorted(keyed.begin(), keyed.end(), less)) {
    std::sort(keyed.begin(), keyed.end(), less);
  }
  for (const Keyed& k : keyed) {
    Monomial m{std::vector<std::uint64_t>(records_[k.record + 2]), coefficient(k.record)};
    packing_.unpack(records_.data() + k.record + 3, m.ids.size(), m.ids.data());
    f.higher.push_back(std::move(m));
  }
  return f;
}

std::size_t TermTable::longest_probe() const {
  std::size_t longest = 0;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = 0; s < slots_.size(); ++s) {
    if (slots_[s] == 0) continue;
    const std::size_t home = records_[(slots_[s] & kPlace) - 1] >> shift_;
    // The mask handles a probe that wrapped: of 16 slots, home 14 and slot 1 give (1 - 14) & 15 =
    // 3, so 4 slots passed.
    longest = std::max(longest, ((s - home) & mask) + 1);
  }
  return longest;
}

void TermTable::grow(std::size_t words) {
  // Zero means no growth here. With 16 slots the ninth term asks for 32, as 2 * 9 exceeds 16.
  const std::size_t slots = 2 * (count_ + 1) > slots_.size() ? 2 * slots_.size() : 0;
  const std::size_t need = records_.size() + words;
  const std::size_t capacity =
      need > records_.capacity() ? std::max(need, 2 * records_.capacity()) : 0;
  // Old and new arrays exist together while their contents are copied, so `held` counts both.
  const std::uint64_t fresh = (slots + capacity) * sizeof(std::uint64_t);
  // Places beyond the slot's bits are refused as beyond any memory.
  const std::uint64_t held =
      capacity >= kPlace
          ? UINT64_MAX
          : operands_ + fresh + (slots_.size() + records_.capacity()) * sizeof(std::uint64_t);
  check_growth(count_ + 1, held, fresh, kProductTerms);
  if (capacity) records_.reserve(capacity);
  if (slots) resize(slots);
}

// Places each slot anew by the top bits of its record's full hash, since the slot keeps only the
// low ones. No ids are compared, because the held terms are already distinct.
void TermTable::resize(std::size_t slots) {
  std::vector<std::uint64_t> old = std::exchange(slots_, std::vector<std::uint64_t>(slots));
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots));
  for (std::uint64_t slot : old) {
    if (slot == 0) continue;
    std::size_t s = records_[(slot & kPlace) - 1] >> shift_;
    while (slots_[s] != 0) s = (s + 1) & (slots - 1);
    slots_[s] = slot;
  }
}

}  // namespace quennic
