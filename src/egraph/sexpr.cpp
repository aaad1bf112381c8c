/*
 * Parses a text into a tree by recursive descent over one shared position. read_top reads a single
 * term and rejects leftovers; read handles a term and calls itself for each child, while read_word
 * cuts out the words. Errors leave as PatternError with the current offset.
 */
#include "egraph/sexpr.hpp"

#include <cctype>

#include "egraph/id.hpp"

namespace quennic::egraph {

namespace {

constexpr int kMaxDepth = 256;

bool is_blank(char c) {
  // The cast matters: isspace is undefined for negative char values.
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool ends_word(char c) {
  return is_blank(c) || c == '(' || c == ')';
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  SExpr read_top() {
    SExpr e = read(0);
    skip_blanks();
    if (pos_ != text_.size()) fail("text after the term");
    return e;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw PatternError("cannot read pattern \"" + std::string(text_) + "\": " + what +
                       " at offset " + std::to_string(pos_));
  }
  void skip_blanks() {
    while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
  }

  // Needs pos_ inside the text, which read checks before each call. Quotes stay part of the word.
  std::string read_word() {
    std::size_t start = pos_;
    if (text_[pos_] == '\'') {
      ++pos_;
      // In 'it's ok' the inner quote is followed by s and does not close the word; the last one,
      // at the end, does.
      while (pos_ < text_.size() &&
             !(text_[pos_] == '\'' && (pos_ + 1 == text_.size() || ends_word(text_[pos_ + 1])))) {
        ++pos_;
      }
      if (pos_ < text_.size()) ++pos_;  // the closing quote
    } else {
      while (pos_ < text_.size() && !ends_word(text_[pos_])) ++pos_;
    }
    return std::string(text_.substr(start, pos_ - start));
  }

  SExpr read(int depth) {
    skip_blanks();
    if (pos_ == text_.size()) fail("unexpected end");
    if (text_[pos_] == ')') fail("unexpected ')'");
    if (text_[pos_] != '(') return SExpr{read_word(), {}};
    // Bounds the recursion: the outermost list has depth 0, so 256 nested lists pass and the 257th
    // fails.
    if (depth >= kMaxDepth) fail("nesting too deep");
    ++pos_;
    skip_blanks();
    if (pos_ == text_.size()) fail("unexpected end");
    if (text_[pos_] == '(' || text_[pos_] == ')') fail("a list must start with a word");
    SExpr e{read_word(), {}};
    while (true) {
      skip_blanks();
      if (pos_ == text_.size()) fail("missing ')'");
      if (text_[pos_] == ')') break;
      e.children.push_back(read(depth + 1));
    }
    ++pos_;
    return e;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

SExpr parse_sexpr(std::string_view text) {
  return Reader(text).read_top();
}

}  // namespace quennic::egraph
