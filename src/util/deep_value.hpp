// Values that nest values of their own kind (lists of lists, dicts of
// lists, ...) copy, compare and destroy themselves by recursion, one level of
// the native stack per level of nesting. Such a value keeps its alternatives
// in one variant member; those that nest are vectors of the value and maps to
// it. Its copy is `copy_deep` (the stack checked at each level: RecursionError
// beyond it) and its destructor `dismantle`, which takes the nested values
// apart level by level, so that dropping a deep value never recurses.
#pragma once

#include <concepts>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "util/stack_guard.hpp"

namespace quennic {
namespace deep_value_detail {

template <class A, class T>
constexpr bool is_list = std::is_same_v<A, std::vector<T>>;

template <class A, class T>
concept Map = requires {
  typename A::mapped_type;
}
&&std::same_as<typename A::mapped_type, T>;

// Whether `x` holds a non-empty list or map of values of its kind.
template <class T, class Variant>
bool nests(const T& x, Variant T::*member) {
  return std::visit(
      [](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (is_list<A, T> || Map<A, T>) {
          return !a.empty();
        } else {
          return false;
        }
      },
      x.*member);
}

}  // namespace deep_value_detail

// A copy of a deep value's variant. Each alternative is copied apart and
// moved in: a copy that fails half-way then leaves nothing behind to free
// twice (as libstdc++'s variant copy can).
template <class Variant>
Variant copy_deep(const Variant& v) {
  check_stack();
  return std::visit(
      [](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        A copy = a;
        return Variant(std::in_place_type<A>, std::move(copy));
      },
      v);
}

// Destroys what `root` nests without recursion: the items and mapped values
// of one level that nest others are moved out into a list; each of them is
// taken apart in turn and then dropped with nothing nested left inside.
template <class T, class Variant>
void dismantle(T& root, Variant T::*member) noexcept {
  using deep_value_detail::is_list;
  using deep_value_detail::Map;
  using deep_value_detail::nests;
  auto take_nested = [member](T& x, std::vector<T>& out) {
    std::visit(
        [&](auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (is_list<A, T>) {
            for (T& item : a) {
              if (nests(item, member)) out.push_back(std::move(item));
            }
          } else if constexpr (Map<A, T>) {
            for (auto& entry : a) {
              if (nests(entry.second, member)) out.push_back(std::move(entry.second));
            }
          }
        },
        x.*member);
  };
  try {
    std::vector<T> pending;
    take_nested(root, pending);
    while (!pending.empty()) {
      T next = std::move(pending.back());
      pending.pop_back();
      take_nested(next, pending);
    }
  } catch (...) {
    // No memory for the list: what is left is dropped by recursion.
  }
}

}  // namespace quennic
