#include "ommx/product.hpp"

#include <algorithm>
#include <bit>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "util/memory.hpp"

namespace quennic {

namespace {

constexpr std::string_view kWhat = "terms of a product";

FnForm product_form(FnForm a, FnForm b) {
  if (a == FnForm::Constant) return b;
  if (b == FnForm::Constant) return a;
  if (a == FnForm::Linear && b == FnForm::Linear) return FnForm::Quadratic;
  return FnForm::Polynomial;
}

// The function that a product fills: its form and constant, without terms
// yet, which are merged ones.
Function product_of(FnForm form, double constant) {
  Function f;
  f.form = form;
  f.merged = true;
  f.constant = constant;
  return f;
}

std::uint64_t bytes_of(const Function& f) {
  std::uint64_t ids = 0;
  for (const Monomial& m : f.higher) ids += m.ids.capacity();
  return f.linear.capacity() * sizeof(LinearTerm) + f.quadratic.capacity() * sizeof(QuadraticTerm) +
         f.higher.capacity() * sizeof(Monomial) + ids * sizeof(std::uint64_t);
}

// splitmix64's finalizer: a bijection that spreads the ids of a model, small
// and consecutive, over all 64 bits.
std::uint64_t mix(std::uint64_t id) {
  id += 0x9e3779b97f4a7c15;
  id = (id ^ (id >> 30)) * 0xbf58476d1ce4e5b9;
  id = (id ^ (id >> 27)) * 0x94d049bb133111eb;
  return id ^ (id >> 31);
}

// The sorted ids of p and q, together and sorted, into `out`: without
// branches on the ids, which a product's pairs make unpredictable.
[[gnu::always_inline]] inline void merge(std::span<const std::uint64_t> p,
                                         std::span<const std::uint64_t> q, std::uint64_t* out) {
  const std::uint64_t *a = p.data(), *a_end = a + p.size();
  const std::uint64_t *b = q.data(), *b_end = b + q.size();
  while (a != a_end && b != b_end) {
    const bool take_b = *b < *a;
    *out++ = take_b ? *b : *a;
    a += !take_b;
    b += take_b;
  }
  out = std::copy(a, a_end, out);
  std::copy(b, b_end, out);
}

// One operand as the list of terms that the product pairs, in their order:
// the constant, then the linear, quadratic and higher terms as normalized.
// The sorted ids of every term lie in one list. A term's hash is the sum of
// its ids' mixes, so that the hash of the product of two terms is the sum of
// theirs.
class Factor {
 public:
  explicit Factor(const Function& f) {
    const std::size_t n = 1 + f.linear.size() + f.quadratic.size() + f.higher.size();
    std::size_t count = f.linear.size() + 2 * f.quadratic.size();
    for (const Monomial& m : f.higher) count += m.ids.size();
    ids_.reserve(count);
    start_.reserve(n + 1);
    coefficient_.reserve(n);
    hash_.reserve(n);
    start_.push_back(0);
    add({}, f.constant);
    for (const LinearTerm& t : f.linear) add({&t.id, 1}, t.coefficient);
    for (const QuadraticTerm& t : f.quadratic) {
      const std::uint64_t two[] = {t.row, t.column};
      add(two, t.coefficient);
    }
    for (const Monomial& m : f.higher) add(m.ids, m.coefficient);
  }

  // The bytes a factor of `f` holds.
  static std::uint64_t bytes(const Function& f) {
    std::uint64_t ids = f.linear.size() + 2 * f.quadratic.size();
    for (const Monomial& m : f.higher) ids += m.ids.size();
    const std::uint64_t n = 1 + f.linear.size() + f.quadratic.size() + f.higher.size();
    return (ids + 3 * n + 1) * sizeof(std::uint64_t);
  }

  std::size_t size() const { return coefficient_.size(); }
  std::size_t degree() const { return degree_; }
  std::span<const std::uint64_t> all_ids() const { return ids_; }
  // The least and the most id of its terms.
  std::uint64_t least() const { return least_; }
  std::uint64_t most() const { return most_; }
  double coefficient(std::size_t k) const { return coefficient_[k]; }
  std::uint64_t hash(std::size_t k) const { return hash_[k]; }
  std::span<const std::uint64_t> ids(std::size_t k) const {
    return {ids_.data() + start_[k], start_[k + 1] - start_[k]};
  }

 private:
  void add(std::span<const std::uint64_t> ids, double c) {
    std::uint64_t h = 0;
    for (std::uint64_t id : ids) h += mix(id);
    ids_.insert(ids_.end(), ids.begin(), ids.end());
    start_.push_back(ids_.size());
    coefficient_.push_back(c);
    hash_.push_back(h);
    degree_ = std::max(degree_, ids.size());
    if (!ids.empty()) {
      least_ = std::min(least_, ids.front());
      most_ = std::max(most_, ids.back());
    }
  }

  std::vector<std::uint64_t> ids_;
  std::vector<std::size_t> start_;  // term k: ids_[start_[k], start_[k + 1])
  std::vector<double> coefficient_;
  std::vector<std::uint64_t> hash_;
  std::size_t degree_ = 0;
  std::uint64_t least_ = UINT64_MAX;
  std::uint64_t most_ = 0;
};

// Sorted lists of ids packed into words: each id as its offset from the
// least id (plus 1, so that an ended list reads as 0 and orders first) in as
// many bits as the offsets need, as many to a word as fit, the first highest.
// The words of two lists then compare as the lists do, fewer words first
// where they agree.
class Packing {
 public:
  Packing(std::uint64_t least, std::uint64_t most) : least_(least) {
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

// The terms of a product as its pairs come, where pairs can make one term:
// each held once, in `records_` as [hash, coefficient, count of ids, packed
// ids...] in the order of its first pair, and found by its hash in `slots_`
// (open addressing with linear probing, at most half full). A slot holds the
// low bits of the hash above the place of the record plus 1 (0 when empty).
// Every growth is checked first against what the product holds in all, its
// operands included.
class Terms {
 public:
  Terms(std::uint64_t operands, std::size_t expected, Packing packing, std::size_t degree)
      : operands_(operands), packing_(packing), packed_(packing.words(degree)) {
    std::size_t slots = 16;
    while (slots / 2 < expected) slots *= 2;
    check_growth(expected, operands_ + slots * sizeof(std::uint64_t), slots * sizeof(std::uint64_t),
                 kWhat);
    resize(slots);
  }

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
  // the lists of their degrees.
  Function into(FnForm form, double constant) && {
    slots_ = {};
    std::size_t linear = 0, quadratic = 0, higher = 0;
    std::uint64_t higher_ids = 0;
    for (std::size_t r = 0; r < records_.size(); r = next(r)) {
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
                 operands_ + records_.capacity() * sizeof(std::uint64_t) + out, out, kWhat);
    Function f = product_of(form, constant);
    f.linear.reserve(linear);
    f.quadratic.reserve(quadratic);
    f.higher.reserve(higher);
    struct Keyed {
      std::uint64_t first;
      std::size_t record;
    };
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
  void grow(std::size_t words) {
    const std::size_t slots = 2 * (count_ + 1) > slots_.size() ? 2 * slots_.size() : 0;
    const std::size_t need = records_.size() + words;
    const std::size_t capacity =
        need > records_.capacity() ? std::max(need, 2 * records_.capacity()) : 0;
    const std::uint64_t fresh = (slots + capacity) * sizeof(std::uint64_t);
    // Places beyond the slot's bits are refused as beyond any memory.
    const std::uint64_t held =
        capacity >= kPlace
            ? UINT64_MAX
            : operands_ + fresh + (slots_.size() + records_.capacity()) * sizeof(std::uint64_t);
    check_growth(count_ + 1, held, fresh, kWhat);
    if (capacity) records_.reserve(capacity);
    if (slots) resize(slots);
  }

  void resize(std::size_t slots) {
    std::vector<std::uint64_t> old = std::exchange(slots_, std::vector<std::uint64_t>(slots));
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots));
    for (std::uint64_t slot : old) {
      if (slot == 0) continue;
      std::size_t s = records_[(slot & kPlace) - 1] >> shift_;
      while (slots_[s] != 0) s = (s + 1) & (slots - 1);
      slots_[s] = slot;
    }
  }

  std::uint64_t operands_;
  Packing packing_;
  std::vector<std::uint64_t> packed_;  // the ids being added
  std::vector<std::uint64_t> slots_;
  unsigned shift_ = 64;
  std::vector<std::uint64_t> records_;
  std::size_t count_ = 0;
};

// Whether a term of x and a term of y hold a common id.
bool share_ids(const Factor& x, const Factor& y) {
  const bool x_less = x.all_ids().size() <= y.all_ids().size();
  auto few = (x_less ? x : y).all_ids();
  auto many = (x_less ? y : x).all_ids();
  std::vector<std::uint64_t> sorted(few.begin(), few.end());
  std::sort(sorted.begin(), sorted.end());
  if (sorted.empty()) return false;
  for (std::uint64_t id : many) {
    if (id >= sorted.front() && id <= sorted.back() &&
        std::binary_search(sorted.begin(), sorted.end(), id)) {
      return true;
    }
  }
  return false;
}

// Terms of x and y without a common id: each pair is a term of its own,
// held as it comes; then sorted (unless in order) and cleared as a
// function's terms are.
Function distinct_product(const Factor& x, const Factor& y, FnForm form, double constant,
                          std::uint64_t operands, InterruptPoll& poll) {
  // The pairs by degree, the pair of the constants aside, with what each
  // holds: a term and its 16 bytes in the sort of many; a Monomial, its
  // allocation of ids (with the allocator's header) and its place in a
  // stable sort.
  std::vector<std::uint64_t> in_x(x.degree() + 1), in_y(y.degree() + 1);
  for (std::size_t k = 0; k < x.size(); ++k) ++in_x[x.ids(k).size()];
  for (std::size_t k = 0; k < y.size(); ++k) ++in_y[y.ids(k).size()];
  std::uint64_t by_degree[3] = {}, count = 0, bytes = 0;
  for (std::size_t d = 0; d < in_x.size(); ++d) {
    for (std::size_t e = d == 0 ? 1 : 0; e < in_y.size(); ++e) {
      const std::uint64_t n = saturating_mul(in_x[d], in_y[e]);
      const std::size_t degree = d + e;
      count = saturating_add(count, n);
      if (degree <= 2) {
        by_degree[degree] = saturating_add(by_degree[degree], n);
        bytes = saturating_add(
            bytes,
            saturating_mul(n, (degree == 1 ? sizeof(LinearTerm) : sizeof(QuadraticTerm)) + 16));
      } else {
        bytes = saturating_add(bytes, saturating_mul(n, 2 * sizeof(Monomial) + 16 + 8 * degree));
      }
    }
  }
  check_growth(count, saturating_add(operands, bytes), bytes, kWhat);
  Function out = product_of(form, constant);
  out.linear.reserve(by_degree[1]);
  out.quadratic.reserve(by_degree[2]);
  out.higher.reserve(count - by_degree[1] - by_degree[2]);
  std::vector<std::uint64_t> merged(x.degree() + y.degree());
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (std::size_t j = i == 0 ? 1 : 0; j < y.size(); ++j) {
      poll.step();
      const double c = x.coefficient(i) * y.coefficient(j);
      if (c == 0.0) continue;
      auto p = x.ids(i), q = y.ids(j);
      const std::size_t degree = p.size() + q.size();
      merge(p, q, merged.data());
      if (degree == 1) {
        out.push_linear(merged[0], c);
      } else if (degree == 2) {
        out.quadratic.push_back({merged[0], merged[1], c});
      } else {
        out.higher.push_back({{merged.begin(), merged.begin() + degree}, c});
      }
    }
  }
  out.normalize();
  return out;
}

// Linear times linear, without lists of ids, each term made at once: two
// ids make one term of at most two pairs, x y and y x (whose sum is the same
// in either order), the second found where each id stands in the other
// factor. The terms made from the constants (x c and c x, at most two to an
// id) are merged as a function's are.
Function linear_product(const Function& a, const Function& b, FnForm form, double constant,
                        InterruptPoll& poll) {
  const std::vector<LinearTerm>& p = a.linear;
  const std::vector<LinearTerm>& q = b.linear;
  constexpr std::size_t kNone = SIZE_MAX;
  std::vector<std::size_t> in_q(p.size(), kNone), in_p(q.size(), kNone);
  std::uint64_t shared = 0;
  for (std::size_t i = 0, j = 0; i < p.size() && j < q.size();) {
    if (p[i].id < q[j].id) {
      ++i;
    } else if (q[j].id < p[i].id) {
      ++j;
    } else {
      in_q[i] = j;
      in_p[j++] = i++;
      ++shared;
    }
  }
  const std::uint64_t pairs = saturating_mul(p.size(), q.size());
  const std::uint64_t quadratic = pairs == UINT64_MAX ? pairs : pairs - shared * (shared - 1) / 2;
  const std::uint64_t linear = p.size() + q.size();
  // Each term and its 16 bytes in the sort of many.
  const std::uint64_t bytes =
      saturating_add(saturating_mul(quadratic, sizeof(QuadraticTerm) + 2 * sizeof(std::uint64_t)),
                     linear * (sizeof(LinearTerm) + 3 * sizeof(std::uint64_t)));
  check_growth(saturating_add(quadratic, linear), saturating_add(bytes, bytes_of(a) + bytes_of(b)),
               bytes, kWhat);
  Function out = product_of(form, constant);
  out.quadratic.reserve(quadratic);
  out.linear.reserve(linear);
  for (std::size_t i = 0; i < p.size(); ++i) {
    for (std::size_t j = 0; j < q.size(); ++j) {
      poll.step();
      const std::uint64_t u = p[i].id, v = q[j].id;
      double c = p[i].coefficient * q[j].coefficient;
      const bool both = u != v && in_q[i] != kNone && in_p[j] != kNone;
      if (u < v) {
        if (both) c += p[in_p[j]].coefficient * q[in_q[i]].coefficient;
        out.quadratic.push_back({u, v, c});
      } else if (!both) {  // else made with v u, the pair of the lower id of p
        out.quadratic.push_back({v, u, c});
      }
    }
  }
  for (const LinearTerm& x : p) {
    const double c = x.coefficient * b.constant;
    if (c != 0.0) out.push_linear(x.id, c);
  }
  for (const LinearTerm& y : q) {
    const double c = y.coefficient * a.constant;
    if (c != 0.0) out.push_linear(y.id, c);
  }
  out.normalize();
  return out;
}

}  // namespace

Function multiply(Function a, Function b, InterruptPoll& poll) {
  if (a.form == FnForm::Constant) {
    b.scale(a.constant);
    return b;
  }
  if (b.form == FnForm::Constant) {
    a.scale(b.constant);
    return a;
  }
  a.normalize();
  b.normalize();
  const FnForm form = product_form(a.form, b.form);
  const double constant = a.constant * b.constant;
  if (a.quadratic.empty() && a.higher.empty() && b.quadratic.empty() && b.higher.empty()) {
    return linear_product(a, b, form, constant, poll);
  }
  // The operands as factors, which take their place.
  const std::uint64_t factors = Factor::bytes(a) + Factor::bytes(b);
  check_growth(a.linear.size() + a.quadratic.size() + a.higher.size() + b.linear.size() +
                   b.quadratic.size() + b.higher.size(),
               bytes_of(a) + bytes_of(b) + factors, factors, kWhat);
  const Factor x(std::exchange(a, Function()));
  const Factor y(std::exchange(b, Function()));
  if (!share_ids(x, y)) return distinct_product(x, y, form, constant, factors, poll);
  // For each term of x, its product with each term of y, merged in in this
  // order (the first pair, of the constants, is the product's constant).
  // Meanwhile the slots of the pairs kAhead further are fetched into the
  // cache, and the records of the pairs half as far.
  Terms terms(factors, std::max(x.size(), y.size()),
              Packing(std::min(x.least(), y.least()), std::max(x.most(), y.most())),
              x.degree() + y.degree());
  std::vector<std::uint64_t> ids(x.degree() + y.degree());
  struct Pair {
    std::size_t i = 0, j = 0;
    bool in(const Factor& x) const { return i < x.size(); }
    void next(const Factor& y) {
      if (++j == y.size()) j = 0, ++i;
    }
  };
  constexpr std::size_t kAhead = 16;
  Pair pair;
  pair.next(y);
  Pair fetch = pair, peek = pair;
  for (std::size_t k = 0; k < kAhead && fetch.in(x); ++k, fetch.next(y)) {
    terms.prefetch(x.hash(fetch.i) + y.hash(fetch.j));
  }
  for (std::size_t k = 0; k < kAhead / 2 && peek.in(x); ++k, peek.next(y)) {
    terms.prefetch_record(x.hash(peek.i) + y.hash(peek.j));
  }
  for (; pair.in(x); pair.next(y)) {
    if (fetch.in(x)) {
      terms.prefetch(x.hash(fetch.i) + y.hash(fetch.j));
      fetch.next(y);
    }
    if (peek.in(x)) {
      terms.prefetch_record(x.hash(peek.i) + y.hash(peek.j));
      peek.next(y);
    }
    poll.step();
    const double c = x.coefficient(pair.i) * y.coefficient(pair.j);
    if (c == 0.0) continue;
    auto p = x.ids(pair.i), q = y.ids(pair.j);
    merge(p, q, ids.data());
    terms.add({ids.data(), p.size() + q.size()}, x.hash(pair.i) + y.hash(pair.j), c);
  }
  return std::move(terms).into(form, constant);
}

}  // namespace quennic
