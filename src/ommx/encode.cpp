/*
 * Turns functions, constraints, decision variables and whole instances into protobuf bytes through
 * a WireWriter. Each nested message is opened, filled and closed, so the static writers emit only
 * a message's content and leave its header to their caller. The encode functions build one record
 * in a buffer of their own and copy it out, while InstanceWriter keeps one writer over the
 * caller's store from its constructor to `finish`, which must come last. Functions are written as
 * they stand: sorting and merging their terms is the caller's part.
 */
#include "ommx/encode.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "error/error.hpp"

namespace quennic {

namespace {

// How the wire writer names what outgrows the protobuf limit.
constexpr std::string_view kMessageName = "OMMX message";

// Field numbers of the OMMX v1 messages.
namespace linear {
// Numbers are unique only within one message, so the terms and the id inside a term can both be 1.
// They are the wire contract, and all stay below 16 because `field_size` counts one byte for a
// tag.
constexpr std::uint32_t kTerms = 1, kConstant = 2, kTermId = 1, kTermCoefficient = 2;
}
namespace quadratic {
constexpr std::uint32_t kRows = 1, kColumns = 2, kValues = 3, kLinear = 4;
}
namespace function {
constexpr std::uint32_t kConstant = 1, kLinear = 2, kQuadratic = 3, kPolynomial = 4;
constexpr std::uint32_t kMonomials = 1, kMonomialIds = 1, kMonomialCoefficient = 2;
}  // namespace function
namespace constraint {
constexpr std::uint32_t kId = 1, kEquality = 2, kFunction = 3, kParameters = 5, kName = 6,
                        kSubscripts = 8;
}
namespace variable {
constexpr std::uint32_t kId = 1, kKind = 2, kBound = 3, kName = 4, kSubscripts = 5;
constexpr std::uint32_t kLower = 1, kUpper = 2;
}  // namespace variable
namespace instance {
constexpr std::uint32_t kDescription = 1, kDecisionVariables = 2, kObjective = 3, kConstraints = 4,
                        kSense = 5, kConstraintHints = 7;
// These belong to messages nested in the instance: the name and creator to the description, the
// one-hots to the hints, the last two to a single one-hot.
constexpr std::uint32_t kName = 1, kCreatedBy = 4, kOneHots = 2, kOneHotConstraint = 1,
                        kOneHotVariables = 2;
}  // namespace instance

// Serves both a function of linear form and the linear part of a quadratic one, which is also
// where a quadratic function's constant goes.
void write_linear(WireWriter& w, const Function& f) {
  for (const LinearTerm& t : f.linear) {
    std::size_t at = w.open(linear::kTerms);
    w.uint64_field(linear::kTermId, t.id);
    w.double_field(linear::kTermCoefficient, t.coefficient);
    w.close(at);
  }
  w.double_field(linear::kConstant, f.constant);
}

// A power repeats its id, so the square of 1 times 3 has the ids 1, 1, 3; an empty list makes the
// constant term.
void write_monomial(WireWriter& w, std::span<const std::uint64_t> ids, double coefficient) {
  std::size_t at = w.open(function::kMonomials);
  w.packed_varints(function::kMonomialIds, ids);
  w.double_field(function::kMonomialCoefficient, coefficient);
  w.close(at);
}

// The expected content sizes of a Function message and of its parts, for
// functions of many terms, so that their long lengths are written without
// moving what follows them. Only the number of bytes of each length counts,
// and a guess that misses it costs a move, never a wrong message: the sizes
// are taken from the terms' count and the varint size of their last (the
// largest, as terms are sorted) ids. Zero where not guessed (few terms, or a
// polynomial).
struct FunctionSizes {
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::size_t linear = 0;
  std::size_t quadratic = 0;
  std::size_t function = 0;
};

// A length-delimited field of a field number below 16.
std::size_t field_size(std::size_t content) {
  // The tag, the length and the content: 300 bytes of content need a length of 2 bytes, 303 in
  // all.
  return 1 + WireWriter::varint_size(content) + content;
}

FunctionSizes sizes_of(const Function& f) {
  FunctionSizes s;
  constexpr std::size_t kMany = 64;
  if (f.form == FnForm::Polynomial || f.linear.size() + f.quadratic.size() < kMany) return s;
  if (!f.linear.empty()) {
    // Each term: its header, the id's field and the coefficient's.
    s.linear = f.linear.size() * (4 + WireWriter::varint_size(f.linear.back().id) + 8);
  }
  // The constant's tag and its 8 bytes, counted even when the constant is 0.
  s.linear += 9;
  if (f.form == FnForm::Linear) {
    s.function = field_size(s.linear);
    return s;
  }
  if (!f.quadratic.empty()) {
    const QuadraticTerm& last = f.quadratic.back();
    s.rows = f.quadratic.size() * WireWriter::varint_size(last.row);
    // Columns ascend only within a row, so the last one is an estimate rather than a bound.
    s.columns = f.quadratic.size() * WireWriter::varint_size(last.column);
    s.quadratic = field_size(s.rows) + field_size(s.columns) + field_size(8 * f.quadratic.size());
  }
  // The same condition as in `write_function`, so that the guess covers the linear part just when
  // it is written.
  if (!f.linear.empty() || f.constant != 0.0) s.quadratic += field_size(s.linear);
  s.function = field_size(s.quadratic);
  return s;
}

// The Function message's content.
void write_function(WireWriter& w, const Function& f, const FunctionSizes& s) {
  // The form decides which field is written, not the terms present: a quadratic form whose
  // quadratic terms have all cancelled stays quadratic.
  switch (f.form) {
    case FnForm::Constant:
      // The field that is present tells a reader the function's kind, so even a constant of 0 has
      // to be written.
      w.double_always(function::kConstant, f.constant);
      return;
    case FnForm::Linear: {
      std::size_t at = w.open(function::kLinear, s.linear);
      write_linear(w, f);
      w.close(at, s.linear);
      return;
    }
    case FnForm::Quadratic: {
      std::size_t at = w.open(function::kQuadratic, s.quadratic);
      if (!f.quadratic.empty()) {
        const std::vector<QuadraticTerm>& q = f.quadratic;
        std::size_t rows = w.open(quadratic::kRows, s.rows);
        // Rows, columns and values are parallel lists: entry i of each together makes term i, so
        // all three must run over the terms in the same order.
        w.varints(q.size(), [&](std::size_t i) { return q[i].row; });
        w.close(rows, s.rows);
        std::size_t columns = w.open(quadratic::kColumns, s.columns);
        w.varints(q.size(), [&](std::size_t i) { return q[i].column; });
        w.close(columns, s.columns);
        // Exact rather than guessed, as each value takes 8 bytes.
        const std::size_t bytes = 8 * f.quadratic.size();
        std::size_t values = w.open(quadratic::kValues, bytes);
        w.fixed64s(q.size(),
                   [&](std::size_t i) { return std::bit_cast<std::uint64_t>(q[i].coefficient); });
        w.close(values, bytes);
      }
      if (!f.linear.empty() || f.constant != 0.0) {
        std::size_t lin = w.open(quadratic::kLinear, s.linear);
        write_linear(w, f);
        w.close(lin, s.linear);
      }
      w.close(at, s.quadratic);
      return;
    }
    case FnForm::Polynomial: {
      // Every term as a monomial, in ascending order of the id lists: the
      // constant (no ids) first, then the degrees interleaved.
      struct Ref {
        // A view into `f` or `pairs`, neither of which may change until the last monomial is
        // written.
        std::span<const std::uint64_t> ids;
        double coefficient;
      };
      std::vector<std::uint64_t> pairs;
      // Quadratic terms hold their ids in two members, so they are copied side by side here. The
      // list is completed before any view of it is taken, since growing it could move the ids.
      pairs.reserve(2 * f.quadratic.size());
      for (const QuadraticTerm& t : f.quadratic) {
        pairs.push_back(t.row);
        pairs.push_back(t.column);
      }
      std::vector<Ref> all;
      all.reserve(1 + f.linear.size() + f.quadratic.size() + f.higher.size());
      if (f.constant != 0.0) all.push_back({{}, f.constant});
      for (const LinearTerm& t : f.linear) all.push_back({{&t.id, 1}, t.coefficient});
      for (std::size_t i = 0; i < f.quadratic.size(); ++i) {
        all.push_back({{pairs.data() + 2 * i, 2}, f.quadratic[i].coefficient});
      }
      for (const Monomial& m : f.higher) all.push_back({m.ids, m.coefficient});
      // The terms of each degree are in order once normalized: sorted only
      // where they are not, then merged.
      auto less = [](const Ref& a, const Ref& b) {
        // A list that is the start of another comes first: 1, then 1 2, then 1 2 3, then 2.
        return std::lexicographical_compare(a.ids.begin(), a.ids.end(), b.ids.begin(), b.ids.end());
      };
      // Taken only after the last push, which could invalidate them. With a constant, 3 linear and
      // 2 quadratic terms, the three parts start at 1, 4 and 6.
      const auto linear = all.begin() + (f.constant != 0.0 ? 1 : 0);
      const auto quadratic = linear + static_cast<std::ptrdiff_t>(f.linear.size());
      const auto higher = quadratic + static_cast<std::ptrdiff_t>(f.quadratic.size());
      for (auto [from, to] : {std::pair(linear, quadratic), std::pair(quadratic, higher),
                              std::pair(higher, all.end())}) {
        if (!std::is_sorted(from, to, less)) std::sort(from, to, less);
      }
      // Linear and quadratic terms become one sorted run, which is then merged with the higher
      // ones. The constant stays outside, already in front.
      std::inplace_merge(linear, quadratic, higher, less);
      std::inplace_merge(linear, higher, all.end(), less);
      std::size_t at = w.open(function::kPolynomial);
      for (const Ref& r : all) write_monomial(w, r.ids, r.coefficient);
      w.close(at);
      return;
    }
  }
}

void write_constraint(WireWriter& w, const OmmxConstraint& c) {
  w.uint64_field(constraint::kId, c.id);
  // The enumerator's value goes out unchanged, so it has to equal the message's number for it.
  w.uint64_field(constraint::kEquality, static_cast<std::uint64_t>(c.equality));
  const FunctionSizes sizes = sizes_of(c.function);
  std::size_t fn = w.open(constraint::kFunction, sizes.function);
  write_function(w, c.function, sizes);
  w.close(fn, sizes.function);
  // A protobuf map is a repeated message with the key as field 1 and the value as field 2.
  for (const auto& [key, value] : c.parameters) {
    std::size_t at = w.open(constraint::kParameters);
    w.string_always(1, key);
    w.string_always(2, value);
    w.close(at);
  }
  w.string_always(constraint::kName, c.name);
  w.packed_varints(constraint::kSubscripts, std::span<const std::int64_t>(c.subscripts));
}

// `Index` is signed for the subscripts of a record and unsigned for those that `finish` counts up
// itself.
template <class Index>
void write_variable(WireWriter& w, std::uint64_t id, DecisionVarKind kind, double lower,
                    double upper, std::string_view name, std::span<const Index> subscript) {
  w.uint64_field(variable::kId, id);
  // Shifted by one, as 0 stands for an unspecified kind in the message.
  w.uint64_field(variable::kKind, static_cast<std::uint64_t>(kind) + 1);
  std::size_t bound = w.open(variable::kBound);
  w.double_field(variable::kLower, lower);
  w.double_field(variable::kUpper, upper);
  w.close(bound);
  w.string_always(variable::kName, name);
  w.packed_varints(variable::kSubscripts, subscript);
}

}  // namespace

std::string encode_function(const Function& f) {
  HeapBytes store;
  WireWriter w(store, kMessageName);
  write_function(w, f, sizes_of(f));
  return std::string(w.bytes());
}

std::string encode_constraint(const OmmxConstraint& c) {
  HeapBytes store;
  WireWriter w(store, kMessageName);
  write_constraint(w, c);
  return std::string(w.bytes());
}

std::string encode_decision_variable(const OmmxDecisionVariable& v) {
  HeapBytes store;
  WireWriter w(store, kMessageName);
  write_variable(w, v.id, v.kind, v.lower, v.upper, v.name,
                 std::span<const std::int64_t>(v.subscripts));
  return std::string(w.bytes());
}

InstanceWriter::InstanceWriter(ByteStore& store, std::string_view name, std::string_view created_by)
    : out_(store, kMessageName) {
  std::size_t at = out_.open(instance::kDescription);
  out_.string_always(instance::kName, name);
  out_.string_always(instance::kCreatedBy, created_by);
  out_.close(at);
}

// To be called once: protobuf readers merge repeated occurrences of a single message field instead
// of keeping the last.
void InstanceWriter::objective(const Function& f) {
  const FunctionSizes sizes = sizes_of(f);
  std::size_t at = out_.open(instance::kObjective, sizes.function);
  write_function(out_, f, sizes);
  out_.close(at, sizes.function);
}

void InstanceWriter::constraint(const OmmxConstraint& c) {
  std::size_t at = out_.open(instance::kConstraints);
  write_constraint(out_, c);
  out_.close(at);
}

std::size_t InstanceWriter::finish(int sense, const DecisionVariables& variables,
                                   std::span<const OmmxOneHot> one_hots, InterruptPoll& poll) && {
  // Each entry takes at least its message header, kind, bound and name.
  std::uint64_t least = 0;
  for (const VariableBlock& e : variables.blocks()) {
    // Two bytes for each of the four parts, plus the name's text. The id and the bound's values
    // are left out, which keeps this a lower limit.
    std::uint64_t each = 8 + e.name.size();
    std::uint64_t count = e.range.end - e.range.start;
    // Dividing avoids a product that could overflow, and `least` never passes the limit, so the
    // subtraction cannot wrap. With a limit of 100, 40 taken and 9 each, 6 entries fit and a
    // seventh raises.
    if (count > (WireWriter::kMaxBytes - least) / each) {
      raise(ErrorKind::MemoryError,
            "the " + std::to_string(variables.next_id()) +
                " decision variables do not fit in an OMMX instance (2 GiB protobuf limit)");
    }
    least += count * each;
  }
  out_.reserve(least);
  std::vector<std::uint64_t> subscript;
  for (const VariableBlock& e : variables.blocks()) {
    const IdRange& r = e.range;
    // A scalar has an empty shape and so no subscripts; the advance below then does nothing.
    subscript.assign(r.shape.size(), 0);
    for (std::uint64_t id = r.start; id < r.end; ++id) {
      poll.step();
      auto [lower, upper] = variables.bounds_of(id, r.kind);
      std::size_t at = out_.open(instance::kDecisionVariables);
      write_variable(out_, id, r.kind, lower, upper, e.name,
                     std::span<const std::uint64_t>(subscript));
      out_.close(at);
      // Advance the row-major subscript.
      for (std::size_t k = subscript.size(); k-- > 0;) {
        // The last axis moves fastest, and a full axis returns to 0 and carries to the one before.
        // For shape 2 by 3, 0 2 is followed by 1 0.
        if (++subscript[k] < r.shape[k]) break;
        subscript[k] = 0;
      }
    }
  }
  out_.uint64_field(instance::kSense, static_cast<std::uint64_t>(sense));
  std::size_t hints = out_.open(instance::kConstraintHints);
  for (const OmmxOneHot& h : one_hots) {
    std::size_t at = out_.open(instance::kOneHots);
    out_.uint64_field(instance::kOneHotConstraint, h.constraint_id);
    out_.packed_varints(instance::kOneHotVariables,
                        std::span<const std::uint64_t>(h.decision_variables));
    out_.close(at);
  }
  out_.close(hints);
  // The store may have more capacity than was written, so its owner needs this size to cut it.
  return out_.finished_size();
}

}  // namespace quennic
