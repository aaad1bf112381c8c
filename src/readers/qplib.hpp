// The reader of files in the QPLIB text format. Indices are 1-based in the
// file and 0-based here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/input.hpp"
#include "util/interrupt.hpp"

namespace quennic::qplib {

// The three letters of the problem type as codes in the order of their
// letters: objective L D C Q, variables C B M I G, constraints N B L D C Q.
struct ProblemType {
  std::uint8_t objective = 0;
  std::uint8_t variables = 0;
  std::uint8_t constraints = 0;

  bool quadratic_objective() const { return objective != 0; }
  // Constraint kinds L, D, C and Q have constraint rows; D, C and Q also
  // quadratic parts in them.
  bool has_constraints() const { return constraints >= 2; }
  bool quadratic_constraints() const { return constraints >= 3; }
};
namespace variables {
constexpr std::uint8_t kContinuous = 0, kBinary = 1, kMixed = 2, kInteger = 3, kGeneral = 4;
}

enum class ObjSense : std::uint8_t { Minimize, Maximize };
enum class VarType : std::uint8_t { Continuous, Integer, Binary };

struct QuadraticEntry {
  std::uint64_t first;
  std::uint64_t second;
  double value;
};
struct LinearEntry {
  std::uint64_t index;
  double value;
};
struct ConstraintQuadraticEntry {
  std::uint64_t constraint;
  QuadraticEntry term;
};
struct ConstraintLinearEntry {
  std::uint64_t constraint;
  LinearEntry term;
};
struct NameEntry {
  std::uint64_t index;
  std::string name;
};

// The constraints whose side is kept, and those sides.
struct Sides {
  std::vector<std::uint64_t> indices;
  std::vector<double> values;
};

// A read file. Every list of entries holds each key once (the file's last
// entry for it), sorted by key; every index names a variable or constraint.
struct QplibFile {
  std::string name;
  ProblemType problem_type;
  ObjSense sense = ObjSense::Minimize;
  std::uint64_t num_vars = 0;
  std::uint64_t num_constrs = 0;
  // Keyed by the two indices in the order written.
  std::vector<QuadraticEntry> objective_quadratic;
  double objective_linear_default = 0.0;
  std::vector<LinearEntry> objective_linear;
  double objective_constant = 0.0;
  // Sorted by constraint, then key.
  std::vector<ConstraintQuadraticEntry> constraint_quadratic;
  std::vector<ConstraintLinearEntry> constraint_linear;
  double infinity = 0.0;
  // Sides at the file's infinity, and sides that the infinity threshold
  // makes infinite in their own direction, are not kept.
  Sides constraint_lower;
  Sides constraint_upper;
  std::vector<double> lower_bounds;
  std::vector<double> upper_bounds;
  std::vector<VarType> var_types;
  double x0_default = 0.0;
  std::vector<LinearEntry> x0;
  double y0_default = 0.0;
  std::vector<LinearEntry> y0;
  double z0_default = 0.0;
  std::vector<LinearEntry> z0;
  std::vector<NameEntry> variable_names;
  std::vector<NameEntry> constraint_names;
};

// Reads a whole file. Values at or beyond the file's infinity t become
// infinities (+t and above +inf, -t and below -inf); t must be positive (a
// t of NaN, 0 or below is refused with its line), and t = +inf leaves every
// finite value finite. A side or bound that no point meets (a lower one at
// +inf, an upper one at -inf) is refused with its line, and so is a side of a
// constraint without terms that 0 does not meet. An integer variable
// with bounds 0 and 1 is binary; a binary variable whose bounds leave only 0
// or only 1 is an integer variable with those bounds. `check`, when given, is
// polled for an interrupt while reading.
QplibFile read_qplib(readers::ChunkSource& text, InterruptCheck check = nullptr);
QplibFile read_qplib_file(const std::string& path, InterruptCheck check = nullptr);
QplibFile read_qplib_text(std::string_view text);

}  // namespace quennic::qplib
