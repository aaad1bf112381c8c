/*
 * Checks quantifier lists in two stages. The first looks at the entries alone, for repeated
 * elements and for conditions that reach ahead in the list; the second compares a list with the
 * bound and free elements of the expression it quantifies. Both report a failure through
 * modeling_error.
 */
#include "model/forall/forall.hpp"

#include <algorithm>
#include <utility>

#include "error/error.hpp"
#include "model/name_check.hpp"

namespace quennic {

bool operator==(const Forall& a, const Forall& b) {
  return a.element == b.element && a.condition == b.condition;
}

ForallList forall_list_try_from(std::vector<Forall> entries) {
  ElementSet listed;
  // The element joins the set before its own condition is checked, so a condition may use its own
  // element and earlier ones: (i, i > 0), (j, j < i) passes, while (j, j < i), (i, none) is a
  // scope error.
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
  // These pointers refer into `list` and `elements`, which outlive the messages built from them.
  std::vector<const PyElement*> not_free;
  ElementSet listed;
  for (const Forall& entry : list) {
    listed.insert(entry.element);
    if (elements.bound.contains(entry.element)) bound_listed.push_back(&entry.element);
    if (!elements.free.contains(entry.element)) not_free.push_back(&entry.element);
  }
  // Reported before the other mismatches, since an element that is bound and not free also lands
  // in not_free.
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
  // Both mismatches go into one message: for the list i, k and the free elements i, j, it names j
  // as unlisted and k as not free.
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

}  // namespace quennic
