/*
 * Builds the symbolic model of a QPLIB instance and returns it together with the instance data and
 * the parsed file. Loading reads the file, splits it into instance data, and then derives the
 * model: first the variable families of the present kinds, then the objective and up to two
 * constraint families that refer to them. The data decide which families and sums appear, while
 * the coefficients stay behind placeholders; the objective constant is the exception and is
 * written into the model as a literal.
 */
#include "loaders/qplib_model.hpp"

#include <optional>
#include <utility>

#include "error/error.hpp"
#include "loaders/builders.hpp"

namespace quennic::qplib {
namespace {

using loaders::at;
using loaders::element;
using loaders::integer;
using loaders::length;
using loaders::placeholder;
using loaders::subscript;
using loaders::sum_over;

// Shifts each character by the distance between the two alphabets, so the input must consist of
// the letters a to z, as the kind and pair names do: "bi" gives "BI". A digit or a capital would
// turn into an unrelated character.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Each present kind's variable family and count placeholder.
class ProblemVariables {
 public:
  void set(std::size_t kind, DecisionVar variable, PyPlaceholder count) {
    entries_[kind] = Entry{std::move(variable), std::move(count)};
  }
  const DecisionVar& variable(std::size_t kind) const {
    // Terms on a kind without variables end in a ValueError here, before the empty slot is read.
    if (!entries_[kind]) {
      raise(ErrorKind::ValueError, "the QPLIB data has " + std::string(kKindLongNames[kind]) +
                                       " terms but no " + std::string(kKindLongNames[kind]) +
                                       " variables");
    }
    return entries_[kind]->variable;
  }
  const PyPlaceholder& count(std::size_t kind) const {
    // Called for its check alone: it raises when the kind is absent, so the next line can read the
    // slot.
    variable(kind);
    return entries_[kind]->count;
  }
  // The two variables of a pair of kinds.
  std::pair<DecisionVar, DecisionVar> get_quad_pair(std::size_t pair) const {
    auto [a, b] = kPairKinds[pair];
    if (!entries_[a] || !entries_[b]) {
      raise(ErrorKind::ValueError, "the QPLIB data has terms of the pair " +
                                       std::string(kPairNames[pair]) +
                                       " but no variables of both its kinds");
    }
    // Both items are copies. For a pair of one kind, such as "bb", they are the same family twice,
    // and only the subscripts tell the two factors apart.
    return {entries_[a]->variable, entries_[b]->variable};
  }

 private:
  struct Entry {
    DecisionVar variable;
    PyPlaceholder count;
  };
  // Indexed by kind as in kKindNames; an empty slot means that the instance has no variables of
  // that kind.
  std::array<std::optional<Entry>, kKinds> entries_;
};

// The variable families of the present kinds.
ProblemVariables add_variables(const InstanceData& data) {
  ProblemVariables vars;
  if (data.sizes[0] > 0) {
    PyPlaceholder nb = placeholder("nb", 0, "Number of binary variables", "N^B");
    DecisionVar xb = DecisionVar::binary("xb", {expr_from(nb)});
    xb.custom_latex = "x^B";
    xb.description = "Binary variables";
    // The shape of xb was built from nb above, so the placeholder can be given away only now.
    vars.set(0, std::move(xb), std::move(nb));
  }
  struct Bounded {
    std::size_t kind;
    const char* letter;
    const char* noun;
    const char* latex;
    const char* variables;
    DecisionVarKind var_kind;
  };
  // The first number is the index into data.sizes and the slot in ProblemVariables, so it must
  // agree with kKindNames: 1 for "i", 2 for "r".
  const Bounded bounded[] = {
      {1, "i", "integer", "I", "Integer variables", DecisionVarKind::Integer},
      {2, "r", "real", "R", "Real variables", DecisionVarKind::Continuous},
  };
  for (const Bounded& b : bounded) {
    if (data.sizes[b.kind] == 0) continue;
    const std::string t = b.letter;
    const std::string noun = b.noun;
    const std::string tex = b.latex;
    PyPlaceholder n = placeholder("n" + t, 0, "Number of " + noun + " variables", "N^" + tex);
    PyPlaceholder u =
        placeholder("u" + t, 1, "Upper bounds for " + noun + " variables", "u^" + tex);
    PyPlaceholder l =
        placeholder("l" + t, 1, "Lower bounds for " + noun + " variables", "l^" + tex);
    // The lower bound goes before the upper one, the reverse of the order in which they are
    // created above.
    DecisionVar x = DecisionVar::try_new(b.var_kind, "x" + t, {expr_from(n)}, std::move(l),
                                         std::move(u), "x^" + tex, b.variables);
    vars.set(b.kind, std::move(x), std::move(n));
  }
  return vars;
}

// The Sum over k of Q[k] * x_a[C[k, 0]] * x_c[C[k, 1]] for each pair with
// objective terms, then the Sum over k of B[k] * x_t[k] for each kind.
Expression objective(const InstanceData& data, const ProblemVariables& vars) {
  Expression quadratic = integer(0);
  for (std::size_t p = 0; p < kPairs; ++p) {
    // Skipping an empty pair also keeps get_quad_pair from raising: an instance with binary
    // variables alone has no variables for "ii" or "br", and needs none.
    if (data.q0.pairs[p].values.empty()) continue;
    auto [xa, xc] = vars.get_quad_pair(p);
    const std::string pair(kPairNames[p]);
    const std::string long_name(kPairLongNames[p]);
    PyPlaceholder q = placeholder(
        "q0_" + pair, 1, "Coefficients of " + long_name + " terms in the objective function",
        "Q^{0" + upper(pair) + "}");
    PyPlaceholder c = placeholder(
        "q0_col_" + pair, 2, "Column indices for " + long_name + " terms in the objective function",
        "col^{0" + upper(pair) + "}");
    PyElement k = element("i" + pair, length(q),
                          "Index for " + long_name + " terms in the objective function", "i");
    // Column 0 holds the position within the pair's first kind, column 1 that within its second.
    // With q0_bi[k] = 1.5 and q0_col_bi[k] = (1, 4) the term is 1.5 * xb[1] * xi[4].
    Expression first = at(c, {expr_from(k), integer(0)});
    Expression second = at(c, {expr_from(k), integer(1)});
    Expression coefficient = at(q, {expr_from(k)});
    Expression va = at(xa, {std::move(first)});
    Expression vc = at(xc, {std::move(second)});
    Expression term = mul(mul(std::move(coefficient), std::move(va)), std::move(vc));
    quadratic = add(std::move(quadratic), sum_over(std::move(k), std::move(term)));
  }
  Expression linear = integer(0);
  for (std::size_t t = 0; t < kKinds; ++t) {
    // b0 has a coefficient for each variable of the kind, zeros included, so it is empty just when
    // the kind is absent. The sum therefore needs no column placeholder: the index k is itself the
    // position of the variable.
    if (data.b0[t].empty()) continue;
    const std::string kind(kKindNames[t]);
    const std::string long_name(kKindLongNames[t]);
    const DecisionVar& x = vars.variable(t);
    PyPlaceholder b = placeholder(
        "b0_" + kind, 1, "Coefficients of linear " + long_name + " terms in the objective function",
        "b^{0" + upper(kind) + "}");
    PyElement k = PyElement::try_new(
        "i" + kind, PyRange::zero_to(vars.count(t)),
        "Index for " + long_name + " term linear coefficients (obf function)", "i");
    Expression term = mul(at(b, {expr_from(k)}), at(x, {expr_from(k)}));
    linear = add(std::move(linear), sum_over(std::move(k), std::move(term)));
  }
  // The constant is added even when it is 0, so this last addend is present in each model.
  return add(add(std::move(quadratic), std::move(linear)), literal(data.objective_constant));
}

// The coefficient and column placeholders of one pair's or kind's terms in
// constraints, and the element over the terms of the constraint at `index`.
struct ConstraintTerms {
  PyPlaceholder values;
  PyPlaceholder columns;
  // Ranges over the terms of a single constraint, so its length may differ from one constraint to
  // the next.
  PyElement k;
  std::string values_tex;
  std::string columns_tex;
};

// Builds placeholders whose first axis is the constraint and whose second is the term. Columns of
// a single kind need no more, hence column_ndim 2; those of a pair have a third axis of length 2
// for the two factors, hence 3.
ConstraintTerms constraint_terms(const std::string& name, std::string_view long_name,
                                 const char* symbol, std::uint64_t column_ndim,
                                 const Expression& index) {
  const std::string l(long_name);
  // For the name "bi" and the symbol "Q" the texts become "Q^{jBI}" and "col^{jBI}"; callers
  // append the term's subscript to them.
  const std::string tex = "^{j" + upper(name) + "}";
  std::string values_tex = symbol + tex;
  std::string columns_tex = "col" + tex;
  PyPlaceholder values =
      placeholder(name, 2, "Coefficients of " + l + " terms in constraints", values_tex);
  PyPlaceholder columns = placeholder(
      "col_" + name, column_ndim, "Column indices for " + l + " terms in constraints", columns_tex);
  // The length is taken from the row of values at `index`, which ties k to the constraint at hand:
  // a row of three terms lets k run over 0, 1, 2, and an empty row makes the sum 0.
  PyElement k = element("i_" + name, length(subscript(values, {index}, values_tex)),
                        "Index for " + l + " terms in a given constraint", "i");
  return {std::move(values), std::move(columns), std::move(k), std::move(values_tex),
          std::move(columns_tex)};
}

// The left side shared by both constraint families, for the constraint at
// `index` of the per-constraint groups.
Expression constraint_expr(const Expression& index, const InstanceData& data,
                           const ProblemVariables& vars) {
  Expression quadratic = integer(0);
  for (std::size_t p = 0; p < kPairs; ++p) {
    // One constraint with such a term is enough to bring the sum into the shared left side. For
    // the other constraints it runs over an empty row and adds nothing, so a single expression
    // serves the whole family.
    if (data.constraint_quadratic.pairs[p].values.empty()) continue;
    auto [xa, xc] = vars.get_quad_pair(p);
    ConstraintTerms t =
        constraint_terms(std::string(kPairNames[p]), kPairLongNames[p], "Q", 3, index);
    // Taken before t.k is moved into the sum below. Coefficient and columns must be subscripted by
    // this same element, or a coefficient would meet the variables of another term.
    Expression k = expr_from(t.k);
    // The subscripts are constraint, term, factor. If col_bi[3][0] is (1, 4), the first term of
    // constraint 3 multiplies xb[1] and xi[4].
    Expression first = at(t.columns, {index, k, integer(0)}, t.columns_tex + "_{i, 0}");
    Expression second = at(t.columns, {index, k, integer(1)}, t.columns_tex + "_{i, 1}");
    Expression coefficient = at(t.values, {index, k}, t.values_tex + "_{i}");
    Expression va = at(xa, {std::move(first)});
    Expression vc = at(xc, {std::move(second)});
    Expression term = mul(mul(std::move(coefficient), std::move(va)), std::move(vc));
    quadratic = add(std::move(quadratic), sum_over(std::move(t.k), std::move(term)));
  }
  Expression linear = integer(0);
  for (std::size_t kind = 0; kind < kKinds; ++kind) {
    if (data.constraint_linear.kinds[kind].values.empty()) continue;
    const DecisionVar& x = vars.variable(kind);
    ConstraintTerms t =
        constraint_terms(std::string(kKindNames[kind]), kKindLongNames[kind], "b", 2, index);
    Expression k = expr_from(t.k);
    Expression coefficient = at(t.values, {index, k}, t.values_tex + "_{i}");
    Expression column = at(t.columns, {index, k}, t.columns_tex + "_{i}");
    // Unlike in the objective, the variable is found through the column placeholder, since a
    // constraint lists only the variables it holds.
    Expression term = mul(std::move(coefficient), at(x, {std::move(column)}));
    linear = add(std::move(linear), sum_over(std::move(t.k), std::move(term)));
  }
  return add(std::move(quadratic), std::move(linear));
}

// The texts and sense of one inequality family. The placeholders named by `sides` and `indices`
// are parallel lists: an entry of one belongs to the entry at the same place in the other.
struct Family {
  const char* name;
  PyConstraintSense sense;
  const char* sides;
  const char* sides_description;
  const char* sides_latex;
  const char* indices;
  const char* indices_description;
  const char* indices_latex;
  const char* element_description;
};
// The array `present` in get_corresponding_problem is indexed in this same order, so the two must
// change together.
const Family kFamilies[2] = {
    {"Greater-than-eq", PyConstraintSense::GreaterThanEq, "constr_c_l",
     ">= Constraint right-hand sides", "c^l", "gte_idx", "Indices of greater-than-eq constraints",
     "gte", "Index for GTE constraints"},
    {"Less-than-eq", PyConstraintSense::LessThanEq, "constr_c_u", "<= Constraint right-hand sides",
     "c^u", "lte_idx", "Indices of less-than-eq constraint", "lte", "Index for LTE constraints"},
};

PyConstraint family_constraint(const Family& f, const InstanceData& data,
                               const ProblemVariables& vars) {
  PyPlaceholder sides = placeholder(f.sides, 1, f.sides_description, f.sides_latex);
  PyPlaceholder indices = placeholder(f.indices, 1, f.indices_description, f.indices_latex);
  PyElement j = element("j", length(indices), f.element_description);
  // j counts places in the index list, not constraints: the right side is read at j itself, the
  // left side at indices[j]. With gte_idx = {2, 5}, j = 1 sets the terms of constraint 5 against
  // constr_c_l[1].
  Expression right = at(sides, {expr_from(j)});
  Expression left = constraint_expr(at(indices, {expr_from(j)}), data, vars);
  return loaders::constraint_for_each(f.name, f.sense, std::move(left), std::move(right),
                                      std::move(j));
}

}  // namespace

PyProblem get_corresponding_problem(const InstanceData& data) {
  // Comes first because the objective and the constraints both take their variables from it.
  const ProblemVariables vars = add_variables(data);
  Expression objective_expr = objective(data, vars);
  // Without any constraint term every constraint is the constant 0, whose
  // sides the reader found to admit 0: the constraints drop out, as a
  // constraint holds a variable.
  bool terms = false;
  for (const auto& g : data.constraint_quadratic.pairs) terms = terms || !g.values.empty();
  for (const auto& g : data.constraint_linear.kinds) terms = terms || !g.values.empty();
  // A family without members is left out. A constraint listed in both index lists appears in both
  // families, with the same left side and its own right side in each.
  const bool present[2] = {!data.gte_idx.empty(), !data.lte_idx.empty()};
  PyProblem::Constraints constraints;
  for (std::size_t f = 0; f < 2; ++f) {
    if (!terms || !present[f]) continue;
    PyConstraint c = family_constraint(kFamilies[f], data, vars);
    constraints.insert_or_assign(c.name, std::move(c));
  }
  return PyProblem::assemble(
      data.name,
      data.sense == ObjSense::Maximize ? PyProblemSense::Maximize : PyProblemSense::Minimize,
      std::move(objective_expr), std::move(constraints), {}, false);
}

namespace {
LoadedQplib load(QplibFile file, InterruptCheck check) {
  InstanceData data = InstanceData::gen_instance_data(file, check);
  // Both calls only read their argument, so the data and the file can be moved into the result
  // afterwards, without a copy.
  PyProblem problem = get_corresponding_problem(data);
  return {std::move(problem), std::move(data), std::move(file)};
}
}  // namespace

LoadedQplib load_qplib_file(const std::string& path, InterruptCheck check) {
  return load(read_qplib_file(path, check), check);
}

LoadedQplib load_qplib_text(std::string_view text) {
  // No check is passed, so the splitting of the data runs without polling for an interrupt.
  return load(read_qplib_text(text), nullptr);
}

}  // namespace quennic::qplib
