#include "readers/qplib.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>

#include "error/error.hpp"
#include "readers/numbers.hpp"
#include "readers/text.hpp"

namespace quennic::qplib {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The most rows and variables an input of unknown size may declare.
constexpr std::uint64_t kUnknownSizeLimit = std::uint64_t{1} << 24;

bool is_comment(std::string_view text) {
  std::string_view t = readers::trim(text);
  return !t.empty() && (t[0] == '!' || t[0] == '#' || t[0] == '%');
}

[[noreturn]] void fail(std::string message) {
  raise(ErrorKind::ValueError, std::move(message));
}
[[noreturn]] void fail_at(std::string_view message, std::uint64_t line) {
  fail(readers::at_line(message, line));
}
[[noreturn]] void line_format(std::uint64_t line) {
  fail("Line " + std::to_string(line) + " did not match expected formatting");
}

// The letters of each position of the problem type, in code order.
constexpr std::array<std::string_view, 3> kTypeLetters = {"LDCQ", "CBMIG", "NBLDCQ"};

// The fields of an entry line: split at runs of ASCII white space, up to the
// first field that starts a comment.
struct EntryFields {
  std::array<std::string_view, 4> items;
  std::size_t count = 0;

  EntryFields(std::string_view line, std::size_t wanted) {
    std::size_t i = 0;
    while (count < wanted) {
      while (i < line.size() && readers::is_ascii_space(line[i])) ++i;
      if (i == line.size()) break;
      std::size_t begin = i;
      while (i < line.size() && !readers::is_ascii_space(line[i])) ++i;
      std::string_view field = line.substr(begin, i - begin);
      if (is_comment(field)) break;
      items[count++] = field;
    }
  }
};

// The reader's line source: significant lines with the count of every line
// read.
class Cursor {
 public:
  Cursor(readers::ChunkSource& source, InterruptPoll& poll) : lines_(source), poll_(poll) {
    std::optional<std::uint64_t> size = source.size();
    size_limit_ = size ? *size : kUnknownSizeLimit;
    size_known_ = size.has_value();
  }

  std::uint64_t line() const { return lines_.line_number(); }

  // The next line that is neither blank nor a comment.
  std::string_view expect_next() {
    while (auto line = lines_.next()) {
      poll_.step();
      std::string_view t = readers::trim(*line);
      if (!t.empty() && !is_comment(t)) return *line;
    }
    fail("Unexpected end of file at line " + std::to_string(line()));
  }

  // The first token of the next significant line.
  std::string_view next_token() {
    std::string_view token = readers::Fields(expect_next()).next();
    if (token.empty()) line_format(line());
    return token;
  }
  // A number of the file; `refuse` says which values no model can hold.
  double next_f64(readers::Refusal refuse = &readers::refused_value) {
    return number(next_token(), refuse);
  }
  std::uint64_t next_u64() { return checked(readers::parse_u64(next_token())); }
  std::int32_t next_i32() { return checked(readers::parse_i32(next_token())); }

  // A declared number of variables or constraints, refused when the input
  // cannot hold that many.
  std::uint64_t next_size(const char* what) {
    std::uint64_t n = next_u64();
    if (n > size_limit_) {
      fail_at("the declared number of " + std::string(what) + " (" + std::to_string(n) +
                  ") is more than " +
                  (size_known_ ? "a file of " + std::to_string(size_limit_) + " bytes can hold"
                               : std::string("this reader accepts")),
              line());
    }
    return n;
  }

  // The fields of the next entry line; at least `wanted` of them.
  EntryFields next_entry(std::size_t wanted) {
    EntryFields f(expect_next(), wanted);
    if (f.count < wanted) line_format(line());
    return f;
  }
  // An index of an entry field, 1 to `bound` in the file, returned 0-based.
  std::uint64_t index(std::string_view field, std::uint64_t bound) {
    std::uint64_t i = checked(readers::parse_u64(field));
    if (i == 0 || i > bound) line_format(line());
    return i - 1;
  }
  double value(std::string_view field, readers::Refusal refuse = &readers::refused_value) {
    return number(field, refuse);
  }

  // Room to reserve for `count` entries: no more than the input can hold.
  std::size_t room(std::uint64_t count) const {
    return static_cast<std::size_t>(std::min(count, size_limit_ / 4));
  }

 private:
  template <class T>
  T checked(readers::Parsed<T> p) {
    if (!p) fail_at(p.error, line());
    return p.value;
  }
  double number(std::string_view text, readers::Refusal refuse) {
    double v = checked(readers::parse_f64(text));
    if (const char* why = refuse(v)) fail_at(std::string(why) + ": " + readers::echo(text), line());
    return v;
  }

  readers::LineReader lines_;
  InterruptPoll& poll_;
  std::uint64_t size_limit_;
  bool size_known_;
};

// Keeps the last entry of each key, sorted by key.
template <class Entry, class Key>
void settle(std::vector<Entry>& entries, Key key, InterruptPoll& poll) {
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    poll.step();
    return key(a) < key(b);
  });
  std::size_t out = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && key(entries[i]) == key(entries[i + 1])) continue;
    if (out != i) entries[out] = std::move(entries[i]);
    ++out;
  }
  entries.resize(out);
}

// The file's infinity t, beyond which values are infinite: NaN and values
// that are not positive are refused (with t = 0, every side at 0 would be
// dropped). t = +inf is taken: then only infinities are infinite.
const char* refused_infinity(double v) {
  if (const char* why = readers::refused_value(v)) return why;
  return v > 0.0 ? nullptr : "the infinity must be positive";
}

ProblemType parse_problem_type(std::string_view token, std::uint64_t line) {
  std::array<std::uint8_t, 3> codes{};
  std::size_t i = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    if (i == token.size()) fail_at("Invalid problem type: " + readers::echo(token), line);
    char c = token[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::size_t code = kTypeLetters[k].find(c);
    if (static_cast<unsigned char>(c) >= 0x80 || code == std::string_view::npos) {
      fail_at("Invalid problem type: " + readers::echo(token), line);
    }
    codes[k] = static_cast<std::uint8_t>(code);
    ++i;
  }
  return {codes[0], codes[1], codes[2]};
}

VarType parse_var_type(std::string_view token, std::uint64_t line) {
  if (token == "0") return VarType::Continuous;
  if (token == "1") return VarType::Integer;
  if (token == "2") return VarType::Binary;
  fail_at("Invalid variable type: " + readers::echo(token), line);
}

class Reader {
 public:
  Reader(readers::ChunkSource& source, InterruptCheck check)
      : poll_(check), cursor_(source, poll_) {}
  QplibFile read() &&;

 private:
  // A count of entries, then that many entry lines.
  std::vector<LinearEntry> value_map(std::uint64_t bound,
                                     readers::Refusal refuse = &readers::refused_value);
  std::vector<NameEntry> name_map(std::uint64_t bound);
  std::vector<QuadraticEntry> quadratic_map();
  // Sides and bounds that no point meets: a lower one at +inf or an upper
  // one at -inf, after the infinity threshold. `what` names the list's
  // entries ("constraint", "variable") and `side` the side or bound. Where
  // `termless` is given (the constraint sides), it marks the constraints
  // without terms, whose sides 0 must also meet: a lower one above 0, an
  // upper one below, is not met either.
  struct Unmet {
    const char* what;
    const char* side;
    double infinity;
    const std::vector<bool>* termless = nullptr;
  };
  bool unmet_value(const Unmet& unmet, std::uint64_t index, double v) const {
    const double t = threshold(v);
    if (t == unmet.infinity) return true;
    return unmet.termless && (*unmet.termless)[index] && (unmet.infinity > 0 ? t > 0 : t < 0);
  }
  // A default, a count and entries that change single values. Values that
  // `unmet` describes are refused with their line.
  std::vector<double> dense_list(std::uint64_t length, const Unmet& unmet);
  [[noreturn]] void refuse_unmet(const Unmet& unmet, std::uint64_t index, double value,
                                 std::string_view text, std::uint64_t line) const;
  // Which constraints hold no term, linear or quadratic.
  std::vector<bool> termless_constraints() const;
  std::vector<VarType> type_list(std::uint64_t length);
  // A count of entries (signed; below 1 means none), then the entries.
  std::uint64_t list_count();
  std::vector<ConstraintQuadraticEntry> constraint_quadratic();
  std::vector<ConstraintLinearEntry> constraint_linear();
  // `count` entry lines of `fields` fields each, parsed, then settled by key.
  template <class Entry, class Parse, class Key>
  std::vector<Entry> entries(std::uint64_t count, std::size_t fields, Parse parse, Key key);
  // Values at or beyond the infinity threshold, made infinite.
  double threshold(double v) const {
    if (v >= file_.infinity) return kInfinity;
    if (v <= -file_.infinity) return -kInfinity;
    return v;
  }
  Sides prune(const std::vector<double>& sides, double dropped_infinity) const;
  void settle_kinds();

  InterruptPoll poll_;
  Cursor cursor_;
  QplibFile file_;
};

template <class Entry, class Parse, class Key>
std::vector<Entry> Reader::entries(std::uint64_t count, std::size_t fields, Parse parse, Key key) {
  std::vector<Entry> out;
  out.reserve(cursor_.room(count));
  for (std::uint64_t k = 0; k < count; ++k) out.push_back(parse(cursor_.next_entry(fields)));
  settle(out, key, poll_);
  return out;
}

std::vector<LinearEntry> Reader::value_map(std::uint64_t bound, readers::Refusal refuse) {
  return entries<LinearEntry>(
      cursor_.next_u64(), 2,
      [&](const EntryFields& f) {
        std::uint64_t i = cursor_.index(f.items[0], bound);
        return LinearEntry{i, cursor_.value(f.items[1], refuse)};
      },
      [](const LinearEntry& e) { return e.index; });
}

std::vector<NameEntry> Reader::name_map(std::uint64_t bound) {
  return entries<NameEntry>(
      cursor_.next_u64(), 2,
      [&](const EntryFields& f) {
        return NameEntry{cursor_.index(f.items[0], bound), std::string(f.items[1])};
      },
      [](const NameEntry& e) { return e.index; });
}

std::vector<QuadraticEntry> Reader::quadratic_map() {
  return entries<QuadraticEntry>(
      cursor_.next_u64(), 3,
      [&](const EntryFields& f) {
        std::uint64_t i = cursor_.index(f.items[0], file_.num_vars);
        std::uint64_t j = cursor_.index(f.items[1], file_.num_vars);
        return QuadraticEntry{i, j, cursor_.value(f.items[2], &readers::refused_coefficient)};
      },
      [](const QuadraticEntry& e) { return std::pair(e.first, e.second); });
}

std::vector<double> Reader::dense_list(std::uint64_t length, const Unmet& unmet) {
  std::string_view token = cursor_.next_token();
  const double fallback = cursor_.value(token);
  // The default is refused only where no entry replaces it.
  const bool unmet_default = threshold(fallback) == unmet.infinity ||
                             (unmet.termless && (unmet.infinity > 0 ? fallback > 0 : fallback < 0));
  const std::string default_text = unmet_default ? std::string(token) : std::string();
  const std::uint64_t default_line = cursor_.line();
  std::vector<double> list(length, fallback);
  // Only the value in force after the whole list is judged: an entry that no
  // point meets is kept as a suspect, refused if no later entry replaces it.
  // From the first suspect on, `set_by` holds the number (from 1) of the
  // entry that set each value last.
  struct Suspect {
    std::uint64_t index;
    std::int32_t number;
    std::uint64_t line;
    std::string text;
  };
  std::vector<Suspect> suspects;
  std::vector<std::int32_t> set_by;
  std::int32_t count = cursor_.next_i32();
  for (std::int32_t k = 0; k < count; ++k) {
    EntryFields f = cursor_.next_entry(2);
    std::uint64_t i = cursor_.index(f.items[0], length);
    list[i] = cursor_.value(f.items[1]);
    if (unmet_value(unmet, i, list[i])) {
      if (set_by.empty()) set_by.assign(length, 0);
      suspects.push_back({i, k + 1, cursor_.line(), std::string(f.items[1])});
    }
    if (!set_by.empty()) set_by[i] = k + 1;
  }
  for (const Suspect& s : suspects) {
    if (set_by[s.index] == s.number) refuse_unmet(unmet, s.index, list[s.index], s.text, s.line);
  }
  if (unmet_default) {
    // Every entry in force that no point meets was refused: a value left
    // that no point meets is the default.
    for (std::uint64_t i = 0; i < length; ++i) {
      poll_.step();
      if (unmet_value(unmet, i, list[i])) {
        refuse_unmet(unmet, i, list[i], default_text, default_line);
      }
    }
  }
  return list;
}

void Reader::refuse_unmet(const Unmet& unmet, std::uint64_t index, double value,
                          std::string_view text, std::uint64_t line) const {
  const std::string item = std::string(unmet.what) + " " + std::to_string(index + 1);
  if (threshold(value) != unmet.infinity) {
    fail_at(item + " has no terms, so 0 must meet its " + unmet.side + ": " + readers::echo(text),
            line);
  }
  fail_at(item + " cannot have the " + unmet.side + (unmet.infinity > 0 ? " inf: " : " -inf: ") +
              readers::echo(text),
          line);
}

std::vector<bool> Reader::termless_constraints() const {
  std::vector<bool> termless(file_.num_constrs, true);
  for (const ConstraintQuadraticEntry& e : file_.constraint_quadratic) {
    termless[e.constraint] = false;
  }
  for (const ConstraintLinearEntry& e : file_.constraint_linear) termless[e.constraint] = false;
  return termless;
}

std::vector<VarType> Reader::type_list(std::uint64_t length) {
  std::string_view token = cursor_.next_token();
  std::vector<VarType> list(length, parse_var_type(token, cursor_.line()));
  std::int32_t count = cursor_.next_i32();
  for (std::int32_t k = 0; k < count; ++k) {
    EntryFields f = cursor_.next_entry(2);
    std::uint64_t i = cursor_.index(f.items[0], length);
    list[i] = parse_var_type(f.items[1], cursor_.line());
  }
  return list;
}

std::uint64_t Reader::list_count() {
  std::int32_t count = cursor_.next_i32();
  return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

std::vector<ConstraintQuadraticEntry> Reader::constraint_quadratic() {
  return entries<ConstraintQuadraticEntry>(
      list_count(), 4,
      [&](const EntryFields& f) {
        std::uint64_t c = cursor_.index(f.items[0], file_.num_constrs);
        std::uint64_t i = cursor_.index(f.items[1], file_.num_vars);
        std::uint64_t j = cursor_.index(f.items[2], file_.num_vars);
        return ConstraintQuadraticEntry{
            c, {i, j, cursor_.value(f.items[3], &readers::refused_coefficient)}};
      },
      [](const ConstraintQuadraticEntry& e) {
        return std::tuple(e.constraint, e.term.first, e.term.second);
      });
}

std::vector<ConstraintLinearEntry> Reader::constraint_linear() {
  return entries<ConstraintLinearEntry>(
      list_count(), 3,
      [&](const EntryFields& f) {
        std::uint64_t c = cursor_.index(f.items[0], file_.num_constrs);
        std::uint64_t i = cursor_.index(f.items[1], file_.num_vars);
        return ConstraintLinearEntry{c,
                                     {i, cursor_.value(f.items[2], &readers::refused_coefficient)}};
      },
      [](const ConstraintLinearEntry& e) { return std::pair(e.constraint, e.term.index); });
}

Sides Reader::prune(const std::vector<double>& sides, double dropped_infinity) const {
  Sides kept;
  for (std::uint64_t c = 0; c < sides.size(); ++c) {
    // A side at the file's infinity, or one the threshold makes infinite in
    // the direction that leaves it without effect, is no side.
    if (std::fabs(sides[c]) == file_.infinity) continue;
    double v = threshold(sides[c]);
    if (v == dropped_infinity) continue;
    kept.indices.push_back(c);
    kept.values.push_back(v);
  }
  return kept;
}

void Reader::settle_kinds() {
  for (std::uint64_t i = 0; i < file_.num_vars; ++i) {
    double& lower = file_.lower_bounds[i];
    double& upper = file_.upper_bounds[i];
    VarType& type = file_.var_types[i];
    if (type == VarType::Integer && lower == 0.0 && upper == 1.0) {
      type = VarType::Binary;
    } else if (type == VarType::Binary) {
      // Bounds that leave a binary only 0 or only 1 (or neither) are kept by
      // making it an integer variable with them.
      double lo = lower > 0.0 ? lower : 0.0;
      double hi = upper < 1.0 ? upper : 1.0;
      if (lo != 0.0 || hi != 1.0) {
        type = VarType::Integer;
        lower = lo;
        upper = hi;
      }
    }
  }
}

QplibFile Reader::read() && {
  // Name, problem type, sense and sizes.
  file_.name = std::string(cursor_.next_token());
  std::string_view type = cursor_.next_token();
  file_.problem_type = parse_problem_type(type, cursor_.line());
  const ProblemType kind = file_.problem_type;
  std::string_view sense = cursor_.next_token();
  if (readers::equals_lower(sense, "minimize")) {
    file_.sense = ObjSense::Minimize;
  } else if (readers::equals_lower(sense, "maximize")) {
    file_.sense = ObjSense::Maximize;
  } else {
    fail_at("Invalid OBJSENSE: " + readers::echo(sense), cursor_.line());
  }
  file_.num_vars = cursor_.next_size("variables");
  if (kind.has_constraints()) file_.num_constrs = cursor_.next_size("constraints");
  const std::uint64_t n = file_.num_vars;
  const std::uint64_t m = file_.num_constrs;

  // Objective.
  if (kind.quadratic_objective()) file_.objective_quadratic = quadratic_map();
  file_.objective_linear_default = cursor_.next_f64(&readers::refused_coefficient);
  file_.objective_linear = value_map(n, &readers::refused_coefficient);
  file_.objective_constant = cursor_.next_f64(&readers::refused_coefficient);

  // Constraint terms, the infinity and the sides.
  if (kind.quadratic_constraints()) file_.constraint_quadratic = constraint_quadratic();
  if (kind.has_constraints()) file_.constraint_linear = constraint_linear();
  file_.infinity = cursor_.next_f64(&refused_infinity);
  if (kind.has_constraints()) {
    // A constraint without terms is the constant 0: its sides must admit 0
    // (it is then kept, or dropped where no constraint has terms).
    const std::vector<bool> termless = termless_constraints();
    file_.constraint_lower =
        prune(dense_list(m, {"constraint", "lower side", kInfinity, &termless}), -kInfinity);
    file_.constraint_upper =
        prune(dense_list(m, {"constraint", "upper side", -kInfinity, &termless}), kInfinity);
  }

  // Variable bounds and kinds.
  if (kind.variables == variables::kBinary) {
    file_.lower_bounds.assign(n, 0.0);
    file_.upper_bounds.assign(n, 1.0);
  } else {
    file_.lower_bounds = dense_list(n, {"variable", "lower bound", kInfinity});
    file_.upper_bounds = dense_list(n, {"variable", "upper bound", -kInfinity});
    for (double& v : file_.lower_bounds) v = threshold(v);
    for (double& v : file_.upper_bounds) v = threshold(v);
  }
  switch (kind.variables) {
    case variables::kContinuous:
      file_.var_types.assign(n, VarType::Continuous);
      break;
    case variables::kBinary:
      file_.var_types.assign(n, VarType::Binary);
      break;
    case variables::kInteger:
      file_.var_types.assign(n, VarType::Integer);
      break;
    default:
      file_.var_types = type_list(n);
  }
  settle_kinds();

  // Starting points and names. Without constraint rows there are no
  // multipliers and no constraint names.
  file_.x0_default = cursor_.next_f64();
  file_.x0 = value_map(n);
  if (kind.has_constraints()) {
    file_.y0_default = cursor_.next_f64();
    file_.y0 = value_map(m);
  }
  file_.z0_default = cursor_.next_f64();
  file_.z0 = value_map(n);
  file_.variable_names = name_map(n);
  if (kind.has_constraints()) file_.constraint_names = name_map(m);
  return std::move(file_);
}

}  // namespace

QplibFile read_qplib(readers::ChunkSource& text, InterruptCheck check) {
  return Reader(text, check).read();
}

QplibFile read_qplib_file(const std::string& path, InterruptCheck check) {
  readers::FileSource file(path);
  return read_qplib(file, check);
}

QplibFile read_qplib_text(std::string_view text) {
  readers::MemorySource bytes(text);
  return read_qplib(bytes);
}

}  // namespace quennic::qplib
