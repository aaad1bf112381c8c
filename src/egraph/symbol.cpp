/*
 * Stores each distinct text once, so symbols compare equal by entry pointer alone. Interning goes
 * through a single table that looks up or adds an entry under a mutex. Entries are never changed
 * or removed, which lets text be read without the lock.
 */
#include "egraph/symbol.hpp"

#include <deque>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "egraph/id.hpp"

namespace quennic::egraph {

class SymbolTable {
 public:
  static SymbolTable& get() {
    static SymbolTable table;
    return table;
  }
  // Runs while get() is still initialising the table, so it must not call get() or the default
  // Symbol constructor.
  SymbolTable() { empty_ = intern("").entry_; }
  Symbol empty() const { return Symbol(empty_); }
  Symbol intern(std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = index_.find(text); it != index_.end()) return Symbol(it->second);
    if (entries_.size() >= std::numeric_limits<std::uint32_t>::max()) {
      throw EngineError("the symbol table is full");
    }
    // A deque never moves its entries, so the views and pointers stay valid.
    const Symbol::Entry& e = entries_.emplace_back(
        Symbol::Entry{std::string(text), static_cast<std::uint32_t>(entries_.size())});
    // The key must view the stored text, since the caller's buffer may not outlive the call.
    index_.emplace(std::string_view(e.text), &e);
    return Symbol(&e);
  }

 private:
  std::mutex mutex_;
  std::deque<Symbol::Entry> entries_;
  std::unordered_map<std::string_view, const Symbol::Entry*> index_;
  const Symbol::Entry* empty_ = nullptr;
};

Symbol::Symbol() : Symbol(SymbolTable::get().empty()) {}

Symbol Symbol::intern(std::string_view text) {
  return SymbolTable::get().intern(text);
}

std::strong_ordering operator<=>(Symbol a, Symbol b) {
  if (a.entry_ == b.entry_) return std::strong_ordering::equal;
  // Different entries hold different texts, so this never yields equal.
  return a.text().compare(b.text()) <=> 0;
}

Var Var::parse(std::string_view text) {
  if (!is_var_text(text)) {
    throw PatternError("not a pattern variable: \"" + std::string(text) + "\"");
  }
  return Var(Symbol::intern(text));
}

}  // namespace quennic::egraph
