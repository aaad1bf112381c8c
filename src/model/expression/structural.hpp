// Structural equality, the hash feed and the self-equality test of the tree's
// records, read from their field lists (model/expression/fields.hpp), and the
// same services for the values the fields hold: texts, numbers, lists,
// optional values, variants and boxes.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "model/expression/fields.hpp"
#include "model/expression/handles.hpp"
#include "model/expression/numeric.hpp"
#include "model/expression/term_list.hpp"
#include "util/rc.hpp"
#include "util/stack_guard.hpp"

namespace quennic {

// Integers as 8 little-endian bytes, texts as their bytes and 0xFF. The hash
// function over the bytes is 64-bit FNV-1a.
class Hasher {
 public:
  void bytes(const void* p, std::size_t n);
  void u64(std::uint64_t v);
  void text(const std::string& s);
  std::uint64_t finish() const { return state_; }

 private:
  std::uint64_t state_ = 0xcbf29ce484222325ull;
};

// The tree handles (expression.cpp): a node's kind, then its record. Equality
// answers at once for a node shared by both sides that equals itself.
bool operator==(const Expression& a, const Expression& b);
bool operator==(const ConditionalExpr& a, const ConditionalExpr& b);
void feed(Hasher& h, const Expression& e);
void feed(Hasher& h, const ConditionalExpr& c);
// Whether the tree is known to equal itself (no NaN literal where equality
// looks); false when unknown.
bool self_equal(const Expression& e);
bool self_equal(const ConditionalExpr& c);

// Values compared and fed as they are: texts, integers, enums, truth values.
template <class T>
concept PlainValue = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string>;

// ---- declarations (the overloads call each other) --------------------------

template <PlainValue T>
bool equal(const T& a, const T& b);
bool equal(const Expression& a, const Expression& b);
bool equal(const ConditionalExpr& a, const ConditionalExpr& b);
bool equal(const NumericValue& a, const NumericValue& b);
template <class T>
bool equal(const std::vector<T>& a, const std::vector<T>& b);
inline bool equal(const Terms& a, const Terms& b) {
  return a == b;
}
template <class T>
bool equal(const std::optional<T>& a, const std::optional<T>& b);
template <class... T>
bool equal(const std::variant<T...>& a, const std::variant<T...>& b);
template <class T>
bool equal(const Box<T>& a, const Box<T>& b);
template <HasFields R>
bool equal(const R& a, const R& b);

inline void feed(Hasher& h, const std::string& s) {
  h.text(s);
}
inline void feed(Hasher& h, std::uint64_t v) {
  h.u64(v);
}
void feed(Hasher& h, const NumericValue& v);
template <class T>
void feed(Hasher& h, const std::vector<T>& v);
template <class T>
void feed(Hasher& h, const std::optional<T>& v);
template <class... T>
void feed(Hasher& h, const std::variant<T...>& v);
template <class T>
void feed(Hasher& h, const Box<T>& b);
template <HasFields R>
void feed(Hasher& h, const R& r);

template <PlainValue T>
bool self_equal(const T&);
bool self_equal(const NumericValue& v);
template <class T>
bool self_equal(const std::vector<T>& v);
inline bool self_equal(const Terms& terms) {
  return terms.count(TermFact::NotSelfEqual) == 0;
}
template <class T>
bool self_equal(const std::optional<T>& v);
template <class... T>
bool self_equal(const std::variant<T...>& v);
template <class T>
bool self_equal(const Box<T>&);
template <HasFields R>
bool self_equal(const R& r);

// ---- structural equality ---------------------------------------------------

template <PlainValue T>
bool equal(const T& a, const T& b) {
  return a == b;
}
inline bool equal(const Expression& a, const Expression& b) {
  return a == b;
}
inline bool equal(const ConditionalExpr& a, const ConditionalExpr& b) {
  return a == b;
}
inline bool equal(const NumericValue& a, const NumericValue& b) {
  return numeric_eq(a, b);
}
template <class T>
bool equal(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!equal(a[i], b[i])) return false;
  }
  return true;
}
template <class T>
bool equal(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || equal(*a, *b);
}
template <class... T>
bool equal(const std::variant<T...>& a, const std::variant<T...>& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) { return equal(x, *std::get_if<std::decay_t<decltype(x)>>(&b)); }, a);
}
template <class T>
bool equal(const Box<T>& a, const Box<T>& b) {
  if (&a.get() == &b.get() && self_equal(a)) return true;
  check_stack();  // boxes nest records: an element over an element, ...
  return equal(*a, *b);
}
// Equal when every compared field is.
template <HasFields R>
bool equal(const R& a, const R& b) {
  bool same = true;
  for_each_field<R>([&](auto f) {
    constexpr auto m = decltype(f)::member;
    if constexpr ((decltype(f)::use & kCompared) != 0) same = same && equal(a.*m, b.*m);
  });
  return same;
}

// Every record compares by its field list.
template <HasFields R>
bool operator==(const R& a, const R& b) {
  return equal(a, b);
}

// ---- hash feed -------------------------------------------------------------

// A list feeds its length, then its items.
template <class T>
void feed(Hasher& h, const std::vector<T>& v) {
  h.u64(v.size());
  for (const T& x : v) feed(h, x);
}
// Presence (1 or 0), then the value.
template <class T>
void feed(Hasher& h, const std::optional<T>& v) {
  h.u64(v ? 1 : 0);
  if (v) feed(h, *v);
}
// The alternative's position, then its value.
template <class... T>
void feed(Hasher& h, const std::variant<T...>& v) {
  h.u64(v.index());
  std::visit([&](const auto& x) { feed(h, x); }, v);
}
template <class T>
void feed(Hasher& h, const Box<T>& b) {
  check_stack();
  feed(h, *b);
}
// The fed fields in order; equal records feed equal bytes, since only
// compared fields are fed.
template <HasFields R>
void feed(Hasher& h, const R& r) {
  for_each_field<R>([&](auto f) {
    constexpr auto m = decltype(f)::member;
    constexpr unsigned use = decltype(f)::use;
    static_assert((use & (kFed | kFedItems)) == 0 || (use & kCompared) != 0,
                  "a field fed to the hash must count in equality");
    if constexpr ((use & kFed) != 0) {
      feed(h, r.*m);
    } else if constexpr ((use & kFedItems) != 0) {
      for (const auto& x : r.*m) feed(h, x);
    }
  });
}

// A hash function for unordered containers of records.
template <class T>
struct FeedHash {
  std::size_t operator()(const T& v) const {
    Hasher h;
    feed(h, v);
    return h.finish();
  }
};

// ---- self-equality -----------------------------------------------------------

template <PlainValue T>
bool self_equal(const T&) {
  return true;
}
inline bool self_equal(const NumericValue& v) {
  return is_integer(v) || !std::isnan(std::get<double>(v));
}
template <class T>
bool self_equal(const std::vector<T>& v) {
  for (const T& x : v) {
    if (!self_equal(x)) return false;
  }
  return true;
}
template <class T>
bool self_equal(const std::optional<T>& v) {
  return !v || self_equal(*v);
}
template <class... T>
bool self_equal(const std::variant<T...>& v) {
  return std::visit([](const auto& x) { return self_equal(x); }, v);
}
// Unknown, unless the record is looked into (fields.hpp).
template <class T>
bool self_equal(const Box<T>& b) {
  if constexpr (kSelfEqualLooksIntoBox<T>) {
    return self_equal(*b);
  } else {
    return false;
  }
}
template <HasFields R>
bool self_equal(const R& r) {
  bool same = true;
  for_each_field<R>([&](auto f) {
    constexpr auto m = decltype(f)::member;
    if constexpr ((decltype(f)::use & kCompared) != 0) same = same && self_equal(r.*m);
  });
  return same;
}

}  // namespace quennic
