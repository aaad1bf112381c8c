// A substitution: the classes that a match binds to the variables of its
// pattern.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "egraph/id.hpp"
#include "egraph/symbol.hpp"

namespace quennic::egraph {

class Subst {
 public:
  static constexpr std::size_t kCapacity = 8;

  Subst() = default;
  // One slot per variable, in order, none bound yet.
  explicit Subst(std::span<const Var> vars) : size_(vars.size()) {
    if (vars.size() > kCapacity) throw PatternError("a pattern has more than 8 variables");
    std::copy(vars.begin(), vars.end(), vars_.begin());
    ids_.fill(kNoId);
  }

  std::optional<Id> get(Var v) const {
    for (std::size_t k = 0; k < size_; ++k) {
      if (vars_[k] == v && ids_[k] != kNoId) return ids_[k];
    }
    return std::nullopt;
  }
  // The class bound to `v`; EngineError when it is not bound.
  Id operator[](Var v) const {
    if (auto id = get(v)) return *id;
    throw EngineError("unbound pattern variable " + v.text());
  }

  std::size_t size() const { return size_; }
  Var var(std::size_t slot) const { return vars_[slot]; }
  Id slot(std::size_t slot) const { return ids_[slot]; }
  void set_slot(std::size_t slot, Id id) { ids_[slot] = id; }

 private:
  std::array<Var, kCapacity> vars_{};
  std::size_t size_ = 0;
  std::array<Id, kCapacity> ids_{};
};

// One match: the class where the pattern's root matched, and the bindings;
// `newest` is the latest epoch in which something the match read changed
// (see Pattern).
struct Match {
  Id eclass;
  Subst subst;
  std::uint32_t newest = 0;
};

}  // namespace quennic::egraph
