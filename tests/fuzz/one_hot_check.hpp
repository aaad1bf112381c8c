// One-hot hints end to end on a constraint built from bytes: the detector
// runs on it, the interpreter compiles it and reads the detection back, and
// whatever comes out is checked over every 0/1 assignment of the compiled
// function in exact arithmetic. A hint must name a constraint that holds
// exactly when one of its variables is 1 and every other variable 0; a
// derived constraint must fix a variable that every solution leaves at 0;
// an "Infeasible" refusal must name a constraint that no assignment meets.
// Shared by the libFuzzer harness and the C++ tests that replay its files.
//
// The bytes are read as a small expression language, one opcode byte
// followed by its operands (reading past the end gives zeros):
//   constraint := sense expr expr         sense % 4: ==, ==, ==, <=
//   expr := 0 k                           a constant of the table below
//         | 1 b0 ... b7                   a double from its bytes
//         | 2 | 3 | 4                     the placeholders c and N, element i
//         | 5 e | 6 e | 7 e               x[e], y[e] (binary), z[e] (integer)
//         | 8 e e | 9 e e | 10 e e | 11 e e   e + e, e - e, e * e, e / e
//         | 12 e                          -e
//         | 13 e e                        sum over i in [0, min(e, 8)) of e
//         | 14                            sum over i in [0, N) of x[i]
//         | 15 op e e                     sum over (i in [0, N), e op e) of x[i]
// with x, y and z of shape [N] and N, c read as instance data after the
// constraint: N = byte % 4, c = a constant. Past 12 operators, or 5 levels
// deep, an expression is a constant.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "hints/lower.hpp"
#include "hints/one_hot.hpp"
#include "interpreter/interpreter.hpp"
#include "model_builders.hpp"

namespace quennic::one_hot_check {

// What the check found wrong.
struct Unsound {
  std::string what;
};

inline constexpr double kConstants[] = {
    0,         1,    -1,       2,         3,      0.5,    -0.5,    0.1,   0.2,
    0.1 + 0.2, 2.3,  1e16,     0x1p52,    0x1p53, 0x1p54, 1.0 / 3, 1e300, 1e-300,
    5e-324,    -0.0, INFINITY, -INFINITY, NAN,    4,      -2};

// The bytes, read front to back; zeros past the end.
class Bytes {
 public:
  explicit Bytes(std::string_view b) : b_(b) {}
  std::uint8_t next() { return at_ < b_.size() ? static_cast<std::uint8_t>(b_[at_++]) : 0; }
  double constant() { return kConstants[next() % std::size(kConstants)]; }
  double raw() {
    std::uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits = bits << 8 | next();
    return std::bit_cast<double>(bits);
  }

 private:
  std::string_view b_;
  std::size_t at_ = 0;
};

// The model the language names, and the reading of a constraint.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : in_(bytes) {}

  PyConstraint constraint() {
    const std::uint8_t sense = in_.next() % 4;
    Expression left = expr(0), right = expr(0);
    return PyConstraint{"c",
                        sense == 3 ? PyConstraintSense::LessThanEq : PyConstraintSense::Equal,
                        std::move(left),
                        std::move(right),
                        {}};
  }
  Interpreter::InstanceData data() {
    const double n = in_.next() % 4;
    return {{"N", n}, {"c", in_.constant()}};
  }

 private:
  static constexpr int kDepth = 5;
  static constexpr int kNodes = 12;

  Expression sum(Expression end, Expression body,
                 std::optional<ConditionalExpr> condition = std::nullopt) {
    return build::sum_over(build::element("i", build::lit(0), std::move(end)), std::move(body),
                           std::move(condition));
  }
  Expression expr(int depth) {
    const std::uint8_t op = in_.next() % 16;
    if (++nodes_ > kNodes || depth > kDepth) return build::flt(in_.constant());
    auto sub = [&] { return expr(depth + 1); };
    // The operands of a binary operator, left first: the arguments of one
    // call are read in no fixed order (GCC reads the last first).
    auto operands = [&] {
      Expression left = sub();
      return std::pair<Expression, Expression>(std::move(left), sub());
    };
    switch (op) {
      case 0:
        return build::flt(in_.constant());
      case 1:
        return build::flt(in_.raw());
      case 2:
        return c_;
      case 3:
        return n_;
      case 4:
        return in_sum_ ? Expression(i_) : build::lit(1);
      case 5:
        return build::at(x_, {sub()});
      case 6:
        return build::at(y_, {sub()});
      case 7:
        return build::at(z_, {sub()});
      case 8: {
        auto [l, r] = operands();
        return add(std::move(l), std::move(r));
      }
      case 9: {
        auto [l, r] = operands();
        return quennic::sub(std::move(l), std::move(r));
      }
      case 10: {
        auto [l, r] = operands();
        return mul(std::move(l), std::move(r));
      }
      case 11: {
        auto [l, r] = operands();
        return try_div(std::move(l), std::move(r));
      }
      case 12:
        return mul(build::lit(-1), sub());
      case 13: {
        if (in_sum_) return build::lit(1);
        // At most 8 values: a longer sum only costs time.
        Expression end = build::min_of({sub(), build::lit(8)});
        in_sum_ = true;
        Expression body = sub();
        in_sum_ = false;
        return sum(std::move(end), std::move(body));
      }
      case 14:
        return sum(n_, build::at(x_, {Expression(i_)}));
      default: {
        if (in_sum_) return build::lit(1);
        const auto kind = static_cast<ComparisonOpKind>(in_.next() % 6);
        in_sum_ = true;
        Expression l = sub(), r = sub();
        in_sum_ = false;
        return sum(n_, build::at(x_, {Expression(i_)}),
                   build::compare(kind, std::move(l), std::move(r)));
      }
    }
  }

  Bytes in_;
  int nodes_ = 0;
  bool in_sum_ = false;
  Expression n_ = build::scalar("N"), c_ = build::scalar("c");
  PyElement i_ = build::element("i", build::lit(0), n_);
  DecisionVar x_ = build::binary_var("x", {n_}), y_ = build::binary_var("y", {n_});
  DecisionVar z_ =
      build::bounded_var(DecisionVarKind::Integer, "z", {n_}, build::lit(0), build::lit(3));
};

// Whether the exact sum of finite doubles is zero: each is added into
// 32-bit limbs of 2^-1074 upward, kept in signed 64-bit words.
inline bool sums_to_zero(const std::vector<double>& terms) {
  constexpr int kLimbs = 68;  // 2^-1074 to beyond 2^1024, with room for carries
  std::array<std::int64_t, kLimbs> limbs{};
  for (double t : terms) {
    if (t == 0) continue;
    int exponent;
    const double m = std::frexp(std::fabs(t), &exponent);
    // |t| = mantissa * 2^(exponent - 53), the mantissa a 53-bit integer.
    std::uint64_t mantissa = static_cast<std::uint64_t>(std::ldexp(m, 53));
    int at = exponent - 53 + 1074;
    while (at < 0) {  // subnormals: the low bits are zero
      mantissa >>= 1;
      ++at;
    }
    const std::int64_t sign = t < 0 ? -1 : 1;
    // Each half of the mantissa, shifted within its limb, spans two limbs.
    auto add = [&](std::uint64_t v, int limb) {
      limbs[limb] += sign * static_cast<std::int64_t>(v & 0xffffffffu);
      limbs[limb + 1] += sign * static_cast<std::int64_t>(v >> 32);
    };
    add((mantissa & 0xffffffffu) << (at % 32), at / 32);
    add((mantissa >> 32) << (at % 32), at / 32 + 1);
  }
  std::int64_t carry = 0;
  for (std::int64_t& l : limbs) {
    l += carry;
    carry = l >> 32;  // floor division by 2^32
    l -= carry * (std::int64_t{1} << 32);
    if (l != 0) return false;
  }
  return carry == 0;
}

// The compiled function at a 0/1 assignment (`on` holds the ids set to 1):
// whether it is exactly zero.
inline bool zero_at(const Function& f, const std::vector<std::uint64_t>& on) {
  auto set = [&](std::uint64_t id) {
    for (std::uint64_t o : on) {
      if (o == id) return true;
    }
    return false;
  };
  std::vector<double> terms{f.constant};
  for (const LinearTerm& t : f.linear) {
    if (set(t.id)) terms.push_back(t.coefficient);
  }
  for (const QuadraticTerm& t : f.quadratic) {
    if (set(t.row) && set(t.column)) terms.push_back(t.coefficient);
  }
  for (const Monomial& t : f.higher) {
    bool all = true;
    for (std::uint64_t id : t.ids) all = all && set(id);
    if (all) terms.push_back(t.coefficient);
  }
  return sums_to_zero(terms);
}

inline std::vector<std::uint64_t> variables_of(const Function& f) {
  std::vector<std::uint64_t> ids;
  for (const LinearTerm& t : f.linear) ids.push_back(t.id);
  for (const QuadraticTerm& t : f.quadratic) ids.insert(ids.end(), {t.row, t.column});
  for (const Monomial& t : f.higher) ids.insert(ids.end(), t.ids.begin(), t.ids.end());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// Every 0/1 assignment of `ids`, as the list of those set to 1.
template <class F>
void for_each_assignment(const std::vector<std::uint64_t>& ids, F&& f) {
  std::vector<std::uint64_t> on;
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << ids.size()); ++bits) {
    on.clear();
    for (std::size_t k = 0; k < ids.size(); ++k) {
      if (bits >> k & 1) on.push_back(ids[k]);
    }
    f(on);
  }
}

// The detector's limits, with fewer iterations and nodes so that a run
// costs a fraction of a full one: what it finds is checked whatever stops
// it, the rules that show a one-hot shape apply in the first iterations,
// and a rebuild that does not end ends under no limit. The time limit
// stays out of reach, so that a run repeats.
inline egraph::RunLimits limits() {
  egraph::RunLimits l = hints::detection_limits();
  l.iterations = 8;
  l.nodes = 1'000;
  l.time = std::chrono::seconds(60);
  return l;
}

// Runs the bytes end to end; throws Unsound when a hint, a derived
// constraint or a refusal is not true of the compiled constraint.
inline void check_one_hot(std::string_view bytes) {
  std::optional<PyConstraint> constraint;
  Interpreter::InstanceData data;
  try {
    Reader reader(bytes);
    constraint = reader.constraint();
    data = reader.data();
  } catch (const Error&) {
    return;  // a model the builders refuse
  }
  std::vector<OneHotParams> detected;
  if (auto params = hints::run_one_hot_detection(*constraint, limits()).params) {
    detected.push_back(std::move(*params));
  }
  // The plain reading, where it gives a family, gives the run's.
  if (auto read = hints::plain_one_hot(hints::constraint_terms(*constraint))) {
    auto text = [](const SubscriptedVars& v) {
      std::string out = debug_text(v.variable);
      auto part = [&](const std::string& t) {
        out += ' ';
        out += t;
      };
      for (const Expression& s : v.subscripts) part(debug_text(s));
      for (const PyElement& e : v.indices) part(debug_text(e));
      if (v.condition) part(debug_text(*v.condition));
      return out;
    };
    if (detected.empty() || text(*read) != text(std::get<SubscriptedVars>(detected[0].vars[0]))) {
      throw Unsound{"the plain reading differs from the run: " + text(*read)};
    }
  }

  Interpreter in(std::move(data));
  std::map<std::string, std::vector<ProducedInstance>> produced;
  try {
    in.eval_constraints("p", *constraint, &produced["c"]);
  } catch (const Error&) {
    return;  // the constraint does not compile, hints or not
  }
  const ProducedInstance& instance = produced["c"].at(0);
  const Function& f = instance.function;
  const std::vector<std::uint64_t> ids = variables_of(f);
  // The binary entries: those of x and y, whose blocks the namespace holds.
  auto binary = [&](std::uint64_t id) {
    for (const auto& e : in.dvar_namespace().entries()) {
      if (id >= e.range.start && id < e.range.end) return e.range.kind == DecisionVarKind::Binary;
    }
    return false;
  };
  const bool all_binary = std::all_of(ids.begin(), ids.end(), binary);
  if (ids.size() > 12) return;  // too many assignments to try (N < 4 keeps it below)

  ConstraintHintInfo info;
  try {
    info = in.eval_constraint_hints("p", detected, produced);
  } catch (const Error& e) {
    if (e.message().rfind("Infeasible constraint 'c': ", 0) != 0) {
      throw Unsound{"hint processing failed: " + e.message()};
    }
    if (!all_binary) throw Unsound{"refused a constraint over other variables"};
    bool feasible = false;
    for_each_assignment(ids, [&](const auto& on) { feasible = feasible || zero_at(f, on); });
    if (feasible || instance.equality != Equality::EqualToZero) {
      throw Unsound{"refused a feasible constraint: " + e.message()};
    }
    return;
  }
  if (info.one_hots.empty()) return;
  if (info.one_hots.size() != 1 || info.one_hots[0].constraint_id != instance.id) {
    throw Unsound{"a hint on another constraint"};
  }
  if (instance.equality != Equality::EqualToZero) throw Unsound{"a hint on an inequality"};
  if (!all_binary) throw Unsound{"a hint on a constraint over other variables"};
  const std::vector<std::uint64_t>& hinted = info.one_hots[0].decision_variables;
  for_each_assignment(ids, [&](const std::vector<std::uint64_t>& on) {
    const bool one_hot =
        on.size() == 1 && std::find(hinted.begin(), hinted.end(), on[0]) != hinted.end();
    if (zero_at(f, on) != one_hot) throw Unsound{"a hint that does not hold"};
  });
  for (const OmmxConstraint& d : info.derived) {
    if (d.function.linear.size() != 1 ||
        d.subscripts.at(0) != static_cast<std::int64_t>(instance.id)) {
      throw Unsound{"a derived constraint of another form"};
    }
    const std::uint64_t fixed = d.function.linear[0].id;
    for_each_assignment(ids, [&](const std::vector<std::uint64_t>& on) {
      if (zero_at(f, on) && std::find(on.begin(), on.end(), fixed) != on.end()) {
        throw Unsound{"a derived constraint that a solution breaks"};
      }
    });
  }
}

}  // namespace quennic::one_hot_check
