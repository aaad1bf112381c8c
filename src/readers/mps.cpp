#include "readers/mps.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "error/error.hpp"
#include "readers/name_index.hpp"
#include "readers/numbers.hpp"
#include "readers/text.hpp"

namespace quennic::mps {
namespace {

using readers::Fields;

enum class Cursor : std::uint8_t { None, Rows, Columns, Rhs, Ranges, Bounds, Endata };

struct Section {
  std::string_view keyword;
  Cursor cursor;
};
constexpr Section kSections[] = {
    {"ROWS", Cursor::Rows},     {"COLUMNS", Cursor::Columns}, {"RHS", Cursor::Rhs},
    {"RANGES", Cursor::Ranges}, {"BOUNDS", Cursor::Bounds},   {"ENDATA", Cursor::Endata},
};

// The sections that the extended MPS formats (of CPLEX, Gurobi, Xpress,
// MOSEK, COIN-OR and HiGHS) add to state more of the problem: quadratic and
// conic terms, special ordered sets, indicator, general and piecewise-linear
// constraints, rows held back as lazy constraints or cuts, the choice of the
// objective row and scenarios. This reader reads none of them, so that a
// header of one is refused wherever it stands: after ENDATA too, where a
// block that states nothing of the problem ends the reading.
constexpr std::string_view kUnreadSections[] = {
    "CSECTION", "DELAYEDROWS", "GENCONS",   "INDICATORS", "LAZYCONS", "MODELCUTS",
    "OBJNAME",  "PWLCON",      "PWLNAM",    "PWLOBJ",     "QCMATRIX", "QMATRIX",
    "QSECTION", "QUADOBJ",     "SCENARIOS", "SETS",       "SOS",      "USERCUTS",
};

// Whether a header line opens one of `kUnreadSections`; a header may give
// more fields after the keyword (`QSECTION obj`, `CSECTION c 0.0 QUAD`).
bool opens_unread_section(std::string_view header) {
  const std::string_view keyword = readers::Fields(header).next();
  for (std::string_view s : kUnreadSections) {
    if (keyword == s) return true;
  }
  return false;
}

enum class BoundType : std::uint8_t { Lo, Up, Fx, Mi, Pl, Fr, Bv, Ui, Li };

// What a bound type reads after its type and set name: a column, and for
// some types a value. Every type needs its column.
enum class BoundUses : std::uint8_t { Column, ColumnAndValue };

struct BoundKeyword {
  std::string_view keyword;
  BoundType type;
  BoundUses uses;
};
constexpr BoundKeyword kBounds[] = {
    {"LO", BoundType::Lo, BoundUses::ColumnAndValue},
    {"UP", BoundType::Up, BoundUses::ColumnAndValue},
    {"FX", BoundType::Fx, BoundUses::ColumnAndValue},
    {"MI", BoundType::Mi, BoundUses::Column},
    {"PL", BoundType::Pl, BoundUses::Column},
    {"FR", BoundType::Fr, BoundUses::Column},
    {"BV", BoundType::Bv, BoundUses::Column},
    {"UI", BoundType::Ui, BoundUses::ColumnAndValue},
    {"LI", BoundType::Li, BoundUses::ColumnAndValue},
};

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The fields of a data line: the first few, and how many there are.
struct LineFields {
  std::array<std::string_view, 6> items;
  std::size_t count = 0;

  explicit LineFields(std::string_view line) {
    Fields fields(line);
    for (std::string_view f = fields.next(); !f.empty(); f = fields.next()) {
      if (count < items.size()) items[count] = f;
      ++count;
    }
  }
};

class State {
 public:
  explicit State(InterruptCheck check) : poll_(check) {}
  // Reads one line; false once reading is to stop: at a data line under
  // ENDATA, or at a header line anywhere after an ENDATA line that names no
  // section, neither one this reader reads nor one it refuses.
  bool read_line(std::string_view line, std::uint64_t number);
  Mps finish() &&;

 private:
  [[noreturn]] void fail(std::string_view message) const { fail_at(message, line_); }
  [[noreturn]] static void fail_at(std::string_view message, std::uint64_t line) {
    raise(ErrorKind::ValueError, readers::at_line(message, line));
  }
  // A value of the file; `refuse` says which values no model can hold.
  double number(std::string_view text, readers::Refusal refuse = &readers::refused_value) const {
    readers::Parsed<double> v = readers::parse_f64(text);
    if (!v) fail(v.error);
    if (const char* why = refuse(v.value)) fail(std::string(why) + ": " + readers::echo(text));
    return v.value;
  }

  // Reads a header line; false for one after ENDATA that names no section
  // (refused before ENDATA, as a section this reader does not read is
  // anywhere).
  bool read_header(std::string_view line);
  void read_data(std::string_view line);
  void read_row_field(const LineFields& f);
  void read_column_field(const LineFields& f);
  void read_rhs_field(const LineFields& f);
  void read_range_field(const LineFields& f);
  void read_bound_field(const LineFields& f);

  void require_pairs(const LineFields& f) const {
    if (f.count != 3 && f.count != 5) {
      fail("assertion failed: fields.len() == 3 || fields.len() == 5");
    }
  }
  std::uint32_t row_id(std::string_view name) const {
    std::uint32_t id = find_row(name);
    if (id == kNone) fail("Unknown row name: " + readers::echo(name));
    return id;
  }
  std::uint32_t column_id(std::string_view name);

  // Row names. `row_names_` holds the names ROWS declared (its ids index
  // `declared_`), for the lookups of the coefficients. Every row, and every
  // name an RHS entry gives before its row is declared, also has a key: its
  // stem (the name without its trailing underscores, in `stems_`) and the
  // count of those underscores. Range rows are found by their key alone.
  // The name of a range row is the first free count of its row's stem above
  // the row's own: each taken count links to a later one with every count
  // between them taken, and the search shortens the links it follows (path
  // halving), so that naming costs amortised constant time however often a
  // row is ranged and whatever other rows share its stem.
  struct Slot {
    std::uint32_t row;
    std::uint64_t next;
  };
  static std::uint64_t key(std::uint32_t stem, std::uint64_t underscores) {
    return std::uint64_t{stem} << 32 | underscores;
  }
  static std::uint32_t stem_of(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }
  static std::uint64_t underscores_of(std::uint64_t key) { return key & 0xFFFFFFFFu; }
  // The key of a name whose stem is known, or nothing.
  std::optional<std::uint64_t> find_key(std::string_view name) const;
  // The key of a name, its stem added when new.
  std::uint64_t add_key(std::string_view name);
  std::uint32_t find_row(std::string_view name) const;
  std::uint64_t free_underscores(std::uint32_t stem, std::uint64_t from);
  std::uint32_t declare_row(std::string_view name);
  std::uint32_t add_row(Row row, std::uint64_t key);

  // A ranged row: RANGES appends its range row where it is read, and the
  // split is made once the whole file is read, so that the row's
  // coefficients and right-hand side are final whatever the order of the
  // sections.
  struct Range {
    std::uint32_t row;
    std::uint32_t range_row;
    double range;
    std::uint64_t line;
  };
  void add_range(std::string_view row_name, double range);
  // The range row takes a copy of the row's coefficients and the side the
  // range gives from the row's right-hand side; the row's kind follows.
  void apply_range(const Range& g);
  // The objective's constant is minus the right-hand side that RHS gives the
  // objective row by its name (never a side that a range gives a range row
  // of the same name): refused when infinite, at the line that gave it.
  void check_objective_constant() const;
  // Rows with an infinite side: free when the side bounds nothing, refused
  // when no finite value meets it.
  void settle_sides();
  // The refusal of a row whose side no finite value meets, at the line of
  // its right-hand side.
  [[noreturn]] void refuse_side(std::uint32_t row, std::string_view kind, bool ranged) const;
  // Rows without coefficients are the constant 0: refused where 0 does not
  // meet their side (at the line that gave the side, naming the row as the
  // file does, a range row by its row), kept otherwise.
  void check_empty_rows();

  // Column kinds: each column is in at most one kind list.
  void set_kind(std::uint32_t column, ColumnKind kind);
  void set_upper(std::uint32_t column, double value);
  void make_integer(std::uint32_t column);

  // Coefficients. While COLUMNS is read they are kept as one list of
  // entries in file order (each row remembering its last entry, where a
  // repeated pair lands while its column's lines run on); the first change
  // of a whole row (a row declared again, or copied by RANGES) moves them
  // into one list per row for good.
  struct Entry {
    std::uint32_t row;
    std::uint32_t column;
    double value;
  };
  struct LastEntry {
    std::uint32_t column = kNone;
    std::uint64_t index = 0;
  };
  void set_coefficient(std::uint32_t row, std::uint32_t column, double value);
  std::vector<Coefficient>& row_list(std::uint32_t row);
  // Once a column comes back after another one, repeated pairs are found
  // through an index of all (row, column) pairs.
  void index_pairs();
  static std::uint64_t pair_key(std::uint32_t row, std::uint32_t column) {
    return std::uint64_t{row} << 32 | column;
  }

  Mps mps_;
  InterruptPoll poll_;
  Cursor cursor_ = Cursor::None;
  bool integer_marker_ = false;
  bool sense_pending_ = false;
  // Whether an ENDATA line has been read, whatever section follows it.
  bool endata_read_ = false;
  std::uint64_t line_ = 0;
  // The bytes of text read so far, and the coefficients range rows copied.
  std::uint64_t text_bytes_ = 0;
  std::uint64_t copied_ = 0;
  readers::NameTable row_names_;
  std::vector<std::uint32_t> declared_;
  readers::NameTable stems_;
  std::unordered_map<std::uint64_t, Slot> slots_;
  // Each row's key, and the line of its right-hand side.
  std::vector<std::uint64_t> row_key_;
  std::vector<std::uint64_t> rhs_line_;
  // The text of each infinite right-hand side that RHS gave, as the file
  // wrote it, by the key of its row.
  std::unordered_map<std::uint64_t, std::string> infinite_text_;
  readers::NameTable column_names_;
  // Right-hand sides given for names that are not rows (yet), by key, with
  // their lines.
  struct Orphan {
    double value;
    std::uint64_t line;
  };
  std::unordered_map<std::uint64_t, Orphan> orphan_rhs_;
  std::vector<Range> ranges_;
  // Columns in the order their upper bound was first set.
  std::vector<std::uint32_t> upper_order_;
  // By column: whether a BOUNDS line names it (of any type).
  std::vector<bool> bounds_named_;
  // The column of the current run of COLUMNS lines, and the columns whose
  // run has ended.
  std::uint32_t current_column_ = kNone;
  std::vector<bool> run_ended_;

  bool by_rows_ = false;
  std::vector<Entry> entries_;
  std::vector<LastEntry> last_;
  std::vector<std::vector<Coefficient>> rows_;
  bool indexed_ = false;
  // (row, column) -> index in `entries_`, or in the row's list.
  std::unordered_map<std::uint64_t, std::uint64_t> pair_index_;
};

bool State::read_line(std::string_view line, std::uint64_t number) {
  poll_.step();
  line_ = number;
  text_bytes_ += line.size() + 1;
  if (readers::trim(line).empty()) return true;
  if (line[0] == ' ') {
    if (cursor_ == Cursor::Endata && !sense_pending_) return false;
    read_data(line);
  } else if (line[0] != '*') {
    return read_header(line);
  }
  return true;
}

bool State::read_header(std::string_view line) {
  if (line.starts_with("NAME")) {
    mps_.name = std::string(readers::trim(line.substr(4)));
    return true;
  }
  if (line.starts_with("OBJSENSE")) {
    std::string_view rest = readers::trim(line.substr(8));
    if (rest.empty()) {
      sense_pending_ = true;
    } else if (rest == "MIN" || rest == "MAX") {
      mps_.sense = rest == "MAX" ? ObjSense::Max : ObjSense::Min;
    } else {
      fail("Invalid OBJSENSE: " + readers::echo(rest));
    }
    return true;
  }
  std::string_view text = readers::trim(line);
  for (const Section& s : kSections) {
    if (text == s.keyword) {
      cursor_ = s.cursor;
      if (s.cursor == Cursor::Endata) endata_read_ = true;
      // A column named again after a header starts a new run.
      if (current_column_ != kNone) run_ended_[current_column_] = true;
      current_column_ = kNone;
      return true;
    }
  }
  // After ENDATA (also where sections start again after it), blocks that
  // state nothing of the problem may follow, as the branching priorities of
  // an IMPORTANCES block: they end the reading. A section that would state
  // more of the problem (the QUADOBJ block of a quadratic objective) is
  // refused there as anywhere.
  if (endata_read_ && !opens_unread_section(text)) return false;
  fail("Invalid header line: " + readers::echo(text));
}

void State::read_data(std::string_view line) {
  LineFields f(line);
  if (sense_pending_) {
    if (f.items[0] != "MIN" && f.items[0] != "MAX") {
      fail("Invalid OBJSENSE: " + readers::echo(f.items[0]));
    }
    mps_.sense = f.items[0] == "MAX" ? ObjSense::Max : ObjSense::Min;
    sense_pending_ = false;
    return;
  }
  switch (cursor_) {
    case Cursor::None:
      fail("Invalid header line: " + readers::echo(line));
    case Cursor::Rows:
      return read_row_field(f);
    case Cursor::Columns:
      return read_column_field(f);
    case Cursor::Rhs:
      return read_rhs_field(f);
    case Cursor::Ranges:
      return read_range_field(f);
    case Cursor::Bounds:
      return read_bound_field(f);
    case Cursor::Endata:
      return;
  }
}

// The length of a name without its trailing underscores (npos + 1 is 0: a
// name of underscores only has the empty stem).
std::size_t stem_length(std::string_view name) {
  return name.find_last_not_of('_') + 1;
}

std::optional<std::uint64_t> State::find_key(std::string_view name) const {
  const std::size_t length = stem_length(name);
  std::uint32_t stem = stems_.find(name.substr(0, length));
  if (stem == kNone) return std::nullopt;
  return key(stem, name.size() - length);
}

std::uint64_t State::add_key(std::string_view name) {
  if (std::optional<std::uint64_t> k = find_key(name)) return *k;
  if (stems_.size() >= kNone - 1) fail("too many rows");
  const std::size_t length = stem_length(name);
  return key(stems_.add(name.substr(0, length)), name.size() - length);
}

std::uint32_t State::find_row(std::string_view name) const {
  std::uint32_t id = row_names_.find(name);
  if (id != kNone) return declared_[id];
  // Perhaps a range row.
  if (ranges_.empty()) return kNone;
  std::optional<std::uint64_t> k = find_key(name);
  if (!k) return kNone;
  auto it = slots_.find(*k);
  return it == slots_.end() ? kNone : it->second.row;
}

std::uint64_t State::free_underscores(std::uint32_t stem, std::uint64_t from) {
  std::uint64_t at = from;
  for (auto it = slots_.find(key(stem, at)); it != slots_.end(); it = slots_.find(key(stem, at))) {
    auto after = slots_.find(key(stem, it->second.next));
    if (after == slots_.end()) return it->second.next;
    it->second.next = after->second.next;
    at = after->second.next;
  }
  return at;
}

std::uint32_t State::declare_row(std::string_view name) {
  std::uint64_t k = add_key(name);
  Row row;
  const std::size_t length = stem_length(name);
  row.stem = std::string(name.substr(0, length));
  row.underscores = name.size() - length;
  std::uint32_t id = add_row(std::move(row), k);
  row_names_.add(name);
  declared_.push_back(id);
  return id;
}

std::uint32_t State::add_row(Row row, std::uint64_t k) {
  // Counts of underscores stay below 2^32 - 1, so that each slot's link
  // fits its key.
  if (mps_.rows.size() >= kNone - 1 || underscores_of(k) >= kNone) fail("too many rows");
  auto id = static_cast<std::uint32_t>(mps_.rows.size());
  std::uint64_t line = 0;
  if (auto it = orphan_rhs_.find(k); it != orphan_rhs_.end()) {
    row.rhs = it->second.value;
    line = it->second.line;
    orphan_rhs_.erase(it);
  }
  mps_.rows.push_back(std::move(row));
  slots_.insert_or_assign(k, Slot{id, underscores_of(k) + 1});
  row_key_.push_back(k);
  rhs_line_.push_back(line);
  if (by_rows_) {
    rows_.emplace_back();
  } else {
    last_.emplace_back();
  }
  return id;
}

void State::read_row_field(const LineFields& f) {
  if (f.count != 2) {
    fail("a ROWS line must hold a row type and a row name, not " + std::to_string(f.count) +
         (f.count == 1 ? " field" : " fields"));
  }
  std::string_view type = f.items[0];
  std::string_view name = f.items[1];
  std::uint32_t id = find_row(name);
  if (id != kNone) {
    // Declared again: the row starts over with no coefficients.
    std::vector<Coefficient>& list = row_list(id);
    if (indexed_) {
      for (const Coefficient& c : list) pair_index_.erase(pair_key(id, c.column));
    }
    list.clear();
  } else {
    id = declare_row(name);
  }
  Row& row = mps_.rows[id];
  if (type == "N") {
    if (mps_.objective_name.empty()) {
      mps_.objective_name = row.full_name();
      mps_.objective_row = id;
      // Its right-hand side may have come before: in RHS ahead of ROWS, or
      // while the row had another type.
      check_objective_constant();
    }
  } else if (type == "E") {
    row.equal = true;
  } else if (type == "G") {
    row.greater = true;
  } else if (type == "L") {
    row.less = true;
  } else {
    fail("Invalid row type: " + readers::echo(type));
  }
}

std::uint32_t State::column_id(std::string_view name) {
  std::uint32_t id = column_names_.find(name);
  if (id != kNone) return id;
  if (column_names_.size() >= kNone - 1) fail("too many columns");
  id = column_names_.add(name);
  mps_.columns.emplace_back().name = std::string(name);
  run_ended_.push_back(false);
  bounds_named_.push_back(false);
  return id;
}

std::vector<Coefficient>& State::row_list(std::uint32_t row) {
  if (!by_rows_) {
    // Entries grouped by row, keeping their order.
    rows_.assign(mps_.rows.size(), {});
    for (const Entry& e : entries_) rows_[e.row].push_back({e.column, e.value});
    entries_ = {};
    last_ = {};
    by_rows_ = true;
    if (indexed_) {
      pair_index_.clear();
      index_pairs();
    }
  }
  return rows_[row];
}

void State::index_pairs() {
  indexed_ = true;
  if (by_rows_) {
    for (std::uint32_t r = 0; r < rows_.size(); ++r) {
      for (std::uint64_t k = 0; k < rows_[r].size(); ++k) {
        pair_index_[pair_key(r, rows_[r][k].column)] = k;
      }
    }
  } else {
    for (std::uint64_t k = 0; k < entries_.size(); ++k) {
      pair_index_[pair_key(entries_[k].row, entries_[k].column)] = k;
    }
  }
}

void State::set_coefficient(std::uint32_t row, std::uint32_t column, double value) {
  if (by_rows_) {
    std::vector<Coefficient>& list = rows_[row];
    if (indexed_) {
      auto [it, added] = pair_index_.try_emplace(pair_key(row, column), list.size());
      if (!added) {
        list[it->second].value = value;
        return;
      }
    } else if (!list.empty() && list.back().column == column) {
      list.back().value = value;
      return;
    }
    list.push_back({column, value});
    return;
  }
  if (indexed_) {
    auto [it, added] = pair_index_.try_emplace(pair_key(row, column), entries_.size());
    if (!added) {
      entries_[it->second].value = value;
      return;
    }
  } else if (last_[row].column == column) {
    entries_[last_[row].index].value = value;
    return;
  }
  last_[row] = {column, entries_.size()};
  entries_.push_back({row, column, value});
}

void State::read_column_field(const LineFields& f) {
  require_pairs(f);
  if (f.items[1] == "'MARKER'") {
    if (f.items[2] == "'INTORG'") {
      integer_marker_ = true;
    } else if (f.items[2] == "'INTEND'") {
      integer_marker_ = false;
    } else {
      fail("Invalid marker in COLUMN section: " + readers::echo(f.items[2]));
    }
    return;
  }
  std::uint32_t column =
      current_column_ != kNone && column_names_.name(current_column_) == f.items[0]
          ? current_column_
          : column_id(f.items[0]);
  if (column != current_column_) {
    if (current_column_ != kNone) run_ended_[current_column_] = true;
    current_column_ = column;
    if (run_ended_[column] && !indexed_) index_pairs();
  }
  // A column's kind is settled where COLUMNS first names it.
  if (mps_.columns[column].kind == ColumnKind::None) {
    set_kind(column, integer_marker_ ? ColumnKind::Integer : ColumnKind::Real);
  }
  for (std::size_t k = 1; k + 1 < f.count; k += 2) {
    double value = number(f.items[k + 1], &readers::refused_coefficient);
    std::string_view row = f.items[k];
    if (row == mps_.objective_name) {
      mps_.columns[column].objective = value;
    } else {
      set_coefficient(row_id(row), column, value);
    }
  }
}

void State::read_rhs_field(const LineFields& f) {
  require_pairs(f);
  for (std::size_t k = 1; k + 1 < f.count; k += 2) {
    // The objective row's is the objective's constant, no side: finite.
    bool constant = f.items[k] == mps_.objective_name;
    double value =
        number(f.items[k + 1], constant ? &readers::refused_coefficient : &readers::refused_value);
    std::uint64_t row_key;
    if (std::uint32_t id = find_row(f.items[k]); id != kNone) {
      mps_.rows[id].rhs = value;
      rhs_line_[id] = line_;
      row_key = row_key_[id];
    } else {
      row_key = add_key(f.items[k]);
      orphan_rhs_.insert_or_assign(row_key, Orphan{value, line_});
    }
    if (std::isinf(value)) infinite_text_[row_key] = readers::echo(f.items[k + 1]);
  }
}

void State::add_range(std::string_view row_name, double range) {
  // The range row's name is the row's with underscores appended: the first
  // that no row has.
  std::uint32_t row = row_id(row_name);
  const std::uint64_t k = row_key_[row];
  const std::uint64_t underscores = free_underscores(stem_of(k), underscores_of(k) + 1);
  Row range_row;
  range_row.stem = mps_.rows[row].stem;
  range_row.underscores = underscores;
  std::uint32_t id = add_row(std::move(range_row), key(stem_of(k), underscores));
  ranges_.push_back({row, id, range, line_});
}

void State::apply_range(const Range& g) {
  poll_.step();
  // Each range row copies its row: a file may not make these copies hold
  // more coefficients than it has bytes (which no sound file comes near),
  // so that a small file cannot exhaust the memory.
  const std::vector<Coefficient>& coefficients = row_list(g.row);
  copied_ += coefficients.size();
  if (copied_ > text_bytes_) {
    fail_at("RANGES copy more coefficients than the file can hold", g.line);
  }
  row_list(g.range_row) = coefficients;
  Row& base = mps_.rows[g.row];
  Row& range_row = mps_.rows[g.range_row];
  // The row's interval has the side r and the side the range gives, above
  // or below it. An infinite range leaves that side unbounded (whatever r
  // is, also an infinity of the other sign). A row declared with more than
  // one type has the first of E, L and G, as the instance data takes it.
  std::string_view kind;
  bool above;
  if (base.equal) {
    kind = "E";
    above = g.range > 0;
  } else if (base.less) {
    kind = "L";
    above = false;
  } else if (base.greater) {
    kind = "G";
    above = true;
  } else {
    return;
  }
  const double r = base.rhs.value_or(0.0);
  const double spread = std::fabs(g.range);
  const double other = std::isinf(spread) ? (above ? kInfinity : -kInfinity)
                       : above            ? r + spread
                                          : r - spread;
  if ((above ? r : other) == kInfinity || (above ? other : r) == -kInfinity) {
    refuse_side(g.row, kind, true);
  }
  // The row keeps the side r, the range row takes the other.
  base.equal = false;
  base.less = !above;
  base.greater = above;
  (above ? range_row.less : range_row.greater) = true;
  range_row.rhs = other;
  rhs_line_[g.range_row] = std::isinf(spread) ? g.line : rhs_line_[g.row];
}

void State::check_objective_constant() const {
  if (!mps_.objective_row) return;
  const std::uint32_t id = *mps_.objective_row;
  const std::optional<double>& rhs = mps_.rows[id].rhs;
  if (!rhs || std::isfinite(*rhs)) return;
  auto text = infinite_text_.find(row_key_[id]);
  fail_at(std::string(readers::refused_coefficient(*rhs)) + ": " +
              (text != infinite_text_.end() ? text->second
               : *rhs > 0                   ? "inf"
                                            : "-inf"),
          rhs_line_[id]);
}

void State::settle_sides() {
  for (std::uint32_t id = 0; id < mps_.rows.size(); ++id) {
    poll_.step();
    Row& row = mps_.rows[id];
    if (!row.rhs || !std::isinf(*row.rhs)) continue;
    // The row's kind is its first of E, L and G, as the instance data takes it.
    const bool positive = *row.rhs > 0;
    if (row.equal) refuse_side(id, "E", false);
    if (row.less && !positive) refuse_side(id, "L", false);
    if (!row.less && row.greater && positive) refuse_side(id, "G", false);
    row.less = false;
    row.greater = false;
  }
}

void State::refuse_side(std::uint32_t id, std::string_view kind, bool ranged) const {
  const Row& row = mps_.rows[id];
  std::string message = ranged ? "a ranged " : kind == "G" ? "a " : "an ";
  message += kind;
  message += " row cannot have the right-hand side ";
  message += *row.rhs > 0 ? "inf" : "-inf";
  message += ": ";
  message += readers::echo(row.full_name());
  fail_at(message, rhs_line_[id]);
}

void State::check_empty_rows() {
  for (std::uint32_t id = 0; id < mps_.rows.size(); ++id) {
    poll_.step();
    if (mps_.row_offsets[id + 1] != mps_.row_offsets[id]) continue;
    // The row's kind is its first of E, L and G, as the instance data takes
    // it; a free row (an N row included) has no side.
    const Row& row = mps_.rows[id];
    const double r = row.rhs.value_or(0.0);
    const bool met = row.equal ? r == 0.0 : row.less ? r >= 0.0 : row.greater ? r <= 0.0 : true;
    if (met) continue;
    std::uint32_t named = id;
    std::uint64_t line = rhs_line_[id];
    for (const Range& g : ranges_) {
      if (g.range_row == id) {
        named = g.row;
        line = g.line;
        break;
      }
    }
    fail_at(
        "0 must meet a row without coefficients: " + readers::echo(mps_.rows[named].full_name()),
        line);
  }
}

void State::read_range_field(const LineFields& f) {
  require_pairs(f);
  for (std::size_t k = 1; k + 1 < f.count; k += 2) {
    double range = number(f.items[k + 1]);
    if (range == 0.0) fail("RANGES with 0.0 is not supported");
    add_range(f.items[k], range);
  }
}

void State::set_kind(std::uint32_t column, ColumnKind kind) {
  Column& c = mps_.columns[column];
  if (c.kind == kind) return;
  if (c.kind != ColumnKind::None) {
    // Swap-remove: the last column of the kind takes the freed position.
    auto& from = mps_.kinds[static_cast<std::size_t>(c.kind)];
    std::uint32_t last = from.back();
    from[c.position] = last;
    mps_.columns[last].position = c.position;
    from.pop_back();
  }
  auto& to = mps_.kinds[static_cast<std::size_t>(kind)];
  c.kind = kind;
  c.position = static_cast<std::uint32_t>(to.size());
  to.push_back(column);
}

void State::set_upper(std::uint32_t column, double value) {
  Column& c = mps_.columns[column];
  if (!c.upper) upper_order_.push_back(column);
  c.upper = value;
}

void State::make_integer(std::uint32_t column) {
  Column& c = mps_.columns[column];
  if (c.kind == ColumnKind::Binary) {
    // A binary column keeps the bounds of a binary.
    if (!c.lower) c.lower = 0.0;
    if (!c.upper) set_upper(column, 1.0);
  }
  set_kind(column, ColumnKind::Integer);
}

void State::read_bound_field(const LineFields& f) {
  std::string_view type = f.items[0];
  const BoundKeyword* bound = nullptr;
  for (const BoundKeyword& b : kBounds) {
    if (type == b.keyword) bound = &b;
  }
  if (!bound) fail("Invalid bound type: " + readers::echo(type));
  if (f.count < 3) fail("a BOUNDS line of type " + std::string(type) + " needs a column");
  if (bound->uses == BoundUses::ColumnAndValue && f.count < 4) {
    fail("a BOUNDS line of type " + std::string(type) + " needs a column and a value");
  }
  double value = bound->uses == BoundUses::ColumnAndValue ? number(f.items[3]) : 0.0;
  std::uint32_t column = column_id(f.items[2]);
  bounds_named_[column] = true;
  Column& c = mps_.columns[column];
  switch (bound->type) {
    case BoundType::Lo:
      c.lower = value;
      break;
    case BoundType::Up:
      set_upper(column, value);
      break;
    case BoundType::Fx:
      c.lower = value;
      set_upper(column, value);
      break;
    case BoundType::Mi:
    case BoundType::Fr:
      c.lower = -kInfinity;
      break;
    case BoundType::Pl:
      // PL sets nothing, but it names its column all the same.
      break;
    case BoundType::Bv:
      set_kind(column, ColumnKind::Binary);
      break;
    case BoundType::Ui:
      make_integer(column);
      set_upper(column, value);
      break;
    case BoundType::Li:
      make_integer(column);
      mps_.columns[column].lower = value;
      break;
  }
}

Mps State::finish() && {
  // Before the ranges give their sides: until then a row's right-hand side
  // is the one RHS gave it by its name.
  check_objective_constant();
  if (mps_.objective_row) {
    if (const std::optional<double>& rhs = mps_.rows[*mps_.objective_row].rhs) {
      mps_.objective_constant = -*rhs;
    }
  }
  for (const Range& g : ranges_) apply_range(g);
  settle_sides();
  // An integer column that no BOUNDS line names is bounded by 0 and 1, as
  // the integer markers define it.
  for (std::uint32_t id : mps_.kinds[static_cast<std::size_t>(ColumnKind::Integer)]) {
    if (bounds_named_[id]) continue;
    mps_.columns[id].lower = 0.0;
    set_upper(id, 1.0);
  }
  // Integer columns bounded by [0, 1] are binary.
  for (std::uint32_t id : upper_order_) {
    const Column& c = mps_.columns[id];
    if (c.kind == ColumnKind::Integer && *c.upper == 1.0 && (!c.lower || *c.lower == 0.0)) {
      set_kind(id, ColumnKind::Binary);
    }
  }
  // A binary column whose bounds leave only 0 or only 1 (or neither) is an
  // integer column with those bounds, so that they are kept.
  const std::vector<std::uint32_t> binaries = mps_.kinds[0];
  for (std::uint32_t id : binaries) {
    Column& c = mps_.columns[id];
    double lower = c.lower && *c.lower > 0.0 ? *c.lower : 0.0;
    double upper = c.upper && *c.upper < 1.0 ? *c.upper : 1.0;
    if (lower == 0.0 && upper == 1.0) continue;
    c.lower = lower;
    c.upper = upper;
    set_kind(id, ColumnKind::Integer);
  }
  // All coefficients in one list, row after row.
  std::vector<std::uint64_t>& offsets = mps_.row_offsets;
  offsets.assign(mps_.rows.size() + 1, 0);
  if (by_rows_) {
    for (std::size_t r = 0; r < rows_.size(); ++r) offsets[r + 1] = offsets[r] + rows_[r].size();
    mps_.coefficients.reserve(offsets.back());
    for (const auto& list : rows_)
      mps_.coefficients.insert(mps_.coefficients.end(), list.begin(), list.end());
  } else {
    for (const Entry& e : entries_) ++offsets[e.row + 1];
    for (std::size_t r = 0; r < mps_.rows.size(); ++r) offsets[r + 1] += offsets[r];
    mps_.coefficients.resize(entries_.size());
    std::vector<std::uint64_t> next(offsets.begin(), offsets.end() - 1);
    for (const Entry& e : entries_) mps_.coefficients[next[e.row]++] = {e.column, e.value};
  }
  check_empty_rows();
  return std::move(mps_);
}

Mps read_lines(readers::ChunkSource& text, InterruptCheck check) {
  readers::LineReader lines(text);
  State state(check);
  while (auto line = lines.next()) {
    if (!state.read_line(*line, lines.line_number())) {
      // Reading stops at the first data line under ENDATA, or at the first
      // header line that names no section (a block that states nothing of
      // the problem) anywhere after an ENDATA line; a header of a section
      // after ENDATA starts that section again. The input is still decoded to its
      // end, so that a damaged stream (as its checksum finds) is refused.
      while (!text.next().empty()) {
        if (check) check();
      }
      break;
    }
  }
  return std::move(state).finish();
}

}  // namespace

Mps read_mps(readers::ChunkSource& compressed, InterruptCheck check) {
  readers::GzipSource text(compressed);
  return read_lines(text, check);
}

Mps read_mps_text(readers::ChunkSource& text, InterruptCheck check) {
  return read_lines(text, check);
}

Mps read_mps_file(const std::string& path, InterruptCheck check) {
  readers::FileSource file(path);
  return read_mps(file, check);
}

Mps read_mps_bytes(std::string_view compressed) {
  readers::MemorySource bytes(compressed);
  return read_mps(bytes);
}

}  // namespace quennic::mps
