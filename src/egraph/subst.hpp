// A substitution: the classes that a match binds to the pattern variables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "egraph/id.hpp"
#include "egraph/symbol.hpp"

namespace quennic::egraph {

class Subst {
 public:
  static constexpr std::size_t kCapacity = 16;

  // One slot per variable, in order, none bound yet.
  static Subst with_vars(std::span<const Var> vars) {
    if (vars.size() > kCapacity) throw PatternError("a pattern has more than 16 variables");
    Subst s;
    for (Var v : vars) s.items_[s.size_++] = {v, kNoId};
    return s;
  }

  std::optional<Id> get(Var v) const {
    for (std::size_t k = 0; k < size_; ++k) {
      if (items_[k].first == v && items_[k].second != kNoId) return items_[k].second;
    }
    return std::nullopt;
  }
  // The class bound to `v`; EngineError when it is not bound.
  Id operator[](Var v) const {
    if (auto id = get(v)) return *id;
    throw EngineError("unbound pattern variable " + v.text());
  }

  std::size_t size() const { return size_; }
  Var var(std::size_t slot) const { return items_[slot].first; }
  Id slot(std::size_t slot) const { return items_[slot].second; }
  void set_slot(std::size_t slot, Id id) { items_[slot].second = id; }

 private:
  std::array<std::pair<Var, Id>, kCapacity> items_{};
  std::uint8_t size_ = 0;
};

// The substitutions found in one class.
struct SearchMatches {
  Id eclass;
  std::vector<Subst> substs;
};

}  // namespace quennic::egraph
