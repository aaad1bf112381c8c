// Function plans against the tree walk: every fixture is evaluated twice,
// with plans and without, and the OMMX constraints (and functions) must agree
// term for term, bit for bit, errors included.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "model_builders.hpp"

namespace quennic {
namespace {

using namespace build;

std::uint64_t bits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

// The function as text with every coefficient's bits, so that two texts are
// equal exactly when the functions are equal bit for bit.
std::string dump(const Function& f) {
  std::string out = "form " + std::to_string(static_cast<int>(f.form));
  auto put = [&](const char* label, double v) {
    out += label;
    out += std::to_string(bits(v));
  };
  put(" c ", f.constant);
  for (const LinearTerm& t : f.linear) {
    out += " L";
    out += std::to_string(t.id);
    put(":", t.coefficient);
  }
  for (const QuadraticTerm& t : f.quadratic) {
    out += " Q";
    out += std::to_string(t.row);
    out += ",";
    out += std::to_string(t.column);
    put(":", t.coefficient);
  }
  for (const Monomial& m : f.higher) {
    out += " P";
    for (auto id : m.ids) {
      out += std::to_string(id);
      out += ",";
    }
    put(":", m.coefficient);
  }
  return out;
}

std::string dump(const std::vector<OmmxConstraint>& cs) {
  std::string out;
  for (const OmmxConstraint& c : cs) {
    out += c.name + "#" + std::to_string(c.id) + " eq" +
           std::to_string(static_cast<int>(c.equality)) + " [";
    for (auto s : c.subscripts) out += std::to_string(s) + ",";
    out += "] {";
    for (const auto& [k, v] : c.parameters) out += k + "=" + v + ",";
    out += "} " + dump(c.function) + "\n";
  }
  return out;
}

Interpreter::InstanceData data() {
  NestedVec::List rows;
  for (std::vector<double> row : {std::vector<double>{0, 1}, {2}, {0, 1, 2}}) {
    NestedVec::List items;
    for (double v : row) items.emplace_back(v);
    rows.emplace_back(std::move(items));
  }
  return {
      {"N", 3.0},
      {"A", InstanceDataValue(DenseArray{{3}, {0.1, 2.5, -3.0}})},
      {"M", InstanceDataValue(DenseArray{{2, 2}, {0, 1, 2, 0}})},
      {"J", InstanceDataValue::keep_jagged(JaggedArray::try_from(NestedVec(std::move(rows))))},
  };
}

struct Model {
  PyPlaceholder A = placeholder("A", 1);
  PyPlaceholder M = placeholder("M", 2);
  PyPlaceholder J = placeholder("J", 2);
  Expression N = scalar("N");
  DecisionVar x = binary_var("x", {scalar("N")});
  DecisionVar y = bounded_var(DecisionVarKind::Continuous, "y", {scalar("N"), scalar("N")},
                              Expression(lit(0)), Expression(flt(2.5)));
  DecisionVar z =
      bounded_var(DecisionVarKind::Integer, "z", {}, Expression(lit(-2)), Expression(lit(7)));
  PyElement i = element("i", lit(0), scalar("N"));
  PyElement j = element("j", lit(0), scalar("N"));
  PyElement k = element("k", Set(subscript_record(subscripted_variable(J), {Expression(i)})));
  PyElement r = element("r", Set(M));
  PyElement e = element("e", Set(Box<PyElement>(r)));

  Expression I() const { return Expression(i); }
  Expression Jx() const { return Expression(j); }
  Expression a(Expression at_) const { return at(A, {std::move(at_)}); }
  Expression X(Expression at_) const { return at(x, {std::move(at_)}); }
  Expression Y(Expression p, Expression q) const { return at(y, {std::move(p), std::move(q)}); }
};

struct Case {
  const char* name;
  PyConstraint constraint;
  bool planned;  // whether the difference is lowered (else the walk runs both times)
};

std::vector<Case> cases() {
  Model m;
  auto c = [](const char* name, Expression l, PyConstraintSense s, Expression r,
              ForallList forall) {
    return PyConstraint{name, s, std::move(l), std::move(r), forall};
  };
  using S = PyConstraintSense;
  auto ne = compare(ComparisonOpKind::NotEqual, m.Jx(), m.I());
  return {
      {"constant", c("constant", mul(m.a(m.I()), lit(2)), S::LessThanEq, lit(1), {{m.i, {}}}),
       true},
      {"linear-mod-subscript",
       c("linear",
         sub(mul(lit(3), m.X(m.I())), mul(m.a(m.I()), m.X(modulo(add(m.I(), lit(1)), m.N)))),
         S::LessThanEq, flt(0.25), {{m.i, {}}}),
       true},
      {"quadratic",
       c("quadratic", add(mul(mul(m.X(m.I()), m.Y(m.I(), m.Jx())), m.a(m.Jx())), flt(0.5)),
         S::GreaterThanEq, m.Y(m.Jx(), m.I()), {{m.i, {}}, {m.j, {}}}),
       true},
      {"polynomial",
       c("polynomial",
         mul(mul(m.X(m.I()), m.X(modulo(add(m.I(), lit(1)), m.N))), m.Y(m.I(), m.I())), S::Equal,
         lit(1), {{m.i, {}}}),
       true},
      {"scalar-variable",
       c("scalar-variable", mul(flt(0.1), Expression(m.z)), S::LessThanEq, m.a(lit(1)), {}), true},
      {"forall-condition",
       c("condition", sub(m.Y(m.I(), m.Jx()), m.Y(m.Jx(), m.I())), S::LessThanEq, m.a(m.I()),
         {{m.i, {}}, {m.j, ne}}),
       true},
      {"jagged-dependent-set",
       c("jagged", add(m.X(Expression(m.k)), mul(flt(0.3), m.Y(m.I(), Expression(m.k)))),
         S::LessThanEq, lit(1), {{m.i, {}}, {m.k, {}}}),
       true},
      {"element-over-element",
       c("rows", mul(Expression(m.e), m.X(Expression(m.e))), S::LessThanEq, flt(-0.0),
         {{m.e, {}}, {m.r, {}}}),
       true},
      {"scaled-composite",
       c("scaled", add(m.X(m.I()), mul(lit(2), m.Y(m.I(), m.I()))), S::GreaterThanEq, m.a(m.I()),
         {{m.i, {}}}),
       true},
      {"subscript-out-of-range",
       c("range", m.X(add(m.I(), lit(1))), S::LessThanEq, lit(1), {{m.i, {}}}), true},
      {"scalar-operators",
       c("operators",
         add(mul(min_of({m.a(m.I()), flt(1)}), m.X(m.I())),
             mul(mul(unary(UnaryOpKind::Abs, m.a(m.I())), power(flt(2), m.I())),
                 m.Y(m.I(),
                     modulo(add(m.I(), lit(2)), Expression(PyArrayLength::try_new(
                                                    Array(m.A), 0, std::nullopt, std::nullopt)))))),
         S::LessThanEq, max_of({m.a(lit(0)), unary(UnaryOpKind::Floor, m.a(lit(1)))}), {{m.i, {}}}),
       true},
      // Conditions run as plans too: logical operations (every term
      // evaluated), parts that do not change in the innermost loop, a
      // condition deciding only once a later entry is bound, and failures.
      {"condition-logical",
       c("logical", m.Y(m.I(), m.Jx()), S::LessThanEq, lit(1),
         {{m.i, {}},
          {m.j, logical(LogicalOpKind::Or,
                        {compare(ComparisonOpKind::Equal, m.Jx(), add(m.I(), lit(1))),
                         logical(LogicalOpKind::Xor,
                                 {compare(ComparisonOpKind::GreaterThan, m.a(m.Jx()), m.a(m.I())),
                                  compare(ComparisonOpKind::NotEqual, m.Jx(), m.I())})})}}),
       true},
      {"condition-later-element",
       c("later", m.X(Expression(m.e)), S::LessThanEq, lit(1),
         {{m.e, {}},
          {m.r, compare(ComparisonOpKind::LessThan, Expression(m.e), at(m.r, {lit(1)}))}}),
       true},
      {"condition-error",
       c("condition-error", m.X(m.I()), S::LessThanEq, lit(1),
         {{m.i, {}},
          {m.j, compare(ComparisonOpKind::GreaterThan, m.a(add(m.I(), m.Jx())), flt(0))}}),
       true},
      {"power-walked",
       c("power", power(add(m.X(m.I()), lit(1)), lit(3)), S::LessThanEq, lit(2), {{m.i, {}}}),
       false},
  };
}

// The constraints, or the error's message.
std::string evaluate(const PyConstraint& c, bool plans) {
  Interpreter in(data());
  in.set_use_plans(plans);
  try {
    std::string out = dump(in.eval_constraints(std::string("p"), c));
    // The registered variables and their evaluated bounds too.
    return out + in.dvar_namespace().debug();
  } catch (const Error& e) {
    return "error: " + e.message();
  }
}

TEST(FunctionPlan, ConstraintFamiliesMatchTheTreeWalk) {
  for (const Case& t : cases()) {
    SCOPED_TRACE(t.name);
    const bool geq = t.constraint.sense == PyConstraintSense::GreaterThanEq;
    Expression difference = geq ? sub(t.constraint.right, t.constraint.left)
                                : sub(t.constraint.left, t.constraint.right);
    EXPECT_EQ(FunctionPlan::lower(difference).has_value(), t.planned);
    std::string walked = evaluate(t.constraint, false);
    EXPECT_EQ(evaluate(t.constraint, true), walked);
    EXPECT_NE(walked, "");
  }
}

TEST(FunctionPlan, SumsMatchTheTreeWalk) {
  Model m;
  PyElement listed = element("v", Set(m.A));
  const std::vector<std::pair<const char*, Expression>> sums = {
      {"linear",
       sum_over(m.i, sum_over(m.j, add(mul(m.a(m.I()), m.Y(m.I(), m.Jx())), m.X(m.Jx()))))},
      {"quadratic",
       sum_over(m.i, mul(mul(m.a(m.I()), m.X(m.I())), m.X(modulo(add(m.I(), lit(2)), m.N))))},
      {"conditioned", sum_over(m.j, sub(m.X(m.Jx()), flt(0.1)),
                               compare(ComparisonOpKind::GreaterThan, m.Jx(), lit(0)))},
      {"scaled", sum_over(m.i, mul(lit(-4), add(m.X(m.I()), m.a(m.I()))))},
      {"scalar-terms", sum_over(m.i, add(m.a(m.I()), mul(m.X(m.I()), flt(0.0))))},
      // Sums in sums: the inner ones run their plans again for each value
      // of the outer index, with what they keep of it forgotten.
      {"nested-quadratic",
       sum_over(m.i, sum_over(m.j, product_of({m.a(m.I()), m.X(m.I()), m.X(m.Jx())}),
                              compare(ComparisonOpKind::NotEqual, m.Jx(), m.I())))},
      {"nested-scaled",
       add(sum_over(m.i, mul(lit(2), add(sum_over(m.j, m.Y(m.I(), m.Jx())), m.a(m.I())))),
           flt(0.5))},
      {"nested-error", sum_over(m.i, sum_over(m.j, mul(m.a(m.Jx()), m.X(add(m.I(), m.Jx())))))},
      // Many values of the index at once: listed values, data read at the
      // index, and failures met in the middle of the values.
      {"listed-values",
       sum_over(listed,
                add(product_of({Expression(listed), m.X(lit(0)), m.X(lit(2))}), flt(0.25)))},
      {"index-values",
       sum_over(m.i, add(mul(m.a(m.I()), m.X(modulo(add(m.I(), lit(1)), m.N))), flt(0.25)))},
      {"entry-error", sum_over(m.i, mul(m.a(add(m.I(), lit(1))), m.X(m.I())))},
      {"index-error", sum_over(m.i, mul(m.X(m.I()), m.X(sub(lit(1), m.I()))))},
  };
  for (const auto& [name, expr] : sums) {
    SCOPED_TRACE(name);
    std::string results[2];
    for (bool plans : {false, true}) {
      Interpreter in(data());
      in.set_use_plans(plans);
      try {
        results[plans] = dump(in.eval_expr_entry(expr)) + in.dvar_namespace().debug();
      } catch (const Error& e) {
        results[plans] = "error: " + e.message();
      }
    }
    EXPECT_EQ(results[1], results[0]);
  }
}

}  // namespace
}  // namespace quennic
