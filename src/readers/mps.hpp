// The reader of free-format MPS files, gzip-compressed as MIPLIB ships them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/input.hpp"
#include "util/interrupt.hpp"

namespace quennic::mps {

enum class ObjSense : std::uint8_t { Min, Max };

// The kinds in the order the instance data lists them.
enum class ColumnKind : std::uint8_t { Binary, Integer, Real, None };

struct Column {
  std::string name;
  ColumnKind kind = ColumnKind::None;
  // The column's place among the columns of its kind.
  std::uint32_t position = 0;
  std::optional<double> objective;
  std::optional<double> lower;
  std::optional<double> upper;
};

struct Row {
  // The row's name is its stem (the name without its trailing "_") followed
  // by `underscores` "_": `full_name()`. A range row is named after its row
  // with underscores appended, so the names of a row ranged again and again
  // grow by one each time: a range row keeps its row's stem and only counts
  // the underscores.
  std::string stem;
  std::uint64_t underscores = 0;
  // The row types given by ROWS and RANGES; a row declared twice may have two
  // and is read as the first of E, L and G.
  // A row that its right-hand side leaves unbounded (an L row with +inf, a
  // G row with -inf) has none: it is free, as an N row.
  bool equal = false;
  bool less = false;
  bool greater = false;
  std::optional<double> rhs;

  std::string full_name() const { return stem + std::string(underscores, '_'); }
};

struct Coefficient {
  std::uint32_t column;
  double value;
};

struct Mps {
  std::string name;
  // The first N row; empty when there is none.
  std::string objective_name;
  ObjSense sense = ObjSense::Min;
  // Every row ROWS declared, in file order (the objective row and further N
  // rows included), then the rows that RANGES added.
  std::vector<Row> rows;
  // The coefficients of row r, from row_offsets[r] to row_offsets[r + 1],
  // in the order their columns were first met in the row.
  std::vector<std::uint64_t> row_offsets{0};
  std::vector<Coefficient> coefficients;
  // Every column COLUMNS or BOUNDS named, by id.
  std::vector<Column> columns;
  // The column ids of each kind (binary, integer, real) by position. Every
  // column COLUMNS named is in exactly one of them.
  std::array<std::vector<std::uint32_t>, 3> kinds;
  // The row of `objective_name`.
  std::optional<std::uint32_t> objective_row;

  std::span<const Coefficient> row_coefficients(std::size_t row) const {
    return std::span(coefficients)
        .subspan(row_offsets[row], row_offsets[row + 1] - row_offsets[row]);
  }
  // The objective's constant: minus the right-hand side that RHS gives the
  // objective row by its name.
  double objective_constant = 0.0;
};

// Reads gzip-compressed MPS from a source of compressed bytes. A row
// without coefficients that 0 does not meet is refused: the file has no
// solution. `check`, when given, is polled for an interrupt while reading.
Mps read_mps(readers::ChunkSource& compressed, InterruptCheck check = nullptr);
// Reads uncompressed MPS text.
Mps read_mps_text(readers::ChunkSource& text, InterruptCheck check = nullptr);

Mps read_mps_file(const std::string& path, InterruptCheck check = nullptr);
Mps read_mps_bytes(std::string_view compressed);

}  // namespace quennic::mps
