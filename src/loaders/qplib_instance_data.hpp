// The numbers of a QPLIB instance split by variable kind and pair of kinds:
// the instance data of the fixed QPLIB model.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/qplib.hpp"
#include "util/interrupt.hpp"

namespace quennic::qplib {

// The kinds b, i, r and the pairs bb, ii, rr, bi, br, ir in their order.
constexpr std::size_t kKinds = 3;
constexpr std::size_t kPairs = 6;
constexpr std::array<std::string_view, kKinds> kKindNames = {"b", "i", "r"};
constexpr std::array<std::string_view, kKinds> kKindLongNames = {"binary", "integer", "continuous"};
constexpr std::array<std::string_view, kPairs> kPairNames = {"bb", "ii", "rr", "bi", "br", "ir"};
constexpr std::array<std::string_view, kPairs> kPairLongNames = {
    "binary * binary",  "integer * integer",   "continuous * continuous",
    "binary * integer", "binary * continuous", "integer * continuous"};
// The two kinds of each pair.
constexpr std::array<std::pair<std::size_t, std::size_t>, kPairs> kPairKinds = {
    {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}}};

// Terms of several records (the objective, or each constraint) in one
// store: record g holds the entries from offsets[g] to offsets[g + 1].
template <class Column>
struct Groups {
  std::vector<std::uint64_t> offsets{0};
  std::vector<double> values;
  std::vector<Column> columns;

  std::size_t records() const { return offsets.size() - 1; }
};

using PositionPair = std::pair<std::uint64_t, std::uint64_t>;

// Quadratic terms by pair kind: a value and the positions of its two
// variables within their kinds, the earlier kind's first.
struct QuadraticCoefficients {
  std::array<Groups<PositionPair>, kPairs> pairs;
};

// Linear terms by kind: a value and the position of its variable.
struct LinearCoefficients {
  std::array<Groups<std::uint64_t>, kKinds> kinds;
};

struct InstanceData {
  // Sizes of the kinds b, i, r.
  std::array<std::uint64_t, kKinds> sizes{};
  // Bounds of the integer and continuous variables, by position.
  std::vector<double> ui, ur, li, lr;
  // The objective's quadratic terms (one record).
  QuadraticCoefficients q0;
  // Linear objective coefficient of every variable of each kind.
  std::array<std::vector<double>, kKinds> b0;
  // One record per constraint, or none when the file has no such terms.
  QuadraticCoefficients constraint_quadratic;
  LinearCoefficients constraint_linear;
  std::vector<double> constr_c_l;
  std::vector<std::uint64_t> gte_idx;
  std::vector<double> constr_c_u;
  std::vector<std::uint64_t> lte_idx;
  std::string name;
  std::uint64_t num_constrs = 0;
  double objective_constant = 0.0;
  ObjSense sense = ObjSense::Minimize;

  // `check`, when given, is polled for an interrupt.
  static InstanceData gen_instance_data(const QplibFile& file, InterruptCheck check = nullptr);
};

}  // namespace quennic::qplib
