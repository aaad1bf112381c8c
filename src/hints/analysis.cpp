#include "hints/analysis.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "model/visitor.hpp"
#include "util/text.hpp"

namespace quennic::hints {

namespace {

std::uint64_t add_cost(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

AnalysisData constant(Value v, TypeHint t, bool exact = true) {
  return {0, std::move(v), t, exact};
}

const Number* number_of(const AnalysisData& d) {
  const Value* v = constant_of(d);
  return v ? std::get_if<Number>(&v->v) : nullptr;
}
const bool* bool_of(const AnalysisData& d) {
  const Value* v = constant_of(d);
  return v ? std::get_if<bool>(&v->v) : nullptr;
}

// A folded number, and whether the operation itself kept it exact: absolute
// value, rounding to whole numbers and negation are exact on finite numbers,
// the logarithms are taken as rounded.
struct Folded {
  Number value;
  bool exact;
};

// Whether the class holds a node equal to `want`.
bool holds_node(const TermEGraph& eg, Id id, const DetectorTerm& want) {
  const auto& nodes = eg[id].nodes;
  return std::find(nodes.begin(), nodes.end(), want) != nodes.end();
}

}  // namespace

std::string_view type_hint_name(TypeHint t) {
  switch (t) {
    case TypeHint::Scalar:
      return "Scalar";
    case TypeHint::Bool:
      return "Bool";
    case TypeHint::String:
      return "String";
    case TypeHint::Any:
      return "Any";
  }
  return "?";
}

std::strong_ordering operator<=>(const Value& a, const Value& b) {
  if (auto c = a.v.index() <=> b.v.index(); c != 0) return c;
  return std::visit(Overloaded{
                        [&](bool x) { return x <=> std::get<bool>(b.v); },
                        [&](const Number& x) { return x <=> std::get<Number>(b.v); },
                        [&](const std::vector<Value>& x) {
                          const auto& y = std::get<std::vector<Value>>(b.v);
                          return std::lexicographical_compare_three_way(x.begin(), x.end(),
                                                                        y.begin(), y.end());
                        },
                        [&](const RangeObject& x) {
                          const auto& y = std::get<RangeObject>(b.v);
                          if (auto c = x.start <=> y.start; c != 0) return c;
                          return x.end <=> y.end;
                        },
                        [&](PyDataType x) { return x <=> std::get<PyDataType>(b.v); },
                        [&](ComparisonOpKind x) { return x <=> std::get<ComparisonOpKind>(b.v); },
                        [&](Symbol x) { return x <=> std::get<Symbol>(b.v); },
                        [&](DecisionVarKind x) { return x <=> std::get<DecisionVarKind>(b.v); },
                        [&](NothingValue) { return std::strong_ordering::equal; },
                    },
                    a.v);
}

std::string debug_text(const Value& v) {
  return std::visit(
      Overloaded{
          [](bool x) { return std::string("Bool(") + (x ? "true" : "false") + ")"; },
          [](const Number& x) { return "Float(" + x.text() + ")"; },
          [](const std::vector<Value>& x) {
            std::string out = "List([";
            for (std::size_t k = 0; k < x.size(); ++k) {
              if (k) out += ", ";
              out += debug_text(x[k]);
            }
            return out + "])";
          },
          [](const RangeObject& x) {
            return "Range(RangeObject { start: " + x.start.text() + ", end: " + x.end.text() +
                   " })";
          },
          [](PyDataType x) { return "DataType(" + std::string(data_type_name(x)) + ")"; },
          [](ComparisonOpKind x) { return "ComparisonOpKind(" + std::string(kind_name(x)) + ")"; },
          [](Symbol x) { return "StringLit(" + quoted(x.text()) + ")"; },
          [](DecisionVarKind x) { return "DVarKind(" + std::string(kind_text(x)) + ")"; },
          [](NothingValue) { return std::string("Nothing"); },
      },
      v.v);
}

Id write_value(const Value& v, TermList& out) {
  auto leaf = [&](DetectorTerm t) {
    out.push_back(std::move(t));
    return static_cast<Id>(out.size() - 1);
  };
  return std::visit(Overloaded{
                        [&](bool x) { return leaf(DetectorTerm::boolean(x)); },
                        [&](const Number& x) { return leaf(DetectorTerm::number(x)); },
                        [&](const std::vector<Value>& x) {
                          std::vector<Id> ids;
                          for (const Value& item : x) ids.push_back(write_value(item, out));
                          return leaf(DetectorTerm::op(TermKind::List, ids));
                        },
                        [&](const RangeObject& x) {
                          Id start = leaf(DetectorTerm::number(x.start));
                          Id end = leaf(DetectorTerm::number(x.end));
                          return leaf(DetectorTerm::op(TermKind::Range, {start, end}));
                        },
                        [&](PyDataType x) { return leaf(DetectorTerm::data_type(x)); },
                        [&](ComparisonOpKind x) { return leaf(DetectorTerm::comparison(x)); },
                        [&](Symbol x) { return leaf(DetectorTerm::string(x)); },
                        [&](DecisionVarKind x) { return leaf(DetectorTerm::dvar_kind(x)); },
                        [&](NothingValue) { return leaf(DetectorTerm::nothing()); },
                    },
                    v.v);
}

std::strong_ordering operator<=>(const AnalysisData& a, const AnalysisData& b) {
  if (auto c = a.cost <=> b.cost; c != 0) return c;
  if (auto c = a.value.index() <=> b.value.index(); c != 0) return c;
  std::strong_ordering c = std::holds_alternative<DetectorTerm>(a.value)
                               ? std::get<DetectorTerm>(a.value) <=> std::get<DetectorTerm>(b.value)
                               : std::get<Value>(a.value) <=> std::get<Value>(b.value);
  if (c != 0) return c;
  return a.type_hint <=> b.type_hint;
}

std::string debug_text(const AnalysisData& d) {
  std::string value = std::holds_alternative<DetectorTerm>(d.value)
                          ? "Term(" + std::get<DetectorTerm>(d.value).debug_text() + ")"
                          : "Value(" + debug_text(std::get<Value>(d.value)) + ")";
  return "AnalysisData { cost: " + std::to_string(d.cost) + ", value: " + value +
         ", type_hint: " + std::string(type_hint_name(d.type_hint)) + " }";
}

namespace {

// The datum of a node from those of its children (`data_of(id)`), and
// whether the class of a child holds a given leaf or empty list
// (`holds(id, node)`).
template <class DataOf, class Holds>
AnalysisData make_datum(const DetectorTerm& node, DataOf data_of, Holds holds) {
  const auto kids = node.children();
  auto data = [&](std::size_t k) -> const AnalysisData& { return data_of(kids[k]); };
  auto exact = [&](std::size_t k) { return data(k).exact; };
  auto num = [&](std::size_t k) { return number_of(data(k)); };
  auto hint = [&](std::size_t k) { return data(k).type_hint; };
  auto term = [&](TypeHint t) {
    std::uint64_t cost = 1;
    bool all_exact = true;
    for (std::size_t k = 0; k < kids.size(); ++k) {
      cost = add_cost(cost, data(k).cost);
      all_exact = all_exact && exact(k);
    }
    if (node.kind() == TermKind::List) cost = add_cost(cost, kids.size());
    return AnalysisData{cost, node, t, all_exact};
  };
  auto scalar_if = [](bool b) { return b ? TypeHint::Scalar : TypeHint::Any; };
  auto both_scalar = [&] {
    return scalar_if(hint(0) == TypeHint::Scalar && hint(1) == TypeHint::Scalar);
  };
  // A fold of one number (of type N): the operand's type and exactness
  // carry over.
  using N = const Number&;
  auto unary = [&](auto fold) {
    const TypeHint t = scalar_if(hint(0) == TypeHint::Scalar);
    const Number* x = num(0);
    if (!x) return term(t);
    const Folded r = fold(*x);
    return constant(Value{r.value}, t, exact(0) && r.exact);
  };
  // A fold of two numbers, if it has a value.
  auto binary = [&](auto fold) {
    const TypeHint t = both_scalar();
    const Number *x = num(0), *y = num(1);
    if (!x || !y) return term(t);
    const std::optional<Folded> r = fold(*x, *y);
    if (!r) return term(t);
    return constant(Value{r->value}, t, exact(0) && exact(1) && r->exact);
  };
  auto logical = [&](auto fold) {
    const TypeHint t =
        hint(0) == TypeHint::Bool && hint(1) == TypeHint::Bool ? TypeHint::Bool : TypeHint::Any;
    const bool *x = bool_of(data(0)), *y = bool_of(data(1));
    if (!x || !y) return term(t);
    return constant(Value{fold(*x, *y)}, t, exact(0) && exact(1));
  };
  const DetectorTerm zero = DetectorTerm::number(Number());

  switch (node.kind()) {
    case TermKind::List: {
      std::vector<Value> items;
      bool all_exact = true;
      for (std::size_t k = 0; k < kids.size(); ++k) {
        const Value* v = constant_of(data(k));
        if (!v) return term(TypeHint::Any);
        items.push_back(*v);
        all_exact = all_exact && exact(k);
      }
      return constant(Value{std::move(items)}, TypeHint::Any, all_exact);
    }
    case TermKind::Placeholder:
      return term(scalar_if(holds(kids[3], zero)));
    case TermKind::Element:
      return term(scalar_if(holds(kids[1], zero)));
    case TermKind::Subscript:
      return term(scalar_if(holds(kids[1], zero)));
    case TermKind::DecisionVar:
      return term(scalar_if(holds(kids[1], DetectorTerm::op(TermKind::List, {}))));
    case TermKind::Range:
      if (num(0) && num(1)) {
        return constant(Value{RangeObject{*num(0), *num(1)}}, TypeHint::Any, exact(0) && exact(1));
      }
      return term(TypeHint::Any);
    case TermKind::ArrayLength:
      return term(TypeHint::Scalar);
    case TermKind::Abs:
      return unary([](N x) { return Folded{abs(x), is_finite(x)}; });
    case TermKind::Ceil:
      return unary([](N x) { return Folded{ceil(x), is_finite(x)}; });
    case TermKind::Floor:
      return unary([](N x) { return Folded{floor(x), is_finite(x)}; });
    case TermKind::Ln:
      return unary([](N x) { return Folded{ln(x), false}; });
    case TermKind::Log10:
      return unary([](N x) { return Folded{log10(x), false}; });
    case TermKind::Log2:
      return unary([](N x) { return Folded{log2(x), false}; });
    case TermKind::Neg:
      return unary([](N x) { return Folded{-x, is_finite(x)}; });
    case TermKind::Recip:
      return unary([](N x) { return Folded{recip(x), exact_recip(x)}; });
    case TermKind::Pow:
      return binary([](N x, N y) { return Folded{pow(x, y), exact_pow(x, y)}; });
    case TermKind::Mod:
      return binary([](N x, N y) -> std::optional<Folded> {
        if (auto r = mod(x, y)) return Folded{*r, true};
        return std::nullopt;
      });
    case TermKind::Add:
      return binary([](N x, N y) { return Folded{x + y, exact_add(x, y)}; });
    case TermKind::Mul:
      return binary([](N x, N y) { return Folded{x * y, exact_mul(x, y)}; });
    case TermKind::Min:
      return binary([](N x, N y) { return Folded{min(x, y), is_finite(x) && is_finite(y)}; });
    case TermKind::Max:
      return binary([](N x, N y) { return Folded{max(x, y), is_finite(x) && is_finite(y)}; });
    case TermKind::Sum:
    case TermKind::Prod:
      return term(scalar_if(hint(0) == TypeHint::Scalar && hint(1) == TypeHint::Scalar &&
                            hint(2) == TypeHint::Scalar));
    case TermKind::ComparisonExpr:
      return term(TypeHint::Bool);
    case TermKind::Not: {
      const TypeHint t = hint(0) == TypeHint::Bool ? TypeHint::Bool : TypeHint::Any;
      if (const bool* b = bool_of(data(0))) return constant(Value{!*b}, t, exact(0));
      return term(t);
    }
    case TermKind::And:
      return logical([](bool x, bool y) { return x && y; });
    case TermKind::Or:
      return logical([](bool x, bool y) { return x || y; });
    case TermKind::Xor:
      return logical([](bool x, bool y) { return x != y; });
    case TermKind::Constraint:
      return term(TypeHint::Any);
    case TermKind::Bool:
      return constant(Value{node.as_bool()}, TypeHint::Bool);
    case TermKind::Float:
      return constant(Value{node.as_number()}, TypeHint::Scalar, is_finite(node.as_number()));
    case TermKind::DataType:
      return constant(Value{node.as_data_type()}, TypeHint::Any);
    case TermKind::DVarKind:
      return constant(Value{node.as_dvar_kind()}, TypeHint::Any);
    case TermKind::ComparisonOpKind:
      return constant(Value{node.as_comparison()}, TypeHint::Any);
    case TermKind::Nothing:
      return constant(Value{NothingValue{}}, TypeHint::Any);
    case TermKind::StringLit:
      return constant(Value{node.as_symbol()}, TypeHint::String);
  }
  return term(TypeHint::Any);
}

}  // namespace

AnalysisData TermAnalysis::make(const TermEGraph& eg, const DetectorTerm& node) const {
  return make_datum(
      node, [&](Id id) -> const AnalysisData& { return eg[id].data; },
      [&](Id id, const DetectorTerm& want) { return holds_node(eg, id, want); });
}

std::vector<AnalysisData> term_data(const TermList& terms) {
  std::vector<AnalysisData> out;
  out.reserve(terms.size());
  auto data_of = [&](Id id) -> const AnalysisData& { return out[id]; };
  // A class holds its node, and the node of its constant (see modify).
  auto holds = [&](Id id, const DetectorTerm& want) {
    if (terms[id] == want) return true;
    const Value* v = constant_of(out[id]);
    const AnalysisData wanted =
        make_datum(want, data_of, [](Id, const DetectorTerm&) { return false; });
    return v && constant_of(wanted) && *v == *constant_of(wanted);
  };
  for (const DetectorTerm& t : terms) out.push_back(make_datum(t, data_of, holds));
  return out;
}

egraph::MergeFlags TermAnalysis::merge(Data& into, Data other) const {
  // Two different constants in one class: some term of it is not its value.
  const Value *a = constant_of(into), *b = constant_of(other);
  const bool differ = a && b && !(*a == *b);
  const bool exact = into.exact && other.exact && !differ;
  const bool settled = into.settled || other.settled || differ;
  // A side that loses its exactness changes too: its parents fold again.
  const bool into_lost = into.exact && !exact, other_lost = other.exact && !exact;
  // Of two constants, a settled one stands (the kept one when both are);
  // otherwise the smaller datum wins.
  const auto c = differ && (into.settled || other.settled)
                     ? (into.settled ? std::strong_ordering::greater : std::strong_ordering::less)
                     : other <=> into;
  if (c < 0) {
    into = std::move(other);
    into.exact = exact;
    into.settled = settled;
    return {true, other_lost};
  }
  into.exact = exact;
  into.settled = settled;
  return {into_lost, c > 0 || other_lost};
}

void TermAnalysis::modify(TermEGraph& eg, Id id) const {
  const Value* v = constant_of(eg[id].data);
  if (!v) return;
  const Value written = *v;
  // The constant's nodes, over class ids; its root is last. A number (the
  // usual constant) is a single leaf.
  std::optional<DetectorTerm> root;
  Id root_id;
  if (const Number* n = std::get_if<Number>(&written.v)) {
    root = DetectorTerm::number(*n);
    root_id = eg.add(*root);
  } else {
    TermList terms;
    write_value(written, terms);
    std::vector<Id> ids;
    for (DetectorTerm& t : terms) {
      for (Id& c : t.children_mut()) c = ids[c];
      ids.push_back(eg.add(t));
    }
    root = std::move(terms.back());
    root_id = ids.back();
  }
  eg.unite(id, root_id);
  // The union may have met a smaller constant (rules that hold for real
  // numbers unite NaN with 0, for one); the nested modify of the union has
  // then pruned the class for that constant.
  if (!(*constant_of(eg[id].data) == written)) return;
  // A constant class keeps two nodes: its constant's own, and 1 * c once a
  // rule has written it. Its other nodes say nothing that folding does not;
  // rules matching through them would build terms without end (0 = 0 * x for
  // every class x, then through associativity the products of every pair of
  // classes), and would unite classes whose constants differ in the last bit
  // of a rounded fold. 1 * c folds to c exactly, and an equality cancels a
  // common factor through it: c * s = 1 * c is s = 1.
  root = eg.canonical(std::move(*root));
  const std::optional<Id> one = eg.lookup(DetectorTerm::number(Number(std::int64_t{1})));
  const Id self = eg.find(id);
  auto keep = [&](const DetectorTerm& n) {
    if (n.kind() != TermKind::Mul) return eg.canonical(n) == *root;
    return one && eg.find(n.children()[0]) == *one && eg.find(n.children()[1]) == self;
  };
  // The constant's node may have been pruned from a class it has since
  // joined (a settled constant stood against it there): the memo still
  // finds that class, but the node is not among its nodes. The class is then
  // left as it is, its constant still known from its datum.
  const auto& nodes = eg[id].nodes;
  if (std::none_of(nodes.begin(), nodes.end(), keep)) return;
  eg.retain_nodes(id, keep);
}

}  // namespace quennic::hints
