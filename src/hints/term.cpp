/*
 * Implements the node type of the term graph: an operator with child ids, or a leaf with a small
 * payload. One table, generated from the macro list of kinds, supplies name, pattern word, child
 * count and debug record, and compile-time checks tie it to the enumerations of the model. Pattern
 * text enters through from_op, which tries operators by word and child count and then the leaf
 * readers for numbers and strings. Equality, ordering and hash work on the same kind and payload
 * and have to agree with each other, since equal nodes must hash alike.
 */
#include "hints/term.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <limits>
#include <stdexcept>

#include "util/text.hpp"

namespace quennic::hints {

namespace {

// One row of the kind table. The row index is the numeric value of the TermKind, which is how
// info() finds it.
struct KindInfo {
  std::string_view name;
  std::string_view word;    // empty for a leaf
  int arity;                // -1: any (a list)
  std::string_view record;  // the record name of the diagnostic form
};

// The # operator turns the enumerator into its name text, so kind_name follows a renamed
// enumerator without further edits.
#define QUENNIC_TERM_INFO(kind, word, arity, record) {#kind, word, arity, record},
constexpr std::array<KindInfo, kTermKindCount> kKinds = {{QUENNIC_TERM_KINDS(QUENNIC_TERM_INFO)}};
#undef QUENNIC_TERM_INFO

constexpr const KindInfo& info(TermKind k) {
  return kKinds[static_cast<std::size_t>(k)];
}

// Every operator has a pattern word and children, no two operators share a
// word and a number of children (the pattern reader takes the first), and no
// leaf has either.
constexpr bool words_well_formed() {
  for (std::size_t k = 0; k < kTermKindCount; ++k) {
    const KindInfo& i = kKinds[k];
    // The operators must come before the leaves in the enumeration, since the position k decides
    // which half of the test applies.
    if (k < kTermOperatorCount ? i.word.empty() || i.arity == 0 : !i.word.empty() || i.arity != 0) {
      return false;
    }
    for (std::size_t j = 0; j < k; ++j) {
      const int other = kKinds[j].arity;
      // An arity of -1 overlaps any other, so a list operator cannot share its word at all, while
      // the same word with one child and with two is allowed.
      if (!i.word.empty() && kKinds[j].word == i.word &&
          (other == i.arity || other < 0 || i.arity < 0)) {
        return false;
      }
    }
  }
  return true;
}
// Makes a bad row in the kind list a build error instead of a pattern that reads as the wrong
// operator.
static_assert(words_well_formed());

// Per model kind, in the order of its enumeration, the term kind of its name.
constexpr std::array kUnary = {TermKind::Abs, TermKind::Ceil,  TermKind::Floor,
                               TermKind::Ln,  TermKind::Log10, TermKind::Log2};
constexpr std::array kBinary = {TermKind::Pow, TermKind::Mod};
constexpr std::array kCommutative = {TermKind::Add, TermKind::Mul, TermKind::Min, TermKind::Max};
constexpr std::array kReduction = {TermKind::Sum, TermKind::Prod};
constexpr std::array kLogical = {TermKind::And, TermKind::Or, TermKind::Xor};

// Whether a table holds one term kind per model kind, each of the model
// kind's name and with the children the lowering gives it.
template <std::size_t N, std::size_t M>
constexpr bool mirrors(const std::array<TermKind, N>& table,
                       const std::string_view (&model_names)[M], int arity) {
  // Catches a model kind that was added or removed without the same change in the table.
  if (N != M) return false;
  for (std::size_t k = 0; k < N; ++k) {
    // Comparing names position by position also catches two entries that were swapped, which the
    // length check would miss.
    if (info(table[k]).name != model_names[k] || info(table[k]).arity != arity) return false;
  }
  return true;
}
// The casts in term_kind and model_kind depend on these checks: they treat the position in a table
// as the numeric value of the model enumerator.
static_assert(mirrors(kUnary, kUnaryOpKindNames, 1));
static_assert(mirrors(kBinary, kBinaryOpKindNames, 2));
static_assert(mirrors(kCommutative, kCommutativeOpKindNames, 2));
static_assert(mirrors(kReduction, kReductionOpKindNames, 3));
static_assert(mirrors(kLogical, kLogicalOpKindNames, 2));

// Inverse lookup by linear search: the position of t is the model enumerator. Mod sits at position
// 1 of kBinary, so it becomes the BinaryOpKind with value 1. Empty when t belongs to another
// family.
template <class Kind, std::size_t N>
std::optional<Kind> model_kind(const std::array<TermKind, N>& table, TermKind t) {
  for (std::size_t k = 0; k < N; ++k) {
    if (table[k] == t) return static_cast<Kind>(k);
  }
  return std::nullopt;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
// Setting bit 0x20 maps an ASCII capital to its small letter, 'I' (0x49) to 'i' (0x69). This is
// exact as long as b consists of letters, as in the calls below.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x | 0x20) == (y | 0x20);
         });
}

// The magnitude of a decimal text that overflowed a double: true when it is
// too large, false when too small.
bool decimal_too_large(std::string_view digits) {
  // Counts up for digits before the point and down for places after it: 1234 gives 4, 0.00123
  // gives -3. The sign of the final sum is what counts, and numbers that leave the range of a
  // double are far from 1.
  long long scale = 0;  // the power of ten of the first significant digit
  std::size_t k = 0;
  bool seen_point = false, significant = false;
  for (; k < digits.size() && digits[k] != 'e' && digits[k] != 'E'; ++k) {
    if (digits[k] == '.') {
      seen_point = true;
    } else if (!significant && digits[k] == '0') {
      if (seen_point) --scale;
    } else {
      // The first significant digit after the point takes up a place too, so 0.001 reaches -3 and
      // not -2.
      if (!significant && seen_point) --scale;
      significant = true;
      if (!seen_point) ++scale;
    }
  }
  long long exponent = 0;
  if (k < digits.size()) {
    std::string_view e = digits.substr(k + 1);
    bool negative = !e.empty() && e[0] == '-';
    if (!e.empty() && (e[0] == '+' || e[0] == '-')) e.remove_prefix(1);
    // The cap keeps a very long exponent from overflowing the integer; one step reaches at most
    // about ten times the cap.
    for (char c : e) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
    if (negative) exponent = -exponent;
  }
  // 1e400 gives 1 + 400 and is too large; 1e-400 gives 1 - 400 and is too small.
  return scale + exponent > 0;
}

// Returns -1 for a character that is no hexadecimal digit; the callers test for a negative result.
int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text between the quotes of a double-quoted literal with its escapes
// resolved; false for an unescaped double quote or a malformed escape.
bool unescape(std::string_view s, std::string& out) {
  // Appends to out as it goes, so after a failure out holds a partial text that the caller must
  // drop.
  for (std::size_t k = 0; k < s.size(); ++k) {
    const char c = s[k];
    // A double quote has to be escaped, whereas a bare single quote passes as an ordinary
    // character.
    if (c == '"') return false;
    if (c != '\\') {
      out += c;
      continue;
    }
    // Steps onto the character after the backslash; a backslash at the very end has none.
    if (++k == s.size()) return false;
    switch (s[k]) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '0':
        out += '\0';
        break;
      case '\\':
      case '\'':
      case '"':
        out += s[k];
        break;
      case '\n':  // a continued line: the break and the next line's blanks go
        while (k + 1 < s.size() && std::isspace(static_cast<unsigned char>(s[k + 1]))) ++k;
        break;
      case 'x': {
        if (k + 2 >= s.size()) return false;
        const int hi = hex_digit(s[k + 1]), lo = hex_digit(s[k + 2]);
        // Limits the value to 0x7F, so the byte appended is plain ASCII and cannot break the UTF-8
        // of the text: x41 gives 'A', x80 is refused.
        if (hi < 0 || lo < 0 || hi > 7) return false;
        out += static_cast<char>(hi * 16 + lo);
        k += 2;
        break;
      }
      case 'u': {
        if (k + 1 >= s.size() || s[k + 1] != '{') return false;
        const std::size_t end = s.find('}', k + 2);
        // Accepts one to six digits between the braces, so u{} fails and u{1F600} passes. Six
        // digits fill 24 bits, which is why cp below cannot overflow.
        if (end == std::string_view::npos || end == k + 2 || end - (k + 2) > 6) return false;
        std::uint32_t cp = 0;
        for (std::size_t j = k + 2; j < end; ++j) {
          const int d = hex_digit(s[j]);
          if (d < 0) return false;
          cp = cp * 16 + static_cast<std::uint32_t>(d);
        }
        // Surrogates and values above 0x10FFFF are not Unicode scalar values and have no valid
        // UTF-8 form.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        append_utf8(out, cp);
        // Leaves k on the closing brace; the loop increment then moves past it.
        k = end;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

std::string_view kind_name(TermKind k) {
  return info(k).name;
}

// A plain index into the table, with no range check: k must be a real enumerator. The overloads
// below work alike.
TermKind term_kind(UnaryOpKind k) {
  return kUnary[static_cast<std::size_t>(k)];
}
TermKind term_kind(BinaryOpKind k) {
  return kBinary[static_cast<std::size_t>(k)];
}
TermKind term_kind(CommutativeOpKind k) {
  return kCommutative[static_cast<std::size_t>(k)];
}
TermKind term_kind(ReductionOpKind k) {
  return kReduction[static_cast<std::size_t>(k)];
}
TermKind term_kind(LogicalOpKind k) {
  return kLogical[static_cast<std::size_t>(k)];
}
// The way back from a term kind; an empty result tells the caller that the node is not of this
// family.
std::optional<UnaryOpKind> unary_kind(TermKind k) {
  return model_kind<UnaryOpKind>(kUnary, k);
}
std::optional<BinaryOpKind> binary_kind(TermKind k) {
  return model_kind<BinaryOpKind>(kBinary, k);
}
std::optional<CommutativeOpKind> commutative_kind(TermKind k) {
  return model_kind<CommutativeOpKind>(kCommutative, k);
}
std::optional<ReductionOpKind> reduction_kind(TermKind k) {
  return model_kind<ReductionOpKind>(kReduction, k);
}
std::optional<LogicalOpKind> logical_kind(TermKind k) {
  return model_kind<LogicalOpKind>(kLogical, k);
}
std::string_view operator_word(TermKind k) {
  return info(k).word;
}
// An empty result means that any number of children is accepted. A leaf gives 0, so the two cases
// stay apart.
std::optional<std::size_t> operator_arity(TermKind k) {
  int a = info(k).arity;
  if (a < 0) return std::nullopt;
  return static_cast<std::size_t>(a);
}

// Builds an operator node and copies the ids, so the span need not outlive the call. A leaf kind
// or a wrong child count is a programming error and throws logic_error; from_op checks the count
// before it comes here.
DetectorTerm DetectorTerm::op(TermKind kind, std::span<const Id> children) {
  if (is_leaf(kind)) throw std::logic_error("a leaf kind has no children");
  auto arity = operator_arity(kind);
  if (arity && *arity != children.size()) {
    throw std::logic_error(std::string(kind_name(kind)) + " with a wrong number of children");
  }
  DetectorTerm t(kind);
  t.size_ = static_cast<std::uint32_t>(children.size());
  // Up to kInline ids live inside the node, which spares the usual small node an allocation; a
  // longer list gets its own array.
  if (children.size() > kInline) {
    t.heap_ = std::make_unique<Id[]>(children.size());
    std::copy(children.begin(), children.end(), t.heap_.get());
  } else {
    std::copy(children.begin(), children.end(), t.ids_.begin());
  }
  return t;
}

DetectorTerm::DetectorTerm(const DetectorTerm& o)
    : kind_(o.kind_), small_(o.small_), size_(o.size_), ids_(o.ids_) {
  // The heap array has a single owner, so a copy needs an array of its own, of size_ ids.
  if (o.heap_) {
    heap_ = std::make_unique<Id[]>(size_);
    std::copy(o.heap_.get(), o.heap_.get() + size_, heap_.get());
  }
}

DetectorTerm& DetectorTerm::operator=(const DetectorTerm& o) {
  // Copies first and then move-assigns the temporary, so a failed allocation leaves the target as
  // it was. The move assignment must exist: without it this line would call itself without end.
  if (this != &o) *this = DetectorTerm(o);
  return *this;
}

DetectorTerm DetectorTerm::boolean(bool b) {
  DetectorTerm t(TermKind::Bool);
  t.small_ = b;
  return t;
}
DetectorTerm DetectorTerm::number(const Number& n) {
  DetectorTerm t(TermKind::Float);
  t.small_ = n.is_integer();
  if (n.is_integer()) {
    t.bits_ = static_cast<std::uint64_t>(n.integer());
  } else {
    t.bits_ = std::bit_cast<std::uint64_t>(n.to_double());
  }
  return t;
}
// Meaningful for a Float node alone, because small_ has another use in the other leaves.
Number DetectorTerm::as_number() const {
  if (small_) return Number(static_cast<std::int64_t>(bits_));
  return Number(std::bit_cast<double>(bits_));
}
// The enumerator is kept in eight bits, so its values must stay below 256; the same goes for the
// two factories after this one.
DetectorTerm DetectorTerm::data_type(PyDataType v) {
  DetectorTerm t(TermKind::DataType);
  t.small_ = static_cast<std::uint8_t>(v);
  return t;
}
DetectorTerm DetectorTerm::dvar_kind(DecisionVarKind v) {
  DetectorTerm t(TermKind::DVarKind);
  t.small_ = static_cast<std::uint8_t>(v);
  return t;
}
DetectorTerm DetectorTerm::comparison(ComparisonOpKind v) {
  DetectorTerm t(TermKind::ComparisonOpKind);
  t.small_ = static_cast<std::uint8_t>(v);
  return t;
}
DetectorTerm DetectorTerm::nothing() {
  return DetectorTerm(TermKind::Nothing);
}
// Keeps the handle of the interned symbol rather than its text, so comparing two string leaves
// costs one comparison of handles.
DetectorTerm DetectorTerm::string(Symbol s) {
  DetectorTerm t(TermKind::StringLit);
  t.symbol_ = s.handle();
  return t;
}

// Orders by kind first and by payload second, so the order of the enumeration is part of the
// result. Operators leave the switch and are compared by their children. Number has to supply a
// strong order, as the partial order of a plain double would not convert to the return type.
std::strong_ordering operator<=>(const DetectorTerm& a, const DetectorTerm& b) {
  if (auto c = a.kind_ <=> b.kind_; c != 0) return c;
  switch (a.kind_) {
    QUENNIC_TERM_OPERATORS(QUENNIC_TERM_CASE)
    break;
    case TermKind::Bool:
      return a.as_bool() <=> b.as_bool();
    case TermKind::Float:
      return a.as_number() <=> b.as_number();
    case TermKind::DataType:
      return a.as_data_type() <=> b.as_data_type();
    case TermKind::DVarKind:
      return a.as_dvar_kind() <=> b.as_dvar_kind();
    case TermKind::ComparisonOpKind:
      return a.as_comparison() <=> b.as_comparison();
    case TermKind::Nothing:
      return std::strong_ordering::equal;
    case TermKind::StringLit:
      return a.as_symbol() <=> b.as_symbol();
  }
  // Ids decide before length does: [1, 2, 9] comes before [1, 3], and a list that is a prefix of
  // another comes first.
  auto x = a.children(), y = b.children();
  return std::lexicographical_compare_three_way(x.begin(), x.end(), y.begin(), y.end());
}

bool operator==(const DetectorTerm& a, const DetectorTerm& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    QUENNIC_TERM_OPERATORS(QUENNIC_TERM_CASE)
    break;
    case TermKind::Bool:
    case TermKind::DataType:
    case TermKind::DVarKind:
    case TermKind::ComparisonOpKind:
      return a.small_ == b.small_;
    case TermKind::Float:
      // Numbers are stored normalised, so equal numbers have equal bits,
      // except that every NaN equals every other.
      return a.small_ == b.small_ &&
             (a.bits_ == b.bits_ || (a.as_number().is_nan() && b.as_number().is_nan()));
    case TermKind::Nothing:
      return true;
    case TermKind::StringLit:
      return a.symbol_ == b.symbol_;
  }
  // Has to come before the loop, which indexes both lists by the length of the first.
  if (a.size_ != b.size_) return false;
  // A plain loop: the usual node has two or three children, too few for a
  // call to memcmp to pay.
  auto x = a.children(), y = b.children();
  for (std::size_t k = 0; k < x.size(); ++k) {
    if (x[k] != y[k]) return false;
  }
  return true;
}

// Follows operator==: whatever compares equal there must give the same value here.
std::size_t DetectorTerm::hash() const {
  std::size_t h = static_cast<std::size_t>(kind_) * 0x9E3779B97F4A7C15ull;
  // Both uses of h read the old value; the shift feeds high bits back that the multiplication
  // would push out. The result depends on order, so children 1, 2 and 2, 1 differ, as they do for
  // equality.
  auto mix = [&h](std::size_t v) { h = (h ^ v) * 0x100000001B3ull + (h >> 29); };
  switch (kind_) {
    QUENNIC_TERM_OPERATORS(QUENNIC_TERM_CASE)
    break;
    case TermKind::Bool:
    case TermKind::DataType:
    case TermKind::DVarKind:
    case TermKind::ComparisonOpKind:
      mix(small_);
      return h;
    case TermKind::Float:
      // Hashes the number and not bits_: NaNs with different bits are equal, so Number::hash must
      // give them one value.
      mix(as_number().hash());
      return h;
    case TermKind::Nothing:
      return h;
    case TermKind::StringLit:
      mix(as_symbol().number());
      return h;
  }
  mix(size_);
  for (Id c : children()) mix(c);
  return h;
}

std::string DetectorTerm::debug_text() const {
  std::string out(kind_name(kind_));
  out += '(';
  switch (kind_) {
    QUENNIC_TERM_OPERATORS(QUENNIC_TERM_CASE) {
      // Starts with the bracket, so a size above 1 means that an id has already been written and a
      // comma is due.
      std::string ids = "[";
      for (Id c : children()) {
        if (ids.size() > 1) ids += ", ";
        ids += std::to_string(c);
      }
      ids += ']';
      std::string_view record = info(kind_).record;
      if (record.empty()) {
        // With children 1 and 2, a kind K that has a record R prints K(R([1, 2])), one without
        // prints K(1, 2), and a List without one keeps its brackets: List([1, 2]).
        out += kind_ == TermKind::List ? ids : ids.substr(1, ids.size() - 2);
      } else {
        out += record;
        out += '(';
        out += ids;
        out += ')';
      }
      break;
    }
    case TermKind::Bool:
      out += as_bool() ? "true" : "false";
      break;
    case TermKind::Float:
      out += as_number().text();
      break;
    case TermKind::DataType:
      out += data_type_name(as_data_type());
      break;
    case TermKind::DVarKind:
      out += kind_text(as_dvar_kind());
      break;
    case TermKind::ComparisonOpKind:
      out += quennic::kind_name(as_comparison());
      break;
    case TermKind::Nothing:
      out += "Nothing";
      break;
    case TermKind::StringLit:
      out += quoted(as_symbol().text());
      break;
  }
  out += ')';
  return out;
}

// Reads one word of a pattern together with its children. Returns empty when no operator takes
// that word with that many children and, if there are none, no leaf reader accepts it.
std::optional<DetectorTerm> DetectorTerm::from_op(std::string_view word, std::vector<Id> children) {
  for (std::size_t k = 0; k < kTermKindCount; ++k) {
    const KindInfo& i = kKinds[k];
    if (i.word.empty() || i.word != word) continue;
    // The search goes on after a wrong count, since a later row may have the same word with
    // another number of children.
    if (i.arity >= 0 && static_cast<std::size_t>(i.arity) != children.size()) continue;
    return op(static_cast<TermKind>(k), children);
  }
  // Leaves have no children, so an operator word with a wrong count, as in (abs ?a ?b), ends here.
  if (!children.empty()) return std::nullopt;
  if (word == "true" || word == "false") return boolean(word == "true");
  // Numbers are tried before the names below, so inf and nan in any case are read as floats.
  if (auto n = read_float(word)) return number(*n);
  if (word == "FLOAT") return data_type(PyDataType::FLOAT);
  if (word == "INTEGER") return data_type(PyDataType::INTEGER);
  // Spelled out by hand: a new decision variable kind cannot be read from a pattern until it is
  // added here. The list of comparisons below has the same need.
  for (auto k : {DecisionVarKind::Binary, DecisionVarKind::Integer, DecisionVarKind::Continuous,
                 DecisionVarKind::SemiInteger, DecisionVarKind::SemiContinuous}) {
    if (word == kind_text(k)) return dvar_kind(k);
  }
  for (auto k : {ComparisonOpKind::Equal, ComparisonOpKind::NotEqual, ComparisonOpKind::LessThan,
                 ComparisonOpKind::LessThanEqual, ComparisonOpKind::GreaterThan,
                 ComparisonOpKind::GreaterThanEqual}) {
    if (word == comparison_word(k)) return comparison(k);
  }
  if (std::holds_alternative<std::monostate>(read_nothing(word))) return nothing();
  // The last reader; its error message is dropped, and the caller learns just that the word is
  // unreadable.
  auto s = read_string_lit(word);
  if (auto* sym = std::get_if<Symbol>(&s)) return string(*sym);
  return std::nullopt;
}

// Scans the whole text against the grammar first and converts afterwards, so from_chars sees
// nothing but a well-formed number. Digits alone become an integer where they fit; other forms go
// through a double.
std::optional<Number> read_float(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return Number(negative ? -std::numeric_limits<double>::infinity()
                           : std::numeric_limits<double>::infinity());
  }
  // The sign of a NaN is dropped.
  if (equals_ignoring_case(body, "nan")) return Number(std::numeric_limits<double>::quiet_NaN());
  // digits [. digits] [e [sign] digits], with digits on at least one side of
  // the point.
  std::size_t k = 0, before = 0, after = 0;
  while (k < body.size() && is_digit(body[k])) ++k, ++before;
  bool whole = true;
  if (k < body.size() && body[k] == '.') {
    whole = false;
    ++k;
    while (k < body.size() && is_digit(body[k])) ++k, ++after;
  }
  // Refuses an empty text, a lone sign, a lone point and an exponent without a mantissa such as
  // e5.
  if (before + after == 0) return std::nullopt;
  if (k < body.size() && (body[k] == 'e' || body[k] == 'E')) {
    whole = false;
    ++k;
    if (k < body.size() && (body[k] == '+' || body[k] == '-')) ++k;
    std::size_t digits = 0;
    while (k < body.size() && is_digit(body[k])) ++k, ++digits;
    if (digits == 0) return std::nullopt;
  }
  if (k != body.size()) return std::nullopt;
  // from_chars accepts a leading minus but no plus, so "+5" is passed as "5" and "-5" with its
  // sign.
  const std::string_view signed_body = negative ? text.substr(text.size() - body.size() - 1) : body;
  if (whole) {
    std::int64_t i = 0;
    auto [end, ec] =
        std::from_chars(signed_body.data(), signed_body.data() + signed_body.size(), i);
    // Digits too large for 64 bits fall through to the double: 9223372036854775808 becomes 2^63.
    // The sign is part of the text, so -9223372036854775808 still fits as an integer.
    if (ec == std::errc() && end == signed_body.data() + signed_body.size()) return Number(i);
  }
  double d = 0;
  auto [end, ec] = std::from_chars(signed_body.data(), signed_body.data() + signed_body.size(), d);
  // from_chars leaves d unchanged here and does not say which end was passed, so the text decides:
  // 1e400 becomes infinity and -1e-400 becomes -0.0.
  if (ec == std::errc::result_out_of_range) {
    d = decimal_too_large(body) ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) d = -d;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return Number(d);
}

// Returns the interned symbol on success and an error message otherwise.
std::variant<Symbol, std::string> read_string_lit(std::string_view text) {
  std::size_t chars = 0;
  // Counts characters, not bytes, by skipping UTF-8 continuation bytes, which have the form
  // 10xxxxxx.
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  // A lone quote would pass as both first and last character below, and size() - 2 would wrap
  // around.
  if (chars < 2) return "Premature end of string literal: " + quoted(text);
  if (text.front() != '\'') return std::string("String literal must start with a single quote");
  if (text.back() != '\'') return std::string("String literal must end with a single quote");
  std::string body;
  if (!unescape(text.substr(1, text.size() - 2), body)) {
    return "Invalid string literal: " + quoted(text);
  }
  return Symbol::intern(body);
}

// The monostate stands for success and the string for the error message, so callers test which
// alternative is held.
std::variant<std::monostate, std::string> read_nothing(std::string_view text) {
  if (text == "none") return std::monostate{};
  return "Expected `none', but got " + quoted(text);
}

}  // namespace quennic::hints
