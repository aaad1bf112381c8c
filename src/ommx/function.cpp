#include "ommx/function.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>

namespace quennic {

namespace {

// A stable sort of many terms by their ids (at most two, most significant
// first, given by `ids(t)`; `make(ids, coefficient)` builds a term again).
// The bits in which the ids differ between terms are packed into one key,
// sorted by counting. When the key and the term's position fit 64 bits
// together, those 64 bits alone are moved (by the key's highest bits into
// buckets, then each bucket by the rest) and the terms are rebuilt from them
// in their new order (the ids from the key, the coefficients from their
// positions), merged as `sort_merge` merges them (`clear` as there): the
// result is then true. Else passes of up to 11 bits each move whole terms,
// or terms whose differing bits do not fit 64 bits are sorted by comparison,
// and the result is false (sorted, not merged).
template <class T, class Ids, class Make>
bool radix_sort(std::vector<T>& v, bool clear, Ids ids, Make make) {
  constexpr std::size_t kWidth = std::tuple_size_v<decltype(ids(v[0]))>;
  const auto first = ids(v[0]);
  std::array<std::uint64_t, kWidth> differ{};
  for (const T& t : v) {
    auto k = ids(t);
    for (std::size_t w = 0; w < kWidth; ++w) differ[w] |= k[w] ^ first[w];
  }
  std::array<unsigned, kWidth> width{};
  unsigned total = 0;
  for (std::size_t w = 0; w < kWidth; ++w) {
    width[w] = differ[w] ? 64 - static_cast<unsigned>(std::countl_zero(differ[w])) : 0;
    total += width[w];
  }
  if (total > 64) {
    std::stable_sort(v.begin(), v.end(), [&](const T& a, const T& b) { return ids(a) < ids(b); });
    return false;
  }
  // The key: the low, differing bits of each id, the first id highest.
  auto key = [&](const T& t) {
    auto k = ids(t);
    std::uint64_t out = 0;
    for (std::size_t w = 0; w < kWidth; ++w) {
      if (width[w] == 0) continue;
      std::uint64_t low = width[w] == 64 ? k[w] : k[w] & ((std::uint64_t{1} << width[w]) - 1);
      out = (width[w] == 64 ? 0 : out << width[w]) | low;
    }
    return out;
  };
  if (total == 0) return false;
  const std::size_t n = v.size();
  // At least one bit (there are many terms), so that the key is below 64.
  const unsigned position_bits = static_cast<unsigned>(std::bit_width(n - 1));
  if (total + position_bits <= 64) {
    // Each term as its key above its position: the positions keep equal keys
    // in their order.
    std::unique_ptr<std::uint64_t[]> packed(new std::uint64_t[2 * n]);
    std::uint64_t* from = packed.get();
    std::uint64_t* to = from + n;
    // The highest bits of the keys first: one pass over all terms puts them
    // into buckets, each then small enough to be sorted by the rest of its
    // keys in passes that stay in cache.
    const unsigned high = std::min(total, 11u);
    const unsigned rest = total - high;
    std::vector<std::size_t> start((std::size_t{1} << high) + 1);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t k = key(v[i]);
      ++start[(k >> rest) + 1];
      from[i] = k << position_bits | i;
    }
    for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    {
      std::vector<std::size_t> next(start.begin(), start.end() - 1);
      for (std::size_t i = 0; i < n; ++i) to[next[from[i] >> (position_bits + rest)]++] = from[i];
    }
    std::vector<std::size_t> count;
    for (std::size_t b = 0; rest > 0 && b + 1 < start.size(); ++b) {
      std::uint64_t* in = to + start[b];
      std::uint64_t* spare = from + start[b];
      const std::size_t size = start[b + 1] - start[b];
      if (size < 32) {
        // Few: by insertion (the positions below the keys keep them stable).
        for (std::size_t i = 1; i < size; ++i) {
          const std::uint64_t x = in[i];
          std::size_t j = i;
          for (; j > 0 && in[j - 1] > x; --j) in[j] = in[j - 1];
          in[j] = x;
        }
        continue;
      }
      // As few passes as digits of at most about as many bits as the
      // bucket's size has allow.
      const unsigned most = std::clamp(static_cast<unsigned>(std::bit_width(size)) + 1, 4u, 11u);
      const unsigned rounds = (rest + most - 1) / most;
      const unsigned digit = (rest + rounds - 1) / rounds;
      const std::size_t width = std::size_t{1} << digit;
      const std::uint64_t low = width - 1;
      count.assign(rounds * width, 0);
      for (std::size_t i = 0; i < size; ++i) {
        for (unsigned r = 0; r < rounds; ++r)
          ++count[r * width + ((in[i] >> (position_bits + r * digit)) & low)];
      }
      std::uint64_t* a = in;
      std::uint64_t* c = spare;
      for (unsigned r = 0; r < rounds; ++r) {
        std::size_t* at_r = count.data() + r * width;
        std::size_t sum = 0;
        for (std::size_t d = 0; d < width; ++d) sum += std::exchange(at_r[d], sum);
        const unsigned shift = position_bits + r * digit;
        for (std::size_t i = 0; i < size; ++i) c[at_r[(a[i] >> shift) & low]++] = a[i];
        std::swap(a, c);
      }
      if (a != in) std::copy(a, a + size, in);
    }
    std::swap(from, to);
    // The coefficients in the new order, while the terms are still in place.
    const std::uint64_t position_mask = (std::uint64_t{1} << position_bits) - 1;
    std::uint64_t* coefficients = to;
    for (std::size_t i = 0; i < n; ++i)
      coefficients[i] = std::bit_cast<std::uint64_t>(v[from[i] & position_mask].coefficient);
    // Each id: its bits that differ from the first term's, taken from the
    // key (every width is below 64 here), over the bits it shares with it.
    std::size_t out = 0;
    for (std::size_t i = 0; i < n;) {
      const std::uint64_t k = from[i] >> position_bits;
      double c = std::bit_cast<double>(coefficients[i]);
      std::size_t j = i + 1;
      for (; j < n && from[j] >> position_bits == k; ++j)
        c += std::bit_cast<double>(coefficients[j]);
      i = j;
      if (clear && negligible(c)) continue;
      std::array<std::uint64_t, kWidth> id;
      std::uint64_t rest = k;
      for (std::size_t w = kWidth; w-- > 0;) {
        const std::uint64_t low = (std::uint64_t{1} << width[w]) - 1;
        id[w] = (first[w] & ~low) | (rest & low);
        rest >>= width[w];
      }
      v[out++] = make(id, c);
    }
    v.resize(out);
    return true;
  }
  const unsigned passes = (total + 10) / 11;
  const unsigned bits = (total + passes - 1) / passes;
  const std::size_t buckets = std::size_t{1} << bits;
  const std::uint64_t mask = buckets - 1;
  // The counts of every pass, taken in one read of the terms.
  std::vector<std::size_t> at(passes * buckets);
  auto starts = [&](unsigned pass) {
    std::size_t* start = at.data() + pass * buckets;
    std::size_t sum = 0;
    for (std::size_t b = 0; b < buckets; ++b) sum += std::exchange(start[b], sum);
    return start;
  };
  std::unique_ptr<T[]> buffer(new T[n]);
  T* from = v.data();
  T* to = buffer.get();
  for (const T& t : v) {
    const std::uint64_t k = key(t);
    for (unsigned pass = 0; pass < passes; ++pass)
      ++at[pass * buckets + ((k >> (pass * bits)) & mask)];
  }
  for (unsigned pass = 0; pass < passes; ++pass) {
    std::size_t* start = starts(pass);
    const unsigned shift = pass * bits;
    for (std::size_t i = 0; i < n; ++i) to[start[(key(from[i]) >> shift) & mask]++] = from[i];
    std::swap(from, to);
  }
  if (from != v.data()) std::copy(from, from + n, v.data());
  return false;
}

// Whether the keys never descend (a stable sort would change nothing).
template <class T, class Key>
bool ascending(const std::vector<T>& v, Key key) {
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (key(v[i]) < key(v[i - 1])) return false;
  }
  return true;
}

template <class T, class Key, class Same>
void sort_merge(std::vector<T>& v, bool clear, Key key, Same same) {
  if (!ascending(v, key)) {
    std::stable_sort(v.begin(), v.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < v.size();) {
    std::size_t j = i + 1;
    double c = v[i].coefficient;
    while (j < v.size() && same(v[i], v[j])) c += v[j++].coefficient;
    if (!(clear && negligible(c))) {
      if (out != i) v[out] = std::move(v[i]);
      v[out].coefficient = c;
      ++out;
    }
    i = j;
  }
  v.resize(out);
}

}  // namespace

void Function::push_product(std::vector<std::uint64_t> ids, double c) {
  switch (ids.size()) {
    case 0:
      constant += c;
      break;
    case 1:
      push_linear(ids[0], c);
      break;
    case 2:
      push_quadratic(ids[0], ids[1], c);
      break;
    default:
      std::sort(ids.begin(), ids.end());
      higher.push_back({std::move(ids), c});
  }
}

void Function::add_terms(Function&& o, double s) {
  raise_form(o.form);
  if (o.has_terms() && (has_terms() || o.merged)) merged = true;
  if (s == 0.0) return;
  if (s != 1.0) {
    for (auto& t : o.linear) t.coefficient *= s;
    for (auto& t : o.quadratic) t.coefficient *= s;
    for (auto& t : o.higher) t.coefficient *= s;
  }
  // Moved in: a list of this function's without terms takes the other's.
  auto append = [](auto& to, auto& from) {
    if (to.empty()) {
      to = std::move(from);
    } else {
      to.insert(to.end(), std::make_move_iterator(from.begin()),
                std::make_move_iterator(from.end()));
    }
  };
  append(linear, o.linear);
  append(quadratic, o.quadratic);
  append(higher, o.higher);
}

void Function::normalize() {
  bool clear = merged;
  // Many terms: sorted by ids first (stably, as the merge below would), and
  // merged with it where they are rebuilt.
  constexpr std::size_t kRadix = 1024;
  auto pair = [](const QuadraticTerm& t) { return std::pair(t.row, t.column); };
  const bool linear_merged =
      linear.size() >= kRadix && !ascending(linear, [](const LinearTerm& t) { return t.id; }) &&
      radix_sort(
          linear, clear, [](const LinearTerm& t) { return std::array<std::uint64_t, 1>{t.id}; },
          [](const std::array<std::uint64_t, 1>& id, double c) {
            return LinearTerm{id[0], c};
          });
  const bool quadratic_merged = quadratic.size() >= kRadix && !ascending(quadratic, pair) &&
                                radix_sort(
                                    quadratic, clear,
                                    [](const QuadraticTerm& t) {
                                      return std::array<std::uint64_t, 2>{t.row, t.column};
                                    },
                                    [](const std::array<std::uint64_t, 2>& id, double c) {
                                      return QuadraticTerm{id[0], id[1], c};
                                    });
  if (!linear_merged) {
    sort_merge(
        linear, clear, [](const LinearTerm& t) { return t.id; },
        [](const LinearTerm& a, const LinearTerm& b) { return a.id == b.id; });
  }
  if (!quadratic_merged) {
    sort_merge(quadratic, clear, pair, [](const QuadraticTerm& a, const QuadraticTerm& b) {
      return a.row == b.row && a.column == b.column;
    });
  }
  if (!higher.empty()) {
    sort_merge(
        higher, clear, [](const Monomial& t) -> const std::vector<std::uint64_t>& { return t.ids; },
        [](const Monomial& a, const Monomial& b) { return a.ids == b.ids; });
  }
}

bool Function::is_finite() const {
  bool ok = std::isfinite(constant);
  for (const LinearTerm& t : linear) ok &= std::isfinite(t.coefficient);
  for (const QuadraticTerm& t : quadratic) ok &= std::isfinite(t.coefficient);
  for (const Monomial& m : higher) ok &= std::isfinite(m.coefficient);
  return ok;
}

void Function::scale(double c) {
  if (c == 0.0) {
    constant = 0.0;
    linear.clear();
    quadratic.clear();
    higher.clear();
    return;
  }
  // A function without constant keeps none: NaN or an infinity scales the
  // terms there are, not a zero into NaN.
  if (constant != 0.0) constant *= c;
  for (auto& t : linear) t.coefficient *= c;
  for (auto& t : quadratic) t.coefficient *= c;
  for (auto& t : higher) t.coefficient *= c;
}

}  // namespace quennic
