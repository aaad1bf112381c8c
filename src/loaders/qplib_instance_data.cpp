/*
 * Splits a parsed QPLIB file by variable kind and by pair of kinds. Positions first gives each
 * variable a kind and a running number within it, and the later steps translate the file's
 * variable indices through that table. The objective's quadratic terms form one record;
 * constraints are appended in order, one record to each store of the type, so that record c
 * belongs to constraint c.
 */
#include "loaders/qplib_instance_data.hpp"

#include <span>

namespace quennic::qplib {
namespace {

// Each variable's kind (0 binary, 1 integer, 2 continuous) and position
// within it.
struct Positions {
  std::vector<std::uint8_t> kind;
  std::vector<std::uint64_t> position;
  std::array<std::uint64_t, kKinds> sizes{};

  explicit Positions(const std::vector<VarType>& types) {
    kind.reserve(types.size());
    position.reserve(types.size());
    for (VarType t : types) {
      std::uint8_t k = t == VarType::Binary ? 0 : t == VarType::Integer ? 1 : 2;
      kind.push_back(k);
      // Hands out the position and counts the kind in one step: the types binary, continuous,
      // binary give the kinds 0, 2, 0, the positions 0, 0, 1 and the sizes {2, 0, 1}.
      position.push_back(sizes[k]++);
    }
  }
};

// The table holds pairs with a <= b only: (0, 2) gives 4, while (2, 0) gives kPairs, which is past
// the end of the stores. Callers must order the kinds first.
std::size_t pair_index(std::size_t a, std::size_t b) {
  for (std::size_t p = 0; p < kPairs; ++p) {
    if (kPairKinds[p] == std::pair(a, b)) return p;
  }
  return kPairs;
}

// Appends one record of quadratic terms (sorted by key). Every value is
// halved: a file's quadratic part is (1/2) times the sum of its entries'
// terms, off-diagonal entries included (the published QPLIB optima are
// reached only so).
void add_record(QuadraticCoefficients& q, const Positions& at,
                std::span<const QuadraticEntry> terms, InterruptPoll& poll) {
  for (const QuadraticEntry& t : terms) {
    poll.step();
    double value = t.value / 2;
    std::size_t ka = at.kind[t.first];
    std::size_t kb = at.kind[t.second];
    PositionPair positions{at.position[t.first], at.position[t.second]};
    // Kinds and positions are swapped together so that each position stays with its kind: a
    // continuous variable at 4 times a binary one at 1 is stored under "br" as (1, 4).
    if (kb < ka) {
      std::swap(ka, kb);
      std::swap(positions.first, positions.second);
    }
    Groups<PositionPair>& g = q.pairs[pair_index(ka, kb)];
    g.values.push_back(value);
    g.columns.push_back(positions);
  }
  for (auto& g : q.pairs) g.offsets.push_back(g.values.size());
}

void add_record(LinearCoefficients& l, const Positions& at, std::span<const LinearEntry> terms,
                InterruptPoll& poll) {
  for (const LinearEntry& t : terms) {
    poll.step();
    Groups<std::uint64_t>& g = l.kinds[at.kind[t.index]];
    g.values.push_back(t.value);
    g.columns.push_back(at.position[t.index]);
  }
  for (auto& g : l.kinds) g.offsets.push_back(g.values.size());
}

// One record per constraint from entries sorted by constraint.
template <class Coefficients, class Entry, class Term>
void add_records(Coefficients& out, const Positions& at, const std::vector<Entry>& entries,
                 std::uint64_t constraints, std::vector<Term>& scratch, InterruptPoll& poll) {
  // k runs on across constraints, so the entries are passed over once. Entries of the constraints
  // 0, 0, 2 give records of 2, 0 and 1 terms. The order matters: an entry with a smaller
  // constraint than the one before it would stop k for good.
  std::size_t k = 0;
  for (std::uint64_t c = 0; c < constraints; ++c) {
    poll.step();
    scratch.clear();
    for (; k < entries.size() && entries[k].constraint == c; ++k)
      scratch.push_back(entries[k].term);
    add_record(out, at, scratch, poll);
  }
}

void gather_bounds(const QplibFile& file, const Positions& at, std::size_t kind,
                   std::vector<double>& lower, std::vector<double>& upper) {
  // Walks the variables in the order in which Positions numbered them, so each bound lands at its
  // variable's position.
  for (std::uint64_t v = 0; v < file.num_vars; ++v) {
    if (at.kind[v] != kind) continue;
    lower.push_back(file.lower_bounds[v]);
    upper.push_back(file.upper_bounds[v]);
  }
}

}  // namespace

InstanceData InstanceData::gen_instance_data(const QplibFile& file, InterruptCheck check) {
  InterruptPoll poll(check);
  InstanceData data;
  const Positions at(file.var_types);
  data.sizes = at.sizes;
  gather_bounds(file, at, 1, data.li, data.ui);
  gather_bounds(file, at, 2, data.lr, data.ur);
  add_record(data.q0, at, file.objective_quadratic, poll);
  for (std::size_t k = 0; k < kKinds; ++k) {
    data.b0[k].assign(at.sizes[k], file.objective_linear_default);
  }
  // Listed coefficients overwrite the default, so this must follow the fill above. For a variable
  // listed twice the last entry holds.
  for (const LinearEntry& e : file.objective_linear) {
    data.b0[at.kind[e.index]][at.position[e.index]] = e.value;
  }
  const ProblemType type = file.problem_type;
  if (type.quadratic_constraints()) {
    std::vector<QuadraticEntry> scratch;
    add_records(data.constraint_quadratic, at, file.constraint_quadratic, file.num_constrs, scratch,
                poll);
  }
  if (type.has_constraints()) {
    std::vector<LinearEntry> scratch;
    add_records(data.constraint_linear, at, file.constraint_linear, file.num_constrs, scratch,
                poll);
  }
  data.constr_c_l = file.constraint_lower.values;
  data.gte_idx = file.constraint_lower.indices;
  data.constr_c_u = file.constraint_upper.values;
  data.lte_idx = file.constraint_upper.indices;
  data.name = file.name;
  data.num_constrs = file.num_constrs;
  data.objective_constant = file.objective_constant;
  data.sense = file.sense;
  return data;
}

}  // namespace quennic::qplib
