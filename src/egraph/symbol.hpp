// Interned symbols: one process-wide table of texts. Equal texts get the same
// symbol, the text can be read back without locking, and entries live as long
// as the process. Interning is safe from several threads at once.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace quennic::egraph {

class Symbol {
 public:
  // The symbol of the empty text.
  Symbol();
  static Symbol intern(std::string_view text);

  // The number of the symbol: the order in which texts were first interned.
  // It identifies the text within this process only; nothing that orders work
  // may depend on it.
  std::uint32_t number() const { return entry_->number; }
  const std::string& text() const { return entry_->text; }

  // The symbol as one pointer-sized value, for compact storage.
  const void* handle() const { return entry_; }
  static Symbol from_handle(const void* h) { return Symbol(static_cast<const Entry*>(h)); }

  friend bool operator==(Symbol a, Symbol b) { return a.entry_ == b.entry_; }
  // By text, so that orders do not depend on which text was interned first.
  friend std::strong_ordering operator<=>(Symbol a, Symbol b);

 private:
  struct Entry {
    std::string text;
    std::uint32_t number;
  };
  friend class SymbolTable;
  explicit Symbol(const Entry* entry) : entry_(entry) {}
  const Entry* entry_;
};

// A pattern variable: a symbol whose text is "?" and a name. A default Var
// is no variable.
class Var {
 public:
  Var() = default;
  // PatternError unless `text` is "?" followed by at least one character.
  static Var parse(std::string_view text);
  static bool is_var_text(std::string_view text) { return text.size() >= 2 && text[0] == '?'; }
  std::string text() const { return handle_ ? Symbol::from_handle(handle_).text() : ""; }
  friend bool operator==(Var a, Var b) { return a.handle_ == b.handle_; }

 private:
  explicit Var(Symbol s) : handle_(s.handle()) {}
  const void* handle_ = nullptr;
};

}  // namespace quennic::egraph
