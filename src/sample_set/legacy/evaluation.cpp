/*
 * Prints evaluations as text, writes and reads them as JSON, and finds the feasible samples from
 * their summed constraint violations. The text forms rest on overloads of append_item that call
 * each other for nested lists and maps. The JSON reader takes the six names in the order in which
 * the writer puts them out. Feasibility is judged on the sums alone, so whatever makes the summing
 * raise makes the search for feasible positions raise too.
 */
#include "sample_set/legacy/evaluation.hpp"

#include <array>
#include <cmath>
#include <span>
#include <string_view>

#include "error/error.hpp"
#include "util/json.hpp"
#include "util/json_reader.hpp"
#include "util/text.hpp"

namespace quennic::legacy {
namespace {

// ---- text forms --------------------------------------------------------------

template <class T>
void append_item(std::string& out, const std::vector<T>& list);
// Declared ahead because the list form calls the map form for constraint_values, and the map form
// calls the list form for the other fields.
template <class T>
void append_item(std::string& out, const std::map<std::string, T>& map);

// The two scalar overloads must stand above the template bodies: for a plain number, a template
// finds only the overloads declared before it.
void append_item(std::string& out, double v) {
  out += float_debug_text(v);
}
void append_item(std::string& out, std::uint64_t v) {
  out += std::to_string(v);
}
template <class T>
void append_item(std::string& out, const std::vector<T>& list) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    append_item(out, list[i]);
  }
  out += ']';
}
template <class T>
void append_item(std::string& out, const std::map<std::string, T>& map) {
  out += '{';
  bool first = true;
  for (const auto& [name, value] : map) {
    if (!first) out += ", ";
    first = false;
    out += quoted(name);
    out += ": ";
    append_item(out, value);
  }
  out += '}';
}

template <class T>
void append_field(std::string& out, const char* prefix, const T& value) {
  out += prefix;
  append_item(out, value);
}

// ---- JSON --------------------------------------------------------------------

void write_columns(JsonWriter& out, const FloatColumns& map) {
  out.begin_object();
  for (const auto& [name, values] : map) {
    out.key(name);
    out.floating_array(values);
  }
  out.end_object();
}

// A name that comes twice keeps its last value, since the assignment replaces the earlier one.
template <class T>
std::map<std::string, T> read_map(JsonReader& in, T (*read_value)(JsonReader&)) {
  std::map<std::string, T> map;
  in.begin_object();
  while (auto name = in.next_key()) map[*name] = read_value(in);
  return map;
}

FloatColumns read_columns(JsonReader& in) {
  // The unary plus turns the lambda into a function pointer; without it T could not be deduced
  // from the argument.
  return read_map(
      in, +[](JsonReader& r) { return r.read_f64_array(); });
}

ForallRows read_rows(JsonReader& in) {
  ForallRows rows;
  in.begin_array();
  while (in.has_next()) rows.push_back(in.read_u64_array());
  return rows;
}

}  // namespace

std::vector<double> Evaluation::violation_sums() const {
  // Must come first: begin() is dereferenced and g is a divisor below.
  if (constraint_violations.empty()) raise(ErrorKind::ValueError, "constraint violation is empty");
  std::size_t g = constraint_violations.size();
  std::size_t h = constraint_violations.begin()->second.size();
  std::size_t total = 0;
  bool equal = true;
  for (const auto& [name, values] : constraint_violations) {
    total += values.size();
    equal = equal && values.size() == h;
  }
  // Which error is raised depends on the first list in name order. Lengths 3 then 2 give total 5
  // and 5 / 2 = 2 < 3, so out of bounds; lengths 2 then 3 give 2, not below 2, so incompatible
  // shapes.
  if (!equal) {
    // total < g * h, without overflow.
    if (total / g < h) {
      raise(ErrorKind::ValueError, "ShapeError/OutOfBounds: out of bounds indexing");
    }
    raise(ErrorKind::ValueError, "ShapeError/IncompatibleShape: incompatible shapes");
  }
  // If all lists are empty, h is 0 and the result is empty, without an error.
  std::vector<double> sums(h, 0.0);
  for (const auto& [name, values] : constraint_violations) {
    for (std::size_t j = 0; j < h; ++j) sums[j] += values[j];
  }
  return sums;
}

std::vector<std::size_t> Evaluation::feasible_positions(double rtol, double atol) const {
  std::vector<double> sums = violation_sums();
  std::vector<std::size_t> positions;
  // With rtol 0 and atol 1e-6, the sums 0, 0.5 and 1e-9 give the positions 0 and 2.
  for (std::size_t j = 0; j < sums.size(); ++j) {
    if (is_feasible(sums[j], rtol, atol)) positions.push_back(j);
  }
  return positions;
}

namespace {

// The short form leaves out the forall rows and the constraint values.
std::string text(const Evaluation& e, bool full) {
  std::string out;
  append_field(out, "Evaluation(energy=", e.energy);
  append_field(out, ", objective=", e.objective);
  append_field(out, ", constraint_violations=", e.constraint_violations);
  if (full) {
    append_field(out, ", constraint_forall=", e.constraint_forall);
    append_field(out, ", constraint_values=", e.constraint_values);
  }
  append_field(out, ", penalty=", e.penalty);
  out += ')';
  return out;
}

}  // namespace

std::string short_text(const Evaluation& e) {
  return text(e, false);
}

std::string full_text(const Evaluation& e) {
  return text(e, true);
}

void write_json(JsonWriter& out, const Evaluation& e) {
  out.begin_object().key("energy").floating_array(e.energy);
  out.key("objective").floating_array(e.objective);
  out.key("constraint_violations");
  write_columns(out, e.constraint_violations);
  out.key("constraint_forall").begin_object();
  for (const auto& [name, rows] : e.constraint_forall) {
    out.key(name).begin_array();
    for (const auto& row : rows) out.integer_array(row);
    out.end_array();
  }
  out.end_object().key("constraint_values").begin_array();
  for (const auto& map : e.constraint_values) write_columns(out, map);
  out.end_array().key("penalty");
  write_columns(out, e.penalty);
  out.end_object();
}

Evaluation read_evaluation(JsonReader& in) {
  static constexpr std::array<std::string_view, 6> kNames{
      "energy", "objective", "constraint_violations", "constraint_forall", "constraint_values",
      "penalty"};
  static constexpr std::array<bool, 6> kRequired{true, true, true, true, true, true};
  Evaluation e;
  // The index passed to the callback is a position in kNames, so the cases must follow the order
  // of that array.
  in.read_struct("struct PyEvaluation", kNames, kRequired, [&](std::size_t i) {
    switch (i) {
      case 0:
        e.energy = in.read_f64_array();
        break;
      case 1:
        e.objective = in.read_f64_array();
        break;
      case 2:
        e.constraint_violations = read_columns(in);
        break;
      case 3:
        e.constraint_forall = read_map(in, &read_rows);
        break;
      case 4:
        // The other cases assign a whole field, but this one appends. Clearing first makes a
        // repeated read replace the earlier maps as well.
        e.constraint_values.clear();
        in.begin_array();
        while (in.has_next()) e.constraint_values.push_back(read_columns(in));
        break;
      // Index 5, the last name.
      default:
        e.penalty = read_columns(in);
    }
  });
  return e;
}

}  // namespace quennic::legacy
