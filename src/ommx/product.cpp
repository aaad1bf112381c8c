#include "ommx/product.hpp"

#include <algorithm>
#include <bit>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "ommx/term_table.hpp"
#include "util/memory.hpp"

namespace quennic {

namespace {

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

// Calls fn(ids, coefficient) for each term of `f` in the order that a
// product pairs them: the constant (without ids), then the linear, quadratic
// and higher terms as they stand.
template <class Fn>
void for_each_term(const Function& f, Fn&& fn) {
  fn(std::span<const std::uint64_t>(), f.constant);
  for (const LinearTerm& t : f.linear) fn(std::span<const std::uint64_t>(&t.id, 1), t.coefficient);
  for (const QuadraticTerm& t : f.quadratic) {
    const std::uint64_t two[] = {t.row, t.column};
    fn(std::span<const std::uint64_t>(two), t.coefficient);
  }
  for (const Monomial& m : f.higher) fn(std::span<const std::uint64_t>(m.ids), m.coefficient);
}

// One operand as the list of terms that the product pairs, in their order:
// the constant, then the linear, quadratic and higher terms as normalized.
// The sorted ids of every term lie in one list, beside the terms' hashes
// (`term_hash` with `key`).
class Factor {
 public:
  Factor(const Function& f, std::uint64_t key) {
    const std::size_t n = 1 + f.linear.size() + f.quadratic.size() + f.higher.size();
    std::size_t count = f.linear.size() + 2 * f.quadratic.size();
    for (const Monomial& m : f.higher) count += m.ids.size();
    ids_.reserve(count);
    start_.reserve(n + 1);
    coefficient_.reserve(n);
    hash_.reserve(n);
    start_.push_back(0);
    for_each_term(f, [&](std::span<const std::uint64_t> ids, double c) { add(ids, c, key); });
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
  void add(std::span<const std::uint64_t> ids, double c, std::uint64_t key) {
    ids_.insert(ids_.end(), ids.begin(), ids.end());
    start_.push_back(ids_.size());
    coefficient_.push_back(c);
    hash_.push_back(term_hash(ids, key));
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

// Operands of at most this many pairs make them all, then sort and merge
// them as a function's terms are: for a few terms, cheaper than setting up
// factors and a table.
constexpr std::uint64_t kSmallPairs = 64;

// Every pair of terms of a and b pushed in order, then merged by
// `normalize`: the product as the algebra defines it, for small operands.
// The terms of degree 1 (a linear term times a constant) are made first,
// a's then b's, as a sum of a and b lists them: an id has at most two,
// whose sum does not depend on their order.
Function small_product(const Function& a, const Function& b, FnForm form, double constant,
                       InterruptPoll& poll) {
  Function out = product_of(form, constant);
  out.linear.reserve(a.linear.size() + b.linear.size());
  for (const LinearTerm& x : a.linear) {
    const double c = x.coefficient * b.constant;
    if (c != 0.0) out.push_linear(x.id, c);
  }
  for (const LinearTerm& y : b.linear) {
    const double c = a.constant * y.coefficient;
    if (c != 0.0) out.push_linear(y.id, c);
  }
  // At most: a term of degree 2 of each pair of linear terms and of each
  // quadratic term.
  out.quadratic.reserve(a.linear.size() * b.linear.size() + a.quadratic.size() +
                        b.quadratic.size());
  for_each_term(a, [&](std::span<const std::uint64_t> p, double ca) {
    for_each_term(b, [&](std::span<const std::uint64_t> q, double cb) {
      poll.step();
      const std::size_t degree = p.size() + q.size();
      const double c = ca * cb;
      if (degree < 2 || c == 0.0) return;
      if (degree == 2) {
        std::uint64_t ids[2];
        merge(p, q, ids);
        out.quadratic.push_back({ids[0], ids[1], c});
      } else {
        std::vector<std::uint64_t> ids(degree);
        merge(p, q, ids.data());
        out.higher.push_back({std::move(ids), c});
      }
    });
  });
  out.normalize();
  return out;
}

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
  check_growth(count, saturating_add(operands, bytes), bytes, kProductTerms);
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
  // Calls on(i, j) for each id that p[i] and q[j] share.
  auto each_shared = [&](auto on) {
    for (std::size_t i = 0, j = 0; i < p.size() && j < q.size();) {
      if (p[i].id < q[j].id) {
        ++i;
      } else if (q[j].id < p[i].id) {
        ++j;
      } else {
        on(i++, j++);
      }
    }
  };
  std::uint64_t shared = 0;
  each_shared([&](std::size_t, std::size_t) { ++shared; });
  // Where each shared id stands in the other factor (kNone for the others),
  // made only where there are any.
  constexpr std::size_t kNone = SIZE_MAX;
  std::vector<std::size_t> in_q, in_p;
  if (shared != 0) {
    in_q.assign(p.size(), kNone);
    in_p.assign(q.size(), kNone);
    each_shared([&](std::size_t i, std::size_t j) {
      in_q[i] = j;
      in_p[j] = i;
    });
  }
  const std::uint64_t pairs = saturating_mul(p.size(), q.size());
  const std::uint64_t quadratic = pairs == UINT64_MAX ? pairs : pairs - shared * (shared - 1) / 2;
  const std::uint64_t linear = p.size() + q.size();
  // Each term and its 16 bytes in the sort of many.
  const std::uint64_t bytes =
      saturating_add(saturating_mul(quadratic, sizeof(QuadraticTerm) + 2 * sizeof(std::uint64_t)),
                     linear * (sizeof(LinearTerm) + 3 * sizeof(std::uint64_t)));
  check_growth(saturating_add(quadratic, linear), saturating_add(bytes, bytes_of(a) + bytes_of(b)),
               bytes, kProductTerms);
  Function out = product_of(form, constant);
  out.quadratic.reserve(quadratic);
  out.linear.reserve(linear);
  for (std::size_t i = 0; i < p.size(); ++i) {
    for (std::size_t j = 0; j < q.size(); ++j) {
      poll.step();
      const std::uint64_t u = p[i].id, v = q[j].id;
      double c = p[i].coefficient * q[j].coefficient;
      const bool both = shared != 0 && u != v && in_q[i] != kNone && in_p[j] != kNone;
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
  const std::uint64_t terms_a = a.linear.size() + a.quadratic.size() + a.higher.size();
  const std::uint64_t terms_b = b.linear.size() + b.quadratic.size() + b.higher.size();
  if (saturating_mul(terms_a + 1, terms_b + 1) <= kSmallPairs) {
    return small_product(a, b, form, constant, poll);
  }
  // The operands as factors, which take their place.
  const std::uint64_t factors = Factor::bytes(a) + Factor::bytes(b);
  check_growth(terms_a + terms_b, bytes_of(a) + bytes_of(b) + factors, factors, kProductTerms);
  const std::uint64_t key = hash_key();
  const Factor x(std::exchange(a, Function()), key);
  const Factor y(std::exchange(b, Function()), key);
  if (!share_ids(x, y)) return distinct_product(x, y, form, constant, factors, poll);
  // For each term of x, its product with each term of y, merged in in this
  // order (the first pair, of the constants, is the product's constant).
  // Meanwhile the slots of the pairs kAhead further are fetched into the
  // cache, and the records of the pairs half as far.
  TermTable terms(factors, std::max(x.size(), y.size()),
                  IdPacking(std::min(x.least(), y.least()), std::max(x.most(), y.most())),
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
  return std::move(terms).into(product_of(form, constant));
}

}  // namespace quennic
