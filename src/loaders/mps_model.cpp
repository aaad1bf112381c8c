#include "loaders/mps_model.hpp"

#include <optional>
#include <utility>

#include "loaders/builders.hpp"

namespace quennic::mps {
namespace {

using loaders::at;
using loaders::element;
using loaders::integer;
using loaders::length;
using loaders::placeholder;
using loaders::subscript;
using loaders::sum_over;

// The names and texts of one column kind.
struct KindText {
  std::string letter;  // b, i, r
  std::string noun;    // binary, integer, real
  std::string latex;   // B, I, R
  std::string variables;
  DecisionVarKind kind;
};
const KindText kKinds[3] = {
    {"b", "binary", "B", "Binary variables", DecisionVarKind::Binary},
    {"i", "integer", "I", "Integer variables", DecisionVarKind::Integer},
    {"r", "real", "R", "Real variables", DecisionVarKind::Continuous},
};

// A present kind's coefficient and column placeholders and its variables.
struct Triple {
  PyPlaceholder e;
  PyPlaceholder col;
  DecisionVar x;
};

// The sum over the row's entries of e[r, i] * x[col[r, i]].
Expression constraint_part(const PyPlaceholder& e, const PyPlaceholder& col, const DecisionVar& x,
                           const Expression& r) {
  PyElement i = element("i_" + e.name, length(subscript(e, {r})),
                        "Index for variables in a given constraint", "i");
  Expression coefficient = at(e, {r, expr_from(i)});
  Expression column = at(col, {r, expr_from(i)});
  Expression variable = at(x, {std::move(column)});
  return sum_over(std::move(i), mul(std::move(coefficient), std::move(variable)));
}

// The variable family of a kind, of shape (n,); integer and real ones are
// bounded by the placeholders l and u.
DecisionVar make_variable(const KindText& t, const PyPlaceholder& n) {
  std::vector<Expression> shape{expr_from(n)};
  if (t.kind == DecisionVarKind::Binary) {
    DecisionVar x = DecisionVar::binary("x" + t.letter, std::move(shape));
    x.description = t.variables;
    x.custom_latex = "x^" + t.latex;
    return x;
  }
  PyPlaceholder u =
      placeholder("u" + t.letter, 1, "Upper bounds for " + t.noun + " variables", "u^" + t.latex);
  PyPlaceholder l =
      placeholder("l" + t.letter, 1, "Lower bounds for " + t.noun + " variables", "l^" + t.latex);
  return DecisionVar::try_new(t.kind, "x" + t.letter, std::move(shape), std::move(l), std::move(u),
                              "x^" + t.latex, t.variables);
}

// The kind's placeholders and variables, and its objective term, a sum over
// every variable of the kind (with the coefficient 0 for a column outside the
// objective): the instance then lists every variable with its bounds, also
// one that no row holds.
Triple add_kind(const KindText& t, Expression& objective) {
  PyPlaceholder n =
      placeholder("n" + t.letter, 0, "Size of " + t.noun + " variables", "N^" + t.latex);
  DecisionVar x = make_variable(t, n);
  PyElement i = PyElement::try_new("i" + t.letter, PyRange::zero_to(n),
                                   "Index for " + t.noun + " variables", std::nullopt);
  PyPlaceholder c =
      placeholder("c" + t.letter, 1,
                  "Coefficients of " + t.noun + " variables in objective function", "c^" + t.latex);
  Expression term = mul(at(c, {expr_from(i)}), at(x, {expr_from(i)}));
  objective = add(std::move(objective), sum_over(std::move(i), std::move(term)));
  PyPlaceholder e =
      placeholder("e" + t.letter, 2, "Coefficients for " + t.noun + " variables", "e^" + t.latex);
  PyPlaceholder col = placeholder("col" + t.letter, 2,
                                  "Column indices for " + t.noun + " variables", "col^" + t.latex);
  return {std::move(e), std::move(col), std::move(x)};
}

struct Family {
  const char* constraint;
  PyConstraintSense sense;
};
const Family kFamilies[3] = {
    {"Equality constraint", PyConstraintSense::Equal},
    {"Inequality constraint (<=)", PyConstraintSense::LessThanEq},
    {"Inequality constraint (>=)", PyConstraintSense::GreaterThanEq},
};

bool any_row_holds_a_term(const InstanceData& data) {
  for (const auto* rows : {&data.eq_idx, &data.lte_idx, &data.gte_idx}) {
    for (std::uint64_t r : *rows) {
      for (const KindData& kind : data.kinds) {
        if (kind.rows.offsets[r + 1] > kind.rows.offsets[r]) return true;
      }
    }
  }
  return false;
}

}  // namespace

PyProblem get_corresponding_problem(const InstanceData& data) {
  Expression objective = literal(std::int64_t{0});
  std::array<std::optional<Triple>, 3> triples;
  for (std::size_t k = 0; k < 3; ++k) {
    if (data.kinds[k].size > 0) triples[k] = add_kind(kKinds[k], objective);
  }
  if (data.objective_constant != 0.0) {
    objective = add(std::move(objective), literal(data.objective_constant));
  }

  PyPlaceholder b = placeholder("b", 1, "Right hand side of constraints", "b");
  const PyPlaceholder indices[3] = {
      placeholder("eq_idx", 1, "Indices of equality constraints", "eq"),
      placeholder("lte_idx", 1, "Indices of less-than-eq constraints", "lte"),
      placeholder("gte_idx", 1, "Indices of greater-than-eq constraints", "gte"),
  };
  // Constraint parts list the integer kind first.
  constexpr std::size_t kPartOrder[3] = {1, 0, 2};
  // Where no constraint row holds a term, every one is the constant 0, whose
  // sides the reader found to admit 0: the constraints drop out, as they do
  // from a QPLIB model, leaving the same feasible set. A row without terms
  // beside rows with terms stays a constant constraint (p0033 has one).
  const bool terms = any_row_holds_a_term(data);
  PyProblem::Constraints constraints;
  for (std::size_t f = 0; f < 3 && terms; ++f) {
    PyElement j = element("j", length(indices[f]), "Index for constraints");
    Expression r = at(indices[f], {expr_from(j)});
    Expression left = integer(0);
    bool any = false;
    for (std::size_t k : kPartOrder) {
      if (!triples[k]) continue;
      left =
          add(std::move(left), constraint_part(triples[k]->e, triples[k]->col, triples[k]->x, r));
      any = true;
    }
    if (!any) continue;
    PyConstraint c = loaders::constraint_for_each(kFamilies[f].constraint, kFamilies[f].sense,
                                                  std::move(left), at(b, {r}), std::move(j));
    constraints.insert_or_assign(c.name, std::move(c));
  }
  return PyProblem::assemble(
      data.name, data.sense == ObjSense::Max ? PyProblemSense::Maximize : PyProblemSense::Minimize,
      std::move(objective), std::move(constraints), {}, false);
}

namespace {
LoadedMps load(const Mps& mps, InterruptCheck check) {
  InstanceData data = InstanceData::from_mps(mps, check);
  PyProblem problem = get_corresponding_problem(data);
  return {std::move(problem), std::move(data)};
}
}  // namespace

LoadedMps load_mps_file(const std::string& path, InterruptCheck check) {
  return load(read_mps_file(path, check), check);
}

LoadedMps load_mps_bytes(std::string_view compressed) {
  return load(read_mps_bytes(compressed), nullptr);
}

}  // namespace quennic::mps
