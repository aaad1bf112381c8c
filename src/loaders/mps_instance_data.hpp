// The numbers of an MPS instance split by column kind: the instance data of
// the fixed MPS model, whose placeholders are named after its keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "readers/mps.hpp"
#include "util/interrupt.hpp"

namespace quennic::mps {

// One list per row, all in one store: row r holds the entries from
// offsets[r] to offsets[r + 1].
struct RowLists {
  std::vector<std::uint64_t> offsets{0};
  std::vector<double> values;
  std::vector<std::uint64_t> columns;

  std::size_t rows() const { return offsets.size() - 1; }
};

// What the columns of one kind contribute. A column's index in the lists is
// its position among the columns of its kind.
struct KindData {
  std::uint64_t size = 0;
  // Bounds of integer and real columns; empty for binary ones.
  std::vector<double> lower;
  std::vector<double> upper;
  // Objective coefficients (0.0 for a column without one), one for every
  // column of the kind: the objective's sum then reaches every column, so
  // that each is written to the instance with its bounds, also one that no
  // row holds.
  std::vector<double> objective;
  // Each row's coefficients on columns of this kind, with their positions.
  RowLists rows;
};

struct InstanceData {
  // Binary, integer, real.
  std::array<KindData, 3> kinds;
  // Right-hand side of each row, 0.0 for a row without one.
  std::vector<double> b;
  // Positions of the equality, less-or-equal and greater-or-equal rows.
  std::vector<std::uint64_t> eq_idx;
  std::vector<std::uint64_t> lte_idx;
  std::vector<std::uint64_t> gte_idx;
  std::string name;
  ObjSense sense = ObjSense::Min;
  double objective_constant = 0.0;

  // `check`, when given, is polled for an interrupt.
  static InstanceData from_mps(const Mps& mps, InterruptCheck check = nullptr);
};

}  // namespace quennic::mps
