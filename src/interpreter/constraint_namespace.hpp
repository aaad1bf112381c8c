// The constraint namespace: OMMX constraint ids per constraint name and
// instance subscript, stable across evaluations of one interpreter.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "interpreter/instance_data.hpp"
#include "model/constraint/constraint.hpp"

namespace quennic {

// The values of the forall elements of one instance (or the scalars of a
// derived constraint).
using ConstraintSubscript = std::vector<InstanceDataValue>;

struct ConstraintSchema {
  PyConstraintSense sense;
  Expression left;
  Expression right;
};
struct DuplicatedOneHotVariables {
  std::uint64_t dec_var_id;
  std::uint64_t constraint_id;
};
struct OtherDerivation {
  std::string source;
};
using DerivationReason = std::variant<DuplicatedOneHotVariables, OtherDerivation>;

// Where a constraint instance came from: derived by the interpreter, or
// written in the model.
struct ConstraintProvenance {
  std::variant<DerivationReason, ConstraintSchema> value;
  bool is_user_input() const { return std::holds_alternative<ConstraintSchema>(value); }
};
bool operator==(const ConstraintProvenance& a, const ConstraintProvenance& b);
std::string debug_text(const ConstraintProvenance& p);
// "ConstraintSubscript([Scalar(1.0), ...])"
std::string subscript_debug(std::span<const InstanceDataValue> s);

// A batch of definitions for one name: `count` subscripts of `width` values
// each, stored one after another, and either one provenance shared by all
// or one per definition.
struct ConstraintDefinitions {
  std::size_t width = 0;
  std::size_t count = 0;
  std::vector<InstanceDataValue> values;
  std::vector<ConstraintProvenance> provenances;

  std::span<const InstanceDataValue> subscript(std::size_t i) const {
    return {values.data() + i * width, width};
  }
  const ConstraintProvenance& provenance(std::size_t i) const {
    return provenances.size() == 1 ? provenances[0] : provenances[i];
  }
};

struct RegisteredInstance {
  std::span<const InstanceDataValue> subscript;
  std::uint64_t id;
  const ConstraintProvenance* provenance;
};

class ConstraintNamespace {
 public:
  struct Registration {
    // One id per definition, in input order.
    std::vector<std::uint64_t> ids;
    // Whether the definition is the first of its subscript in this batch;
    // a repeated one names the same instance again.
    std::vector<bool> first;
  };

  std::uint64_t last_id() const { return last_id_; }

  // Registers a batch under `name`: an existing subscript with an equal
  // definition keeps its id, a new one gets the next id. All or nothing:
  // "... has given different sizes of subscripts ..." and "... conflicting
  // definion! ..." register nothing.
  Registration register_defs(const std::string& name, const ConstraintDefinitions& defs);

  // Every registered instance of the name, in registration order;
  // "Unknown constraint name '{}'".
  std::vector<RegisteredInstance> name_to_ids(const std::string& name) const;

  std::string debug() const;

 private:
  struct Assignment {
    std::size_t width = 0;
    std::vector<InstanceDataValue> values;  // width per definition
    std::vector<std::uint64_t> ids;
    std::vector<std::uint64_t> hashes;
    std::vector<std::uint32_t> provenance_index;
    // The batch that last named each definition.
    std::vector<std::uint64_t> stamps;
    std::vector<ConstraintProvenance> provenances;
    std::vector<std::uint32_t> slots;  // open addressing: definition + 1, 0 empty
    // Set when definitions were added without their slots (a first batch
    // known to be distinct): the slots are made before the next look-up.
    bool slots_stale = false;

    std::size_t count() const { return ids.size(); }
    std::span<const InstanceDataValue> subscript(std::size_t i) const {
      return {values.data() + i * width, width};
    }
    // The definition with this subscript, or -1.
    std::ptrdiff_t find(std::span<const InstanceDataValue> s, std::uint64_t hash) const;
    void insert_slot(std::size_t def);
    void rebuild_slots(std::size_t capacity);
    void ensure_slots();
    void truncate(std::size_t defs, std::size_t provenances);
  };

  std::uint64_t last_id_ = 0;
  std::uint64_t batch_ = 0;
  std::vector<std::string> order_;  // names in first-registration order
  std::unordered_map<std::string, Assignment> table_;
};

std::uint64_t subscript_hash(std::span<const InstanceDataValue> s);

}  // namespace quennic
