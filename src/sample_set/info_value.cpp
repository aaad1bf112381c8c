#include "sample_set/info_value.hpp"

#include "util/stack_guard.hpp"
#include "util/text.hpp"

namespace quennic {

InfoValue::InfoValue(const InfoValue& other) {
  check_stack();
  // A list or dict is copied apart and moved in: a copy that fails half-way
  // then leaves nothing behind to free twice.
  if (const auto* list = std::get_if<List>(&other.v)) {
    List copy = *list;
    v = std::move(copy);
  } else if (const auto* dict = std::get_if<Dict>(&other.v)) {
    Dict copy = *dict;
    v = std::move(copy);
  } else {
    v = other.v;
  }
}

InfoValue& InfoValue::operator=(const InfoValue& other) {
  if (this != &other) *this = InfoValue(other);
  return *this;
}

void InfoValue::take_nested(std::vector<InfoValue>& out) {
  auto nests = [](const InfoValue& x) {
    const auto* list = std::get_if<List>(&x.v);
    const auto* dict = std::get_if<Dict>(&x.v);
    return (list && !list->empty()) || (dict && !dict->empty());
  };
  if (auto* list = std::get_if<List>(&v)) {
    for (InfoValue& item : *list) {
      if (nests(item)) out.push_back(std::move(item));
    }
  } else if (auto* dict = std::get_if<Dict>(&v)) {
    for (auto& entry : *dict) {
      if (nests(entry.second)) out.push_back(std::move(entry.second));
    }
  }
}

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
