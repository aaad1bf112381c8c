/*
 * Splits a parsed MPS file into arrays by column kind: bounds and objective coefficients by a
 * column's position within its kind, row coefficients in one offset-indexed store for each kind.
 * One pass over the rows fills the right-hand sides, the index lists and these stores together, so
 * that a row number p means the same row in b, in the index lists and in the offsets.
 */
#include "loaders/mps_instance_data.hpp"

#include <limits>

namespace quennic::mps {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Bounds of one kind's columns. A column without bounds lies in [0, +inf);
// a negative upper bound without lower bound frees the lower bound.
void gather_bounds(const Mps& mps, const std::vector<std::uint32_t>& columns, KindData& kind) {
  kind.lower.assign(columns.size(), 0.0);
  kind.upper.assign(columns.size(), kInfinity);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& c = mps.columns[columns[i]];
    if (c.upper) kind.upper[i] = *c.upper;
    if (c.lower) {
      kind.lower[i] = *c.lower;
    } else if (c.upper && *c.upper < 0.0) {
      // With the upper bound -5 the default lower bound 0 would leave the empty range [0, -5]; the
      // column gets (-inf, -5] instead. An upper bound of 0 keeps the lower bound 0.
      kind.lower[i] = -kInfinity;
    }
  }
}

// Objective coefficients of one kind's columns, 0.0 where a column has none.
std::vector<double> gather_objective(const Mps& mps, const std::vector<std::uint32_t>& columns) {
  std::vector<double> objective(columns.size(), 0.0);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& c = mps.columns[columns[i]];
    if (c.objective) objective[i] = *c.objective;
  }
  return objective;
}

}  // namespace

InstanceData InstanceData::from_mps(const Mps& mps, InterruptCheck check) {
  InterruptPoll poll(check);
  InstanceData data;
  data.name = mps.name;
  data.sense = mps.sense;
  data.objective_constant = mps.objective_constant;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::vector<std::uint32_t>& columns = mps.kinds[k];
    KindData& kind = data.kinds[k];
    kind.size = columns.size();
    // Empty bound vectors are what later keeps bound keys for binary columns out of the
    // instance-data dict.
    if (k != static_cast<std::size_t>(ColumnKind::Binary)) gather_bounds(mps, columns, kind);
    kind.objective = gather_objective(mps, columns);
    kind.rows.offsets.reserve(mps.rows.size() + 1);
  }
  data.b.reserve(mps.rows.size());
  for (std::uint64_t p = 0; p < mps.rows.size(); ++p) {
    poll.step();
    const Row& row = mps.rows[p];
    data.b.push_back(row.rhs.value_or(0.0));
    if (row.equal) {
      data.eq_idx.push_back(p);
    } else if (row.less) {
      data.lte_idx.push_back(p);
    } else if (row.greater) {
      data.gte_idx.push_back(p);
    }
    for (const Coefficient& coefficient : mps.row_coefficients(p)) {
      poll.step();
      const Column& c = mps.columns[coefficient.column];
      if (c.kind == ColumnKind::None) continue;
      RowLists& lists = data.kinds[static_cast<std::size_t>(c.kind)].rows;
      lists.values.push_back(coefficient.value);
      lists.columns.push_back(c.position);
    }
    // Closes row p in each kind, also where it added nothing: a first row with two binary and no
    // real entries gives the offsets {0, 2} and {0, 0}. Without this, later rows of a kind would
    // slip against b.
    for (KindData& kind : data.kinds) kind.rows.offsets.push_back(kind.rows.values.size());
  }
  return data;
}

}  // namespace quennic::mps
