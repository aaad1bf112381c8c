/*
 * Hands out numeric ids to constraint instances, keyed by constraint name and subscript, from one
 * counter shared by the names. A batch enters through register_defs, which either appends it whole
 * or looks up each subscript and appends those it does not find. The arrays of an Assignment run
 * in parallel, indexed by definition number, and the slots lead from a subscript's hash to that
 * number. The counter is written back only after a batch succeeds, and a conflict cuts the arrays
 * back to their old lengths. Reading back through name_to_ids or debug uses the arrays alone, so
 * it works while the slots are stale.
 */
#include "interpreter/constraint_namespace.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "error/error.hpp"

namespace quennic {

namespace {
[[noreturn]] void fail(std::string message) {
  raise(ErrorKind::InterpreterError, std::move(message));
}

// Whether the subscripts of the batch are scalars (no NaN) in strictly
// ascending order, so that no two of them are equal.
bool strictly_ascending(const ConstraintDefinitions& defs) {
  // The scalar check covers the whole batch first, because the comparison below calls scalar() on
  // each value it meets.
  for (const InstanceDataValue& v : defs.values) {
    if (!v.is_scalar() || std::isnan(v.scalar())) return false;
  }
  for (std::size_t i = 1; i < defs.count; ++i) {
    auto a = defs.subscript(i - 1);
    auto b = defs.subscript(i);
    // Lexicographic comparison: (1, 2) before (1, 3) differs first at k = 1 and passes, while a
    // repeated (1, 3) runs to k == width and fails. A false answer only sends the batch to the
    // path with look-ups, which copes with any order and with repeats.
    std::size_t k = 0;
    while (k < defs.width && a[k].scalar() == b[k].scalar()) ++k;
    if (k == defs.width || !(a[k].scalar() < b[k].scalar())) return false;
  }
  return true;
}

// Only the length of a bounds the loop, so both spans must have the same width; register_defs
// ensures this by refusing a batch of another width.
bool subscripts_equal(std::span<const InstanceDataValue> a, std::span<const InstanceDataValue> b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a[i].total_eq(b[i])) return false;
  }
  return true;
}
}  // namespace

bool operator==(const ConstraintProvenance& a, const ConstraintProvenance& b) {
  // Must come first: the std::get on b below would throw if the two held different alternatives.
  if (a.value.index() != b.value.index()) return false;
  if (a.is_user_input()) {
    const auto& x = std::get<ConstraintSchema>(a.value);
    const auto& y = std::get<ConstraintSchema>(b.value);
    return x.sense == y.sense && x.left == y.left && x.right == y.right;
  }
  const auto& x = std::get<DerivationReason>(a.value);
  const auto& y = std::get<DerivationReason>(b.value);
  if (x.index() != y.index()) return false;
  if (std::holds_alternative<DuplicatedOneHotVariables>(x)) {
    const auto& p = std::get<DuplicatedOneHotVariables>(x);
    const auto& q = std::get<DuplicatedOneHotVariables>(y);
    return p.dec_var_id == q.dec_var_id && p.constraint_id == q.constraint_id;
  }
  return std::get<OtherDerivation>(x).source == std::get<OtherDerivation>(y).source;
}

std::string debug_text(const ConstraintProvenance& p) {
  if (p.is_user_input()) {
    const auto& s = std::get<ConstraintSchema>(p.value);
    return "UserInput(ConstraintSchema { sense: " + std::string(debug_name(s.sense)) +
           ", left: " + debug_text(s.left) + ", right: " + debug_text(s.right) + " })";
  }
  const auto& r = std::get<DerivationReason>(p.value);
  if (std::holds_alternative<DuplicatedOneHotVariables>(r)) {
    const auto& d = std::get<DuplicatedOneHotVariables>(r);
    return "Derived(DuplicatedOneHotVariables { dec_var_id: " + std::to_string(d.dec_var_id) +
           ", constraint_id: " + std::to_string(d.constraint_id) + " })";
  }
  std::string out = "Derived(Other { source: \"";
  for (char c : std::get<OtherDerivation>(r).source) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\" })";
}

std::string subscript_debug(std::span<const InstanceDataValue> s) {
  std::string out = "ConstraintSubscript([";
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i) out += ", ";
    out += s[i].debug();
  }
  return out + "])";
}

std::uint64_t subscript_hash(std::span<const InstanceDataValue> s) {
  // The length seeds the hash and each value continues from the hash so far. Stored hashes are
  // reused when slots are rebuilt, so a look-up must hash in the same way.
  std::uint64_t h = 0x84222325cbf29ce4ull ^ s.size();
  for (const InstanceDataValue& v : s) h = v.total_hash(h);
  return h;
}

// Linear probing from the hash's home slot. The mask needs a power-of-two table, and the loop ends
// only because insert_slot and ensure_slots leave empty slots. Equal hashes are confirmed by
// comparing the values.
std::ptrdiff_t ConstraintNamespace::Assignment::find(std::span<const InstanceDataValue> s,
                                                     std::uint64_t hash) const {
  if (slots.empty()) return -1;
  std::size_t mask = slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    std::uint32_t slot = slots[i];
    if (slot == 0) return -1;
    std::size_t def = slot - 1;
    if (hashes[def] == hash && subscripts_equal(subscript(def), s)) {
      return static_cast<std::ptrdiff_t>(def);
    }
  }
}

void ConstraintNamespace::Assignment::insert_slot(std::size_t def) {
  // Keeps the table at most half full. The definition is already in the arrays, so count()
  // includes it: with 16 slots the seventh fits (8 * 2 = 16), and the eighth (9 * 2 = 18) doubles
  // the table to 32.
  if ((count() + 1) * 2 > slots.size()) rebuild_slots(std::max<std::size_t>(16, slots.size() * 2));
  std::size_t mask = slots.size() - 1;
  std::size_t i = hashes[def] & mask;
  while (slots[i] != 0) i = (i + 1) & mask;
  slots[i] = static_cast<std::uint32_t>(def + 1);
}

// The capacity must be a power of two greater than count(), or the mask or the search for an empty
// slot fails.
void ConstraintNamespace::Assignment::rebuild_slots(std::size_t capacity) {
  slots.assign(capacity, 0);
  std::size_t mask = capacity - 1;
  for (std::size_t def = 0; def < count(); ++def) {
    std::size_t i = hashes[def] & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = static_cast<std::uint32_t>(def + 1);
  }
}

void ConstraintNamespace::Assignment::ensure_slots() {
  if (!slots_stale) return;
  slots_stale = false;
  // Rounded up to a power of two for the mask: 100 definitions ask for 202 slots and get 256.
  rebuild_slots(std::max<std::size_t>(16, std::bit_ceil(2 * count() + 2)));
}

void ConstraintNamespace::Assignment::truncate(std::size_t defs, std::size_t provs) {
  values.resize(defs * width);
  ids.resize(defs);
  hashes.resize(defs);
  provenance_index.resize(defs);
  stamps.resize(defs);
  provenances.resize(provs);
  // Dropped definitions cannot just have their slots zeroed, since that would cut the probe runs
  // of others that passed over them; all slots are made again from the remaining hashes.
  rebuild_slots(slots.size());
}

ConstraintNamespace::Registration ConstraintNamespace::register_defs(
    const std::string& name, const ConstraintDefinitions& defs) {
  auto [it, added] = table_.try_emplace(name);
  if (added) order_.push_back(name);
  Assignment& a = it->second;
  Registration out;
  // The name is already entered here, so after an empty batch name_to_ids gives an empty list
  // instead of an unknown name.
  if (defs.count == 0) return out;

  // A name without instances takes its width from the batch. Later batches must match it, because
  // the values lie in one flat array cut by width.
  std::size_t expected = a.count() ? a.width : defs.width;
  if (defs.width != expected) {
    fail("Constraint '" + name + "' has given different sizes of subscripts; expected " +
         std::to_string(expected) + ", but got " + std::to_string(defs.width) + " (" +
         subscript_debug(defs.subscript(0)) + ")");
  }
  // Slots hold the definition number plus one in 32 bits, so the total must stay below that limit.
  // The check precedes any append.
  if (a.count() + defs.count >= std::numeric_limits<std::uint32_t>::max()) {
    raise(ErrorKind::MemoryError, "too many instances of constraint '" + name + "'");
  }
  a.width = expected;

  const std::size_t old_defs = a.count();
  const std::size_t old_provs = a.provenances.size();
  // Despite its name, last_id_ is the next free id: at 5, three new subscripts get 5, 6 and 7, and
  // it becomes 8.
  std::uint64_t next = last_id_;
  out.ids.resize(defs.count);
  out.first.assign(defs.count, true);
  const std::uint64_t batch = ++batch_;

  if (old_defs == 0 && strictly_ascending(defs)) {
    // The first batch of the name, its subscripts distinct: every one is new
    // and gets the next id, with no look-up.
    a.values.insert(a.values.end(), defs.values.begin(), defs.values.end());
    a.ids.reserve(defs.count);
    a.hashes.reserve(defs.count);
    a.provenance_index.reserve(defs.count);
    a.stamps.assign(defs.count, batch);
    const ConstraintProvenance* pushed = nullptr;
    for (std::size_t i = 0; i < defs.count; ++i) {
      const ConstraintProvenance& prov = defs.provenance(i);
      // Neighbouring equal provenances share one entry: A, A, B, A is stored as A, B, A with
      // indices 0, 0, 1, 2. The address test spares comparing whole expressions when one
      // provenance serves the batch.
      if (&prov != pushed && (a.provenances.empty() || !(a.provenances.back() == prov))) {
        a.provenances.push_back(prov);
      }
      pushed = &prov;
      a.ids.push_back(next);
      a.hashes.push_back(subscript_hash(defs.subscript(i)));
      a.provenance_index.push_back(static_cast<std::uint32_t>(a.provenances.size() - 1));
      out.ids[i] = next++;
    }
    a.slots.clear();
    a.slots_stale = true;
    last_id_ = next;
    return out;
  }
  // Without this, a look-up after a fast first batch would meet an empty table and give known
  // subscripts new ids.
  a.ensure_slots();

  for (std::size_t i = 0; i < defs.count; ++i) {
    auto s = defs.subscript(i);
    const ConstraintProvenance& prov = defs.provenance(i);
    std::uint64_t h = subscript_hash(s);
    std::ptrdiff_t found = a.find(s, h);
    if (found >= 0) {
      const ConstraintProvenance& existing = a.provenances[a.provenance_index[found]];
      if (!(existing == prov)) {
        // The message is built before the truncation, since existing may refer to an entry added
        // by this very batch.
        std::string message = "Constraint '" + name + "' already has subscript " +
                              subscript_debug(s) +
                              " with conflicting definion!\n    old: " + debug_text(existing) +
                              "\n    new: " + debug_text(prov);
        // Stamps already set on older definitions stay, harmlessly: the batch number is not used
        // again.
        a.truncate(old_defs, old_provs);
        fail(std::move(message));
      }
      out.ids[i] = a.ids[found];
      // A definition stamped by an earlier batch is first here; a second mention finds the current
      // stamp and gives false.
      out.first[i] = a.stamps[found] != batch;
      a.stamps[found] = batch;
      continue;
    }
    // Shares only with entries of this batch; the size test also keeps back() off an empty list.
    if (a.provenances.size() == old_provs || !(a.provenances.back() == prov)) {
      a.provenances.push_back(prov);
    }
    a.values.insert(a.values.end(), s.begin(), s.end());
    a.ids.push_back(next++);
    a.hashes.push_back(h);
    a.provenance_index.push_back(static_cast<std::uint32_t>(a.provenances.size() - 1));
    a.stamps.push_back(batch);
    // Entered at once, so that a repeat later in the same batch finds it.
    a.insert_slot(a.count() - 1);
    out.ids[i] = a.ids.back();
  }
  last_id_ = next;
  return out;
}

std::vector<RegisteredInstance> ConstraintNamespace::name_to_ids(const std::string& name) const {
  auto it = table_.find(name);
  if (it == table_.end()) fail("Unknown constraint name '" + name + "'");
  const Assignment& a = it->second;
  std::vector<RegisteredInstance> out;
  out.reserve(a.count());
  for (std::size_t d = 0; d < a.count(); ++d) {
    // The span and the pointer refer into the arrays of this name, so a later registration under
    // it may invalidate them.
    out.push_back({a.subscript(d), a.ids[d], &a.provenances[a.provenance_index[d]]});
  }
  return out;
}

std::string ConstraintNamespace::debug() const {
  std::string out = "ConstraintNamespace { last_id: " + std::to_string(last_id_) + ", table: {";
  bool first_name = true;
  // Walks order_ because the unordered map has no fixed order, which keeps the text repeatable.
  for (const std::string& name : order_) {
    const Assignment& a = table_.at(name);
    if (!first_name) out += ", ";
    first_name = false;
    out += "\"" + name + "\": {";
    for (std::size_t d = 0; d < a.count(); ++d) {
      if (d) out += ", ";
      out += subscript_debug(a.subscript(d)) + ": " + std::to_string(a.ids[d]);
    }
    out += "}";
  }
  return out + "} }";
}

}  // namespace quennic
