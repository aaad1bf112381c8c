// The solutions of a legacy sample set in column form: per variable one entry
// per sample, dense (an n-dimensional array) or sparse (the non-zero
// positions, their values and the shape), beside one occurrence count per
// sample. Variables are ordered by the UTF-8 bytes of their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quennic {

class JsonReader;
class JsonWriter;

namespace legacy {

struct ArrayFormat;

// A sparse entry. Nothing ties the three lists together; the conversion to
// an array reports the mismatches that matter to it.
struct CooFormat {
  // One list per axis: entry k of the list of axis a is the position along
  // axis a of value k.
  std::vector<std::vector<std::uint64_t>> non_zero_indices;
  std::vector<double> non_zero_values;
  // Empty for a scalar.
  std::vector<std::uint64_t> shape;

  bool operator==(const CooFormat&) const = default;

  // The dense array: zeros with the values set at their positions (a later
  // value at a position replaces an earlier one). IndexError for an axis list
  // shorter than the values or a position outside the shape; ValueError for
  // a shape too large to hold.
  ArrayFormat to_array() const;
};

// A dense entry: a float64 array in row-major order.
struct ArrayFormat {
  std::vector<std::uint64_t> shape;
  std::vector<double> data;

  bool operator==(const ArrayFormat&) const = default;

  // The non-zero elements (NaN included; 0.0 and -0.0 dropped) in row-major
  // order.
  CooFormat to_coo() const;
};

// The map of a solution's variables; std::string compares as unsigned bytes.
template <class Entry>
using VariableMap = std::map<std::string, std::vector<Entry>>;
using SparseSolution = VariableMap<CooFormat>;
using DenseSolution = VariableMap<ArrayFormat>;
// Sparse first: the empty solution is sparse.
using SolutionMap = std::variant<SparseSolution, DenseSolution>;

struct Record {
  SolutionMap solution;
  std::vector<std::uint64_t> num_occurrences;

  bool operator==(const Record&) const = default;

  bool is_dense() const { return std::holds_alternative<DenseSolution>(solution); }
  // Whether some variable holds an entry: only then do the entries tell the
  // kind of the solution.
  bool has_entries() const;
  // A copy with dense (sparse) entries; the first entry that fails to
  // convert raises its error.
  Record to_dense() const;
  Record to_sparse() const;
};

// The number of elements of a shape, or ValueError when it cannot be held.
std::size_t element_count(std::span<const std::uint64_t> shape);

// "Record(solution={'x': [...]}, num_occurrences=[1, 2])".
std::string text_form(const Record& r);
// The text of one dense entry: nested brackets, the whole numbers without a
// fraction, arrays of 500 elements or more shortened with "...".
std::string array_text(const ArrayFormat& a);

// {"solution":{"Sparse"|"Dense":{name:[entries]}},"num_occurrences":[...]};
// a sparse entry as [indices, values, shape], a dense one as
// {"v":1,"dim":[...],"data":[...]}; NaN and the infinities as null.
void write_json(JsonWriter& out, const Record& r);
// The layout above, also with the record and a dense entry as arrays and a
// sparse entry as an object; null reads as NaN where a value is expected.
Record read_record(JsonReader& in);

}  // namespace legacy
}  // namespace quennic
