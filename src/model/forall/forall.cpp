#include "model/forall/forall.hpp"

#include <algorithm>
#include <utility>

#include "error/error.hpp"
#include "model/name_check.hpp"
#include "model/print/printer.hpp"

namespace quennic {

bool operator==(const Forall& a, const Forall& b) {
  return a.element == b.element && a.condition == b.condition;
}

ForallList forall_list_try_from(std::vector<Forall> entries) {
  ElementSet listed;
  for (const Forall& entry : entries) {
    if (!listed.insert(entry.element).second) modeling_error("forall has duplicated indices");
    if (!entry.condition) continue;
    Elements used = extract_elements_conditional_expr(*entry.condition);
    for (const PyElement& e : used.free) {
      if (!listed.contains(e)) modeling_error("forall scope error");
    }
  }
  return entries;
}

namespace {

std::string join_names(const std::vector<const PyElement*>& elements) {
  std::string out;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += ", ";
    out += elements[i]->name;
  }
  return out;
}

}  // namespace

void validate_forall(const ForallList& list, const Elements& elements) {
  // Names in messages follow the list, or the name order for elements the
  // list does not hold.
  std::vector<const PyElement*> bound_listed;
  std::vector<const PyElement*> not_free;
  ElementSet listed;
  for (const Forall& entry : list) {
    listed.insert(entry.element);
    if (elements.bound.contains(entry.element)) bound_listed.push_back(&entry.element);
    if (!elements.free.contains(entry.element)) not_free.push_back(&entry.element);
  }
  if (!bound_listed.empty()) {
    modeling_error(
        "Invalid forall -- Elements in forall list are already associated with operators in the "
        "expression: " +
        join_names(bound_listed));
  }
  std::vector<const PyElement*> unlisted;
  for (const PyElement& e : elements.free) {
    if (!listed.contains(e)) unlisted.push_back(&e);
  }
  if (unlisted.empty() && not_free.empty()) return;
  std::ranges::sort(unlisted, {}, [](const PyElement* e) { return e->name; });
  std::string msg = "Invalid forall:";
  if (!unlisted.empty()) {
    msg += "\nExpression contained elements not used in the forall list or any operator: ";
    msg += join_names(unlisted);
  }
  if (!not_free.empty()) {
    msg +=
        "\nForall list contained elements not in expression or already associated with "
        "operators: ";
    msg += join_names(not_free);
  }
  modeling_error(std::move(msg));
}

std::string to_text(const Forall& entry) {
  std::string element = print(entry.element, PrintMode::Text);
  if (!entry.condition) return element;
  std::string out = "(";
  out += element;
  out += ", ";
  out += print(*entry.condition, PrintMode::Text);
  out += ')';
  return out;
}

std::string to_text(const ForallList& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    out += to_text(list[i]);
  }
  out += ']';
  return out;
}

std::string condition_latex(const ConditionalExpr& c) {
  const OptText& custom = c.kind() == CondKind::ComparisonOp ? c.get<ComparisonOp>().custom_latex
                                                             : c.get<LogicalOp>().custom_latex;
  return custom ? *custom : print(c, PrintMode::Latex);
}

namespace {

// The LaTeX of what an element runs over. The element and operand printers
// already use an object's custom LaTeX when it has one.
std::string set_latex(const Set& set) {
  return std::visit(Overloaded{
                        [](const PyRange& r) {
                          std::string out = "\\left\\{";
                          out += print(r.start, PrintMode::Latex);
                          out += ",\\ldots,";
                          out += print(sub(r.end, literal(std::int64_t{1})), PrintMode::Latex);
                          out += "\\right\\}";
                          return out;
                        },
                        [](const PyPlaceholder& p) { return print(p, PrintMode::Latex); },
                        [](const Box<PyElement>& e) { return print(*e, PrintMode::Latex); },
                        [](const PySubscript& s) { return print(s, PrintMode::Latex); },
                    },
                    set);
}

}  // namespace

std::string latex_string(const Forall& entry) {
  std::string e = print(entry.element, PrintMode::Latex);
  std::string s = set_latex(entry.element.belong_to);
  std::string out = "\\forall ";
  out += e;
  if (!entry.condition) {
    out += " \\in ";
    out += s;
    return out;
  }
  out += " \\in \\left\\{";
  out += e;
  out += " \\in ";
  out += s;
  out += " \\mid ";
  out += condition_latex(*entry.condition);
  out += " \\right\\}";
  return out;
}

std::string latex_string(const ForallList& list) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ' ';
    out += latex_string(list[i]);
  }
  return out;
}

}  // namespace quennic
