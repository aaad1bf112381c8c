// One field list per record of the tree: its fields in declared order, each
// with its name and the services that read it. Structural equality, the hash
// feed, the self-equality test and the diagnostic form all read this one
// list (model/expression/structural.hpp), so they cannot disagree.
//
// A record declares its list beside its definition:
//
//   constexpr auto record_fields(const PyRange*) {
//     return fields("PyRange", field<&PyRange::start, kCompared | kFed>("start"),
//                   field<&PyRange::end, kCompared | kFed>("end"));
//   }
#pragma once

#include <tuple>

namespace quennic {

// What reads a field, besides the diagnostic form (which shows every field).
enum FieldUse : unsigned {
  kShown = 0,
  // Structural equality.
  kCompared = 1,
  // The hash feed; a list feeds its length, then its items.
  kFed = 2,
  // The hash feed of a list's items without its length.
  kFedItems = 4,
};

template <auto Member, unsigned Use>
struct Field {
  static constexpr auto member = Member;
  static constexpr unsigned use = Use;
  const char* name;
};

template <class... F>
struct Fields {
  const char* record;
  std::tuple<F...> list;
};

template <auto Member, unsigned Use = kShown>
constexpr Field<Member, Use> field(const char* name) {
  return {name};
}

template <class... F>
constexpr Fields<F...> fields(const char* record, F... f) {
  return {record, {f...}};
}

// Whether the self-equality test looks into a record of type R held in a
// box: only into records that never hold a box of their own kind, since a
// chain of boxes can be as deep as a tree.
template <class R>
inline constexpr bool kSelfEqualLooksIntoBox = false;

// A record with a field list.
template <class R>
concept HasFields = requires {
  record_fields(static_cast<const R*>(nullptr));
};

// Calls f(field) for each field of R's list, in order.
template <HasFields R, class F>
constexpr void for_each_field(F&& f) {
  constexpr auto list = record_fields(static_cast<const R*>(nullptr));
  std::apply([&](auto... each) { (f(each), ...); }, list.list);
}

template <HasFields R>
constexpr const char* record_name() {
  return record_fields(static_cast<const R*>(nullptr)).record;
}

}  // namespace quennic
