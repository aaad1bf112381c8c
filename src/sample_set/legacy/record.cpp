/*
 * Converts the solutions of a record between sparse coordinate lists and dense arrays, prints them
 * as text, and writes and reads them as JSON. One variant holds either a sparse or a dense map for
 * the whole record, so the conversions, the text and the JSON each branch on it once. Dense data
 * is a flat list in row-major order, which the printer and both conversions rely on. Reading JSON
 * matches dense data against its dimensions, while sparse indices are checked against the shape
 * when to_array places them.
 */
#include "sample_set/legacy/record.hpp"

#include <array>
#include <limits>
#include <new>
#include <optional>
#include <string_view>

#include "error/error.hpp"
#include "util/json.hpp"
#include "util/json_reader.hpp"
#include "util/memory.hpp"
#include "util/stack_guard.hpp"
#include "util/text.hpp"

namespace quennic::legacy {
namespace {

void append_list(std::string& out, std::span<const std::uint64_t> v) {
  out += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(v[i]);
  }
  out += ']';
}

// "()", "(3,)" or "(2, 3)": the Python form of a tuple.
template <class T, class Append>
void append_tuple(std::string& out, const std::vector<T>& items, Append&& append) {
  out += '(';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    append(items[i]);
  }
  // Python needs the trailing comma to tell a tuple of one item from a parenthesised value.
  if (items.size() == 1) out += ',';
  out += ')';
}

// Joins index lists, values and shape into one tuple. Indices [[0, 2]] with shape [3] open the
// text with "(([0, 2],), [" and close it with "], (3,))".
void append_coo(std::string& out, const CooFormat& c) {
  out += '(';
  append_tuple(out, c.non_zero_indices, [&](const auto& axis) { append_list(out, axis); });
  out += ", [";
  for (std::size_t i = 0; i < c.non_zero_values.size(); ++i) {
    if (i) out += ", ";
    out += float_debug_text(c.non_zero_values[i]);
  }
  out += "], ";
  append_tuple(out, c.shape, [&](std::uint64_t n) { out += std::to_string(n); });
  out += ')';
}

// The dense text, the way ndarray displays arrays.
class ArrayPrinter {
 public:
  ArrayPrinter(const ArrayFormat& a, std::string& out) : a_(a), out_(out) {
    // The total size decides, not the length of an axis: below 500 elements every item is shown,
    // even on one long axis.
    collapse_ = a.data.size() >= 500;
    strides_.assign(a.shape.size(), 1);
    // The stride of an axis is the product of the axes after it: shape (2, 3, 4) gives 12, 4, 1.
    // With no axes the loop does not run.
    for (std::size_t d = a.shape.size(); d-- > 1;) {
      strides_[d - 1] = strides_[d] * static_cast<std::size_t>(a.shape[d]);
    }
  }

  void print() {
    std::size_t ndim = a_.shape.size();
    if (ndim == 0) {
      // An array without axes is a scalar and is printed without brackets; at() throws if its one
      // value is absent.
      append_float_text(out_, a_.data.at(0));
    } else if (a_.data.empty()) {
      // With no elements only the brackets appear, one pair per axis: shape (0, 3) prints "[[]]".
      out_.append(ndim, '[');
      out_.append(ndim, ']');
    } else {
      axis(0, 0);
    }
  }

 private:
  // The items of an axis joined by `sep`; an axis longer than `limit` shows
  // its first and last limit/2 items around "...".
  template <class Item>
  void items(std::size_t len, std::size_t limit, std::string_view sep, Item&& item) {
    if (len <= limit) {
      for (std::size_t i = 0; i < len; ++i) {
        if (i) out_ += sep;
        item(i);
      }
      return;
    }
    // The two edges cannot overlap, since twice the edge is at most limit and len is larger. With
    // len 12 and limit 11 the items 0 to 4 and 7 to 11 are shown.
    std::size_t edge = limit / 2;
    for (std::size_t i = 0; i < edge; ++i) {
      if (i) out_ += sep;
      item(i);
    }
    out_ += sep;
    out_ += "...";
    for (std::size_t i = len - edge; i < len; ++i) {
      out_ += sep;
      item(i);
    }
  }

  void axis(std::size_t depth, std::size_t offset) {
    check_stack();
    // The number of axes from this one to the last; 1 means that the items are plain numbers.
    std::size_t rest = a_.shape.size() - depth;
    auto len = static_cast<std::size_t>(a_.shape[depth]);
    // The last two axes show 11 items at most, the others 6.
    std::size_t limit = !collapse_ ? len : rest <= 2 ? 11 : 6;
    out_ += '[';
    if (rest == 1) {
      items(len, limit, ", ", [&](std::size_t i) { append_float_text(out_, a_.data[offset + i]); });
    } else {
      // Each further axis below adds a blank line, and the spaces align the next block under the
      // opening brackets. With three axes, blocks at depth 0 are parted by a comma, two newlines
      // and one space, rows at depth 1 by a comma, one newline and two spaces.
      std::string sep = ",\n" + std::string(rest - 2, '\n') + std::string(depth + 1, ' ');
      // The offset is where the sub-array starts in the flat data: in shape (2, 3, 4) the row at
      // [1, 2] starts at 12 + 2 * 4 = 20.
      items(len, limit, sep, [&](std::size_t i) { axis(depth + 1, offset + i * strides_[depth]); });
    }
    out_ += ']';
  }

  const ArrayFormat& a_;
  std::string& out_;
  bool collapse_;
  std::vector<std::size_t> strides_;
};

// ---- JSON ------------------------------------------------------------------

void write_entry(JsonWriter& out, const CooFormat& c) {
  // A sparse entry is a bare array without field names, so this order must stay that of the names
  // in read_coo: indices, values, shape.
  out.begin_array().begin_array();
  for (const auto& axis : c.non_zero_indices) out.integer_array(axis);
  out.end_array();
  out.floating_array(c.non_zero_values);
  out.integer_array(c.shape);
  out.end_array();
}

void write_entry(JsonWriter& out, const ArrayFormat& a) {
  out.begin_object().key("v").integer(std::uint64_t{1}).key("dim");
  out.integer_array(a.shape);
  out.key("data");
  out.floating_array(a.data);
  out.end_object();
}

CooFormat read_coo(JsonReader& in) {
  static constexpr std::array<std::string_view, 3> kNames{"non_zero_indices", "non_zero_values",
                                                          "shape"};
  static constexpr std::array<bool, 3> kRequired{true, true, true};
  CooFormat c;
  in.read_struct("struct COOFormat", kNames, kRequired, [&](std::size_t i) {
    if (i == 0) {
      c.non_zero_indices.clear();
      in.begin_array();
      while (in.has_next()) c.non_zero_indices.push_back(in.read_u64_array());
    } else if (i == 1) {
      c.non_zero_values = in.read_f64_array();
    } else {
      c.shape = in.read_u64_array();
    }
  });
  return c;
}

// ndarray's own layout: {"v": 1, "dim": [...], "data": [...]} or the array
// [1, [...], [...]].
ArrayFormat read_array(JsonReader& in) {
  static constexpr std::array<std::string_view, 3> kNames{"v", "dim", "data"};
  ArrayFormat a;
  auto read_field = [&](std::size_t i) {
    if (i == 0) {
      std::uint64_t v = in.read_u64();
      if (v != 1) in.fail("unknown array version: " + std::to_string(v));
    } else if (i == 1) {
      a.shape = in.read_u64_array();
    } else {
      a.data = in.read_f64_array();
    }
  };
  // The object form is read by hand so that unknown, repeated and missing fields give the messages
  // below; its keys may come in any order.
  if (in.peek() == JsonReader::Type::Object) {
    std::array<bool, 3> seen{};
    in.begin_object();
    while (auto key = in.next_key()) {
      std::size_t i = 0;
      while (i < kNames.size() && *key != kNames[i]) ++i;
      if (i == kNames.size()) {
        in.fail("unknown field `" + *key + "`, expected one of `v`, `dim`, `data`");
      }
      if (seen[i]) in.fail("duplicate field `" + *key + "`");
      seen[i] = true;
      read_field(i);
    }
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      if (!seen[i]) in.fail("missing field `" + std::string(kNames[i]) + "`");
    }
  } else {
    static constexpr std::array<bool, 3> kRequired{true, true, true};
    in.read_struct("ndarray representation", kNames, kRequired, read_field);
  }
  // The product of the axes, unless it overflows (then it matches nothing).
  std::optional<std::uint64_t> size = 1;
  // Dividing before multiplying finds the overflow without wrapping, and the test for zero guards
  // that division. With no axes the size stays 1, so a scalar needs exactly one data value.
  for (auto d : a.shape) {
    if (size && d != 0 && *size > std::numeric_limits<std::uint64_t>::max() / d) {
      size.reset();
    } else if (size) {
      *size *= d;
    }
  }
  if (!size || *size != a.data.size()) in.fail("data and dimension must match in size");
  return a;
}

template <class Entry>
VariableMap<Entry> read_variables(JsonReader& in, Entry (*read_entry)(JsonReader&)) {
  VariableMap<Entry> map;
  in.begin_object();
  while (auto name = in.next_key()) {
    std::vector<Entry> entries;
    in.begin_array();
    while (in.has_next()) entries.push_back(read_entry(in));
    // A name that occurs again replaces the earlier entries instead of adding to them.
    map[*name] = std::move(entries);
  }
  return map;
}

SolutionMap read_solution(JsonReader& in) {
  // The form is an object with a single key that names the kind of all entries, as in {"Sparse":
  // {"x": [...]}}.
  if (in.peek() != JsonReader::Type::Object) in.invalid_type("enum SolutionMap");
  in.begin_object();
  auto variant = in.next_key();
  if (!variant) in.fail("expected one variant `Sparse` or `Dense`");
  SolutionMap solution;
  if (*variant == "Sparse") {
    solution = read_variables(in, &read_coo);
  } else if (*variant == "Dense") {
    solution = read_variables(in, &read_array);
  } else {
    in.fail("unknown variant `" + *variant + "`, expected `Sparse` or `Dense`");
  }
  if (in.next_key()) in.fail("expected a single variant `Sparse` or `Dense`");
  return solution;
}

// The entry type of the new map follows from what convert returns. A name without entries keeps
// its place with an empty list.
template <class Entry, class Convert>
auto convert_entries(const VariableMap<Entry>& from, Convert&& convert) {
  VariableMap<decltype(convert(std::declval<const Entry&>()))> to;
  for (const auto& [name, entries] : from) {
    auto& out = to[name];
    out.reserve(entries.size());
    for (const Entry& e : entries) out.push_back(convert(e));
  }
  return to;
}

}  // namespace

// Multiplies the axes and raises ValueError once the bytes of the doubles would exceed int64. Zero
// axes are left out of the product but remembered, so [0, 2^62] raises although it holds nothing,
// while [0, 5] gives 0. An empty shape gives 1.
std::size_t element_count(std::span<const std::uint64_t> shape) {
  // The product of the non-zero axes must fit, as NumPy requires.
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max() / sizeof(double);
  std::uint64_t n = 1;
  bool zero = false;
  for (auto d : shape) {
    if (d == 0) {
      zero = true;
    } else if (n > kMax / d) {
      std::string msg = "an array of shape ";
      append_list(msg, shape);
      raise(ErrorKind::ValueError, msg + " is too big to be held");
    } else {
      n *= d;
    }
  }
  return zero ? 0 : static_cast<std::size_t>(n);
}

// Fills a zeroed array and then places the values one by one; whatever has no entry stays 0.0.
ArrayFormat CooFormat::to_array() const {
  ArrayFormat a;
  a.shape = shape;
  // A scalar has no indices to follow: it takes the first value, or 0.0 when there is none,
  // because to_coo drops zeros.
  if (shape.empty()) {
    a.data.assign(1, non_zero_values.empty() ? 0.0 : non_zero_values.front());
    return a;
  }
  const std::size_t count = element_count(shape);
  std::string what = "elements of a dense array of shape ";
  append_list(what, shape);
  // Sizes that cannot be held are refused before allocating; an allocation that fails all the same
  // becomes a MemoryError with the same wording.
  check_holdable(count, sizeof(double), what);
  try {
    a.data.assign(count, 0.0);
  } catch (const std::bad_alloc&) {
    raise(ErrorKind::MemoryError, "cannot allocate the " + std::to_string(count) + " " + what);
  }
  std::vector<std::uint64_t> p(non_zero_indices.size());
  // The values set the number of steps. Each axis must supply an index for step k, while indices
  // beyond the last value are not read.
  for (std::size_t k = 0; k < non_zero_values.size(); ++k) {
    for (std::size_t axis = 0; axis < p.size(); ++axis) {
      const auto& list = non_zero_indices[axis];
      if (k >= list.size()) {
        raise(ErrorKind::IndexError, "index out of bounds: the len is " +
                                         std::to_string(list.size()) + " but the index is " +
                                         std::to_string(k));
      }
      p[axis] = list[k];
    }
    // A different number of axes counts as outside, which also keeps the loop below from reading
    // past the end of shape.
    bool inside = p.size() == shape.size();
    std::size_t flat = 0;
    for (std::size_t axis = 0; inside && axis < p.size(); ++axis) {
      inside = p[axis] < shape[axis];
      // Row-major position, one axis at a time: in shape (2, 3) the point (1, 2) gives 1, then 1 *
      // 3 + 2 = 5. The result is used only if each index was inside.
      flat = flat * static_cast<std::size_t>(shape[axis]) + static_cast<std::size_t>(p[axis]);
    }
    if (!inside) {
      std::string msg = "Failed to get a mutable reference to the array at ";
      append_list(msg, p);
      msg += ". This might be caused by the shape mismatch. shape: ";
      append_list(msg, shape);
      raise(ErrorKind::IndexError, std::move(msg));
    }
    // Assigns and does not add, so the last of several values at one position wins.
    a.data[flat] = non_zero_values[k];
  }
  return a;
}

// Walks the flat data once with pos as the matching position, so the entries come out in row-major
// order.
CooFormat ArrayFormat::to_coo() const {
  CooFormat c;
  c.shape = shape;
  c.non_zero_indices.resize(shape.size());
  std::vector<std::uint64_t> pos(shape.size(), 0);
  for (double v : data) {
    // NaN differs from 0.0 and is kept; -0.0 equals it and is dropped, so it returns from to_array
    // as 0.0.
    if (v != 0.0) {
      for (std::size_t axis = 0; axis < pos.size(); ++axis) {
        c.non_zero_indices[axis].push_back(pos[axis]);
      }
      c.non_zero_values.push_back(v);
    }
    // The next position in row-major order.
    for (std::size_t axis = pos.size(); axis-- > 0;) {
      // Works like an odometer: in shape (2, 3), after (0, 2) the last axis reaches 3, goes back
      // to 0 and carries, giving (1, 0).
      if (++pos[axis] < shape[axis]) break;
      pos[axis] = 0;
    }
  }
  return c;
}

// Names alone do not count: a map whose lists are all empty has no entries.
bool Record::has_entries() const {
  return std::visit(
      [](const auto& map) {
        for (const auto& [name, entries] : map) {
          if (!entries.empty()) return true;
        }
        return false;
      },
      solution);
}

// Returns a new record; one that is already dense is copied as it is. An error from to_array for a
// malformed entry passes through to the caller.
Record Record::to_dense() const {
  if (const auto* sparse = std::get_if<SparseSolution>(&solution)) {
    return Record{convert_entries(*sparse, [](const CooFormat& c) { return c.to_array(); }),
                  num_occurrences};
  }
  return *this;
}

Record Record::to_sparse() const {
  if (const auto* dense = std::get_if<DenseSolution>(&solution)) {
    return Record{convert_entries(*dense, [](const ArrayFormat& a) { return a.to_coo(); }),
                  num_occurrences};
  }
  return *this;
}

std::string array_text(const ArrayFormat& a) {
  std::string out;
  ArrayPrinter(a, out).print();
  return out;
}

std::string text_form(const Record& r) {
  std::string out = "Record(solution={";
  std::visit(
      [&](const auto& map) {
        bool first = true;
        for (const auto& [name, entries] : map) {
          if (!first) out += ", ";
          first = false;
          out += '\'';
          out += name;
          out += "': [";
          for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i) out += ", ";
            // The visitor is compiled for both maps, so the printer for the entry type has to be
            // picked at compile time.
            if constexpr (std::is_same_v<std::decay_t<decltype(entries[i])>, CooFormat>) {
              append_coo(out, entries[i]);
            } else {
              ArrayPrinter(entries[i], out).print();
            }
          }
          out += ']';
        }
      },
      r.solution);
  out += "}, num_occurrences=";
  append_list(out, r.num_occurrences);
  out += ')';
  return out;
}

void write_json(JsonWriter& out, const Record& r) {
  out.begin_object().key("solution").begin_object();
  std::visit(
      [&](const auto& map) {
        using Entry = typename std::decay_t<decltype(map)>::mapped_type::value_type;
        // The kind comes from the map's type, not from its entries, so an empty solution still
        // writes "Sparse" or "Dense" and is read back as the same kind.
        out.key(std::is_same_v<Entry, CooFormat> ? "Sparse" : "Dense").begin_object();
        for (const auto& [name, entries] : map) {
          out.key(name).begin_array();
          for (const auto& e : entries) write_entry(out, e);
          out.end_array();
        }
        out.end_object();
      },
      r.solution);
  out.end_object().key("num_occurrences");
  out.integer_array(r.num_occurrences);
  out.end_object();
}

// Takes the layout that write_json produces; both fields are required.
Record read_record(JsonReader& in) {
  static constexpr std::array<std::string_view, 2> kNames{"solution", "num_occurrences"};
  static constexpr std::array<bool, 2> kRequired{true, true};
  Record r;
  in.read_struct("struct PyRecord", kNames, kRequired, [&](std::size_t i) {
    if (i == 0) {
      r.solution = read_solution(in);
    } else {
      r.num_occurrences = in.read_u64_array();
    }
  });
  return r;
}

}  // namespace quennic::legacy
