/*
 * Compares info values and prints them as text. Printing visits the alternative held, and a list
 * or dict calls append_text again for its elements, all levels appending to the one string of the
 * outermost caller.
 */
#include "sample_set/info_value.hpp"

#include "util/stack_guard.hpp"
#include "util/text.hpp"

namespace quennic {

// The variants compare their kinds first. Two lists or dicts then come back here for each pair of
// elements they compare, so the stack is checked at every level.
bool operator==(const InfoValue& a, const InfoValue& b) {
  check_stack();
  return a.v == b.v;
}

void append_text(std::string& out, const InfoValue& value) {
  check_stack();
  struct Printer {
    std::string& out;
    void operator()(const InfoValue::Null&) const { out += "null"; }
    void operator()(const std::string& s) const {
      out += '"';
      out += s;
      out += '"';
    }
    void operator()(std::int64_t i) const { out += std::to_string(i); }
    void operator()(double d) const { append_float_text(out, d); }
    void operator()(const InfoValue::List& list) const {
      out += '[';
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        append_text(out, list[i]);
      }
      out += ']';
    }
    void operator()(const InfoValue::Dict& dict) const {
      out += '{';
      append_entries(out, dict);
      out += '}';
    }
  };
  std::visit(Printer{out}, value.v);
}

std::string text(const InfoValue& value) {
  std::string out;
  append_text(out, value);
  return out;
}

void append_entries(std::string& out, const InfoMap& map) {
  append_quoted_entries(out, map, [](std::string& o, const InfoValue& v) { append_text(o, v); });
}

}  // namespace quennic
