/*
 * Rebuilds model objects (expressions, sets, variables, conditions) from the analysis datum of an
 * e-class or of a term-list node. A reading by id first settles whether the class folded to a
 * constant or kept a term, then hands a term to the overload that switches on its kind; that
 * overload reads the children by id again, so data comes back bottom-up through mutual recursion.
 * A child that cannot be read makes its parent unreadable too, so a caller gets a whole object or
 * nothing, without a partial one. Where absence is itself a valid answer, the result is a nested
 * optional: the outer level says whether the reading worked, the inner one whether a value is
 * there. The reader keeps no state between calls beyond its view of the e-graph or node span,
 * which must outlive it.
 */
#include "hints/readback.hpp"

#include <cmath>

#include "error/error.hpp"
#include "util/stack_guard.hpp"

namespace quennic::hints {

namespace {

// Null both when the class has no constant and when its constant has another type, so callers can
// probe one type after another. The pointer refers into the datum and owns nothing.
template <class T>
const T* constant_as(const AnalysisData& d) {
  const Value* v = constant_of(d);
  return v ? std::get_if<T>(&v->v) : nullptr;
}

// An optional variant built in place: moving a whole variant into an
// optional draws a false -Wmaybe-uninitialized from GCC 12.
template <class V, class Alt>
std::optional<V> some(Alt&& a) {
  return std::optional<V>(std::in_place, std::in_place_type<std::decay_t<Alt>>,
                          std::forward<Alt>(a));
}

// The empty conjunction (true) or the empty disjunction (false).
ConditionalExpr truth(bool b) {
  // An And without operands holds vacuously and an Or without operands cannot hold, so a folded
  // bool needs no condition type of its own.
  return LogicalOp{b ? LogicalOpKind::And : LogicalOpKind::Or, {}, std::nullopt};
}

}  // namespace

Expression number_literal(const Number& n) {
  return literal(n.value());
}

// One unreadable entry fails the whole list, since dropping it would silently shift the later
// entries. This looks at List terms only; a list that folded to a constant has no term, so callers
// that accept one must test for it before coming here.
template <class T, class Read>
std::optional<std::vector<T>> ClassReader::list(Id id, Read read) const {
  std::vector<T> out;
  if (const DetectorTerm* t = term(id); t && t->kind() == TermKind::List) {
    for (Id c : t->children()) {
      auto item = read(c);
      if (!item) return std::nullopt;
      out.push_back(std::move(*item));
    }
    return out;
  }
  // Not a List term: the class itself is the single entry, so a bare subscript i reads like [i].
  auto item = read(id);
  if (!item) return std::nullopt;
  out.push_back(std::move(*item));
  return out;
}

std::optional<bool> ClassReader::boolean(Id id) const {
  if (const bool* b = constant_as<bool>(data(id))) return *b;
  return std::nullopt;
}

std::optional<std::uint64_t> ClassReader::size(Id id) const {
  const Number* n = constant_as<Number>(data(id));
  if (!n) return std::nullopt;
  // Integers are tested apart from doubles so that large ones are not rounded on the way: -1 gives
  // nothing, 3 gives 3.
  if (n->is_integer()) {
    if (n->integer() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(n->integer());
  }
  // A whole double beyond the signed range may still be a size.
  const double d = n->to_double();
  // The bound is 2^64 and is exclusive, because converting a double outside the target range is
  // undefined. Writing the range test in negated form also rejects NaN, for which both comparisons
  // are false. So 3.0 gives 3, while 2.5 fails the trunc test.
  if (!(d >= 0 && d < 18446744073709551616.0) || d != std::trunc(d)) return std::nullopt;
  return static_cast<std::uint64_t>(d);
}

std::optional<Symbol> ClassReader::symbol(Id id) const {
  if (const Symbol* s = constant_as<Symbol>(data(id))) return *s;
  return std::nullopt;
}

std::optional<std::string> ClassReader::text(Id id) const {
  if (auto s = symbol(id)) return s->text();
  return std::nullopt;
}

std::optional<std::optional<PyDataType>> ClassReader::data_type(Id id) const {
  using Out = std::optional<std::optional<PyDataType>>;
  // Both successful answers build the outer optional in place. A plain nullopt would leave the
  // outer level empty and so report a failed reading instead of an absent type.
  if (const PyDataType* t = constant_as<PyDataType>(data(id))) return Out(std::in_place, *t);
  if (constant_as<NothingValue>(data(id))) return Out(std::in_place, std::nullopt);
  return std::nullopt;
}

std::optional<DecisionVarKind> ClassReader::dvar_kind(Id id) const {
  if (const DecisionVarKind* k = constant_as<DecisionVarKind>(data(id))) return *k;
  return std::nullopt;
}

std::optional<ComparisonOpKind> ClassReader::comparison_kind(Id id) const {
  if (const ComparisonOpKind* k = constant_as<ComparisonOpKind>(data(id))) return *k;
  return std::nullopt;
}

// Of the constants only a number is an expression; a class folded to a bool, a string or a list
// gives nothing.
std::optional<Expression> ClassReader::expr(Id id) const {
  if (const DetectorTerm* t = term(id)) return expr(*t);
  if (const Number* n = constant_as<Number>(data(id))) return number_literal(*n);
  return std::nullopt;
}

std::optional<Expression> ClassReader::expr(const DetectorTerm& t) const {
  // Nested terms recurse through here, one level or more per node, so the stack is checked on each
  // entry.
  check_stack();
  const auto kids = t.children();
  switch (t.kind()) {
    // The switch names the kinds it refuses instead of using a default, so a compiler that warns
    // about unhandled enumerators can point out a newly added kind.
    QUENNIC_TERM_LOGIC(QUENNIC_TERM_CASE)
    QUENNIC_TERM_LEAVES(QUENNIC_TERM_CASE)
    case TermKind::List:
    case TermKind::Range:
      return std::nullopt;
    case TermKind::Placeholder:
      if (auto p = placeholder(t)) return Expression(std::move(*p));
      return std::nullopt;
    case TermKind::Element:
      if (auto e = element(t)) return Expression(std::move(*e));
      return std::nullopt;
    case TermKind::DecisionVar:
      if (auto d = decision_var(t)) return Expression(std::move(*d));
      return std::nullopt;
    case TermKind::Subscript:
      if (auto s = subscript(t)) return Expression(std::move(*s));
      return std::nullopt;
    case TermKind::ArrayLength:
      if (auto a = array_length(t)) return Expression(std::move(*a));
      return std::nullopt;
    case TermKind::Abs:
    case TermKind::Ceil:
    case TermKind::Floor:
    case TermKind::Ln:
    case TermKind::Log10:
    case TermKind::Log2: {
      auto operand = expr(kids[0]);
      if (!operand) return std::nullopt;
      // The mapped kind is dereferenced without a test, so the labels above must stay kinds that
      // unary_kind maps. The same holds for the other kind lookups in this switch.
      return UnaryOp{*unary_kind(t.kind()), std::move(*operand), std::nullopt};
    }
    // There is no negation node in the result: a literal operand is negated in place, so Neg of 3
    // reads as the literal -3, and other operands become a product, so Neg of x reads as -1 * x.
    case TermKind::Neg: {
      auto operand = expr(kids[0]);
      if (!operand) return std::nullopt;
      if (const NumericValue* v = literal_value(*operand)) return literal(numeric_neg(*v));
      return mul(literal(std::int64_t{-1}), std::move(*operand));
    }
    // Read back as the quotient 1.0 / x. When try_div refuses the operand with an Error, that
    // becomes an empty reading, which keeps the reader silent.
    case TermKind::Recip: {
      auto operand = expr(kids[0]);
      if (!operand) return std::nullopt;
      try {
        return try_div(literal(1.0), std::move(*operand));
      } catch (const Error&) {
        return std::nullopt;
      }
    }
    // Operand order matters for these two, so the children keep their positions.
    case TermKind::Pow:
    case TermKind::Mod: {
      auto left = expr(kids[0]);
      if (!left) return std::nullopt;
      auto right = expr(kids[1]);
      if (!right) return std::nullopt;
      return BinaryOp{*binary_kind(t.kind()), std::move(*left), std::move(*right), std::nullopt};
    }
    // These terms have exactly two operands, and nesting is kept: a + (b + c) comes back as a
    // two-operand sum whose second operand is another two-operand sum.
    case TermKind::Add:
    case TermKind::Mul:
    case TermKind::Min:
    case TermKind::Max: {
      auto left = expr(kids[0]);
      if (!left) return std::nullopt;
      auto right = expr(kids[1]);
      if (!right) return std::nullopt;
      return CommutativeOp{
          *commutative_kind(t.kind()), {std::move(*left), std::move(*right)}, std::nullopt};
    }
    case TermKind::Sum:
    case TermKind::Prod: {
      auto index = element_list(kids[0]);
      // The index child reads as a list, but a reduction runs over one element. The size test also
      // makes the front() below valid, as an empty list can be read successfully.
      if (!index || index->size() != 1) return std::nullopt;
      auto cond = optional_condition(kids[1]);
      // Empty here means the condition could not be read; a reduction without a condition passes
      // with an empty inner optional.
      if (!cond) return std::nullopt;
      auto operand = expr(kids[2]);
      if (!operand) return std::nullopt;
      return ReductionOp{*reduction_kind(t.kind()), std::move(index->front()), std::move(*cond),
                         std::move(*operand), std::nullopt};
    }
  }
  return std::nullopt;
}

std::optional<std::optional<Expression>> ClassReader::optional_expr(Id id) const {
  // The typed empty value fills the outer optional with an absent expression, whereas returning
  // nullopt would mean failure.
  if (constant_as<NothingValue>(data(id))) return std::optional<Expression>();
  if (auto e = expr(id)) return std::optional<Expression>(std::move(*e));
  return std::nullopt;
}

std::optional<std::vector<Expression>> ClassReader::expr_list(Id id) const {
  // A list of constants may have folded into one value. Folded [2, 3] gives two literals, and an
  // entry that is not a number fails the whole list.
  if (const auto* items = constant_as<std::vector<Value>>(data(id))) {
    std::vector<Expression> out;
    for (const Value& v : *items) {
      const Number* n = std::get_if<Number>(&v.v);
      if (!n) return std::nullopt;
      out.push_back(number_literal(*n));
    }
    return out;
  }
  return list<Expression>(id, [&](Id c) { return expr(c); });
}

// Three levels of absence: the outer optional is a failed reading, the next one a shape that was
// not declared, and the innermost a single dimension of unknown length.
std::optional<std::optional<std::vector<std::optional<Expression>>>> ClassReader::shape(
    Id id) const {
  using Shape = std::vector<std::optional<Expression>>;
  // Must come before the list reading below, which would take Nothing for a list of one and report
  // a one-dimensional shape with an unknown length.
  if (constant_as<NothingValue>(data(id))) return std::optional<Shape>();
  if (const auto* items = constant_as<std::vector<Value>>(data(id))) {
    Shape out;
    for (const Value& v : *items) {
      if (const Number* n = std::get_if<Number>(&v.v)) {
        out.emplace_back(number_literal(*n));
      } else if (std::holds_alternative<NothingValue>(v.v)) {
        // Folded [Nothing, 3] thus gives two dimensions, the first absent and the second the
        // literal 3.
        out.emplace_back();
      } else {
        return std::nullopt;
      }
    }
    return std::optional<Shape>(std::move(out));
  }
  auto out = list<std::optional<Expression>>(id, [&](Id c) { return optional_expr(c); });
  if (!out) return std::nullopt;
  return std::optional<Shape>(std::move(*out));
}

// try_from may reject the entries with an Error, which is turned into an empty reading like other
// misfits.
std::optional<SubscriptList> ClassReader::subscript_list(Id id) const {
  auto items = expr_list(id);
  if (!items) return std::nullopt;
  try {
    return SubscriptList::try_from(std::move(*items));
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::optional<PyElement> ClassReader::element(Id id) const {
  if (const DetectorTerm* t = term(id)) return element(*t);
  return std::nullopt;
}

std::optional<std::vector<PyElement>> ClassReader::element_list(Id id) const {
  if (const auto* items = constant_as<std::vector<Value>>(data(id))) {
    // A folded list holds constants, and an element is not one, so only the empty list can be read
    // from it. A sum or product then refuses that list, as it needs one index.
    if (items->empty()) return std::vector<PyElement>();
    return std::nullopt;
  }
  return list<PyElement>(id, [&](Id c) { return element(c); });
}

std::optional<Set> ClassReader::set(Id id) const {
  // A range whose ends are both numbers can be a constant without a term, so it is tested before
  // the term is fetched.
  if (const RangeObject* r = constant_as<RangeObject>(data(id))) {
    return some<Set>(PyRange{number_literal(r->start), number_literal(r->end)});
  }
  const DetectorTerm* t = term(id);
  if (!t) return std::nullopt;
  switch (t->kind()) {
    QUENNIC_TERM_ARITHMETIC(QUENNIC_TERM_CASE)
    QUENNIC_TERM_LOGIC(QUENNIC_TERM_CASE)
    QUENNIC_TERM_LEAVES(QUENNIC_TERM_CASE)
    case TermKind::List:
    case TermKind::DecisionVar:
    case TermKind::ArrayLength:
      return std::nullopt;
    case TermKind::Range:
      if (auto r = range(*t)) return some<Set>(std::move(*r));
      return std::nullopt;
    case TermKind::Placeholder:
      if (auto p = placeholder(*t)) return some<Set>(std::move(*p));
      return std::nullopt;
    case TermKind::Element:
      // Boxed because an element holds the set it belongs to, and that set may again be an
      // element.
      if (auto e = element(*t)) return some<Set>(Box<PyElement>(std::move(*e)));
      return std::nullopt;
    case TermKind::Subscript:
      if (auto s = subscript(*t)) return some<Set>(std::move(*s));
      return std::nullopt;
  }
  return std::nullopt;
}

// Only terms are considered here, so a folded class gives nothing.
std::optional<Array> ClassReader::array(Id id) const {
  const DetectorTerm* t = term(id);
  if (!t) return std::nullopt;
  switch (t->kind()) {
    QUENNIC_TERM_ARITHMETIC(QUENNIC_TERM_CASE)
    QUENNIC_TERM_LOGIC(QUENNIC_TERM_CASE)
    QUENNIC_TERM_LEAVES(QUENNIC_TERM_CASE)
    case TermKind::List:
    case TermKind::Range:
    case TermKind::DecisionVar:
    case TermKind::ArrayLength:
      return std::nullopt;
    case TermKind::Placeholder:
      if (auto p = placeholder(*t)) return some<Array>(std::move(*p));
      return std::nullopt;
    case TermKind::Element:
      if (auto e = element(*t)) return some<Array>(std::move(*e));
      return std::nullopt;
    case TermKind::Subscript:
      if (auto s = subscript(*t)) return some<Array>(std::move(*s));
      return std::nullopt;
  }
  return std::nullopt;
}

// A Subscript is refused as the base, so a subscript of a subscript does not read back; the
// subscripts must sit together in one term's list.
std::optional<SubscriptedVariable> ClassReader::subscripted_variable(Id id) const {
  const DetectorTerm* t = term(id);
  if (!t) return std::nullopt;
  switch (t->kind()) {
    QUENNIC_TERM_ARITHMETIC(QUENNIC_TERM_CASE)
    QUENNIC_TERM_LOGIC(QUENNIC_TERM_CASE)
    QUENNIC_TERM_LEAVES(QUENNIC_TERM_CASE)
    case TermKind::List:
    case TermKind::Range:
    case TermKind::Subscript:
    case TermKind::ArrayLength:
      return std::nullopt;
    case TermKind::Placeholder:
      if (auto p = placeholder(*t)) return some<SubscriptedVariable>(std::move(*p));
      return std::nullopt;
    case TermKind::DecisionVar:
      if (auto d = decision_var(*t))
        return some<SubscriptedVariable>(Box<DecisionVar>(std::move(*d)));
      return std::nullopt;
    case TermKind::Element:
      if (auto e = element(*t)) return some<SubscriptedVariable>(Box<PyElement>(std::move(*e)));
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<DecisionVarBound> ClassReader::bound(Id id) const {
  if (const Number* n = constant_as<Number>(data(id)))
    return some<DecisionVarBound>(number_literal(*n));
  const DetectorTerm* t = term(id);
  if (!t) return std::nullopt;
  // Placeholder and Subscript come before the general reading because expr accepts them too. Taken
  // there, they would land in the bound's expression alternative instead of their own.
  if (t->kind() == TermKind::Placeholder) {
    if (auto p = placeholder(*t)) return some<DecisionVarBound>(std::move(*p));
    return std::nullopt;
  }
  if (t->kind() == TermKind::Subscript) {
    if (auto s = subscript(*t)) return some<DecisionVarBound>(Box<PySubscript>(std::move(*s)));
    return std::nullopt;
  }
  if (auto e = expr(*t)) return some<DecisionVarBound>(std::move(*e));
  return std::nullopt;
}

std::optional<ConditionalExpr> ClassReader::condition(Id id) const {
  if (const DetectorTerm* t = term(id)) return condition(*t);
  // A folded condition survives as an empty conjunction or disjunction, so a class folded to true
  // still reads as a condition.
  if (const bool* b = constant_as<bool>(data(id))) return truth(*b);
  return std::nullopt;
}

std::optional<ConditionalExpr> ClassReader::condition(const DetectorTerm& t) const {
  check_stack();
  const auto kids = t.children();
  switch (t.kind()) {
    QUENNIC_TERM_OPERANDS(QUENNIC_TERM_CASE)
    QUENNIC_TERM_ARITHMETIC(QUENNIC_TERM_CASE)
    QUENNIC_TERM_LEAVES(QUENNIC_TERM_CASE)
    case TermKind::Constraint:
      // A whole constraint is not a condition, although it belongs with the logic kinds.
      return std::nullopt;
    case TermKind::ComparisonExpr: {
      auto kind = comparison_kind(kids[0]);
      if (!kind) return std::nullopt;
      auto left = expr(kids[1]);
      if (!left) return std::nullopt;
      auto right = expr(kids[2]);
      if (!right) return std::nullopt;
      return ComparisonOp{*kind, std::move(*left), std::move(*right), std::nullopt};
    }
    case TermKind::Not: {
      auto operand = condition(kids[0]);
      if (!operand) return std::nullopt;
      // The negation is applied to the operand already read, so the form of the result is whatever
      // negate builds.
      return negate(std::move(*operand));
    }
    case TermKind::And:
    case TermKind::Or:
    case TermKind::Xor: {
      auto left = condition(kids[0]);
      if (!left) return std::nullopt;
      auto right = condition(kids[1]);
      if (!right) return std::nullopt;
      return LogicalOp{
          *logical_kind(t.kind()), {std::move(*left), std::move(*right)}, std::nullopt};
    }
  }
  return std::nullopt;
}

std::optional<std::optional<ConditionalExpr>> ClassReader::optional_condition(Id id) const {
  // Only Nothing means that there is no condition. A condition folded to true is returned as a
  // present, empty conjunction, so the two stay distinct for the caller.
  if (constant_as<NothingValue>(data(id))) return std::optional<ConditionalExpr>();
  if (auto c = condition(id)) return std::optional<ConditionalExpr>(std::move(*c));
  return std::nullopt;
}

// This and the four readings by id after it need a kept term; a class that folded gives nothing.
// For example, a range folded to a constant is readable through set but not through range.
std::optional<PyPlaceholder> ClassReader::placeholder(Id id) const {
  if (const DetectorTerm* t = term(id)) return placeholder(*t);
  return std::nullopt;
}
std::optional<PyRange> ClassReader::range(Id id) const {
  if (const DetectorTerm* t = term(id)) return range(*t);
  return std::nullopt;
}
std::optional<PySubscript> ClassReader::subscript(Id id) const {
  if (const DetectorTerm* t = term(id)) return subscript(*t);
  return std::nullopt;
}
std::optional<DecisionVar> ClassReader::decision_var(Id id) const {
  if (const DetectorTerm* t = term(id)) return decision_var(*t);
  return std::nullopt;
}
std::optional<PyArrayLength> ClassReader::array_length(Id id) const {
  if (const DetectorTerm* t = term(id)) return array_length(*t);
  return std::nullopt;
}

std::optional<PyPlaceholder> ClassReader::placeholder(const DetectorTerm& t) const {
  if (t.kind() != TermKind::Placeholder) return std::nullopt;
  const auto kids = t.children();
  auto name = text(kids[0]);
  auto dtype = data_type(kids[1]);
  auto jagged = boolean(kids[2]);
  auto ndim = size(kids[3]);
  // All four are tested before the shape is read, as the record below dereferences them. For dtype
  // only the outer level is tested, since an absent data type is valid.
  if (!name || !dtype || !jagged || !ndim) return std::nullopt;
  auto dims = shape(kids[4]);
  if (!dims) return std::nullopt;
  return PyPlaceholder{std::move(*name), *ndim,        std::move(*dims), *dtype,
                       *jagged,          std::nullopt, std::nullopt};
}

std::optional<PyElement> ClassReader::element(const DetectorTerm& t) const {
  // An element can belong to another element's value, as with j in i, so element and set call each
  // other once per nesting level.
  check_stack();
  if (t.kind() != TermKind::Element) return std::nullopt;
  const auto kids = t.children();
  auto name = text(kids[0]);
  auto ndim = size(kids[1]);
  if (!name || !ndim) return std::nullopt;
  auto belong_to = set(kids[2]);
  if (!belong_to) return std::nullopt;
  return PyElement{std::move(*name), *ndim, std::move(*belong_to), std::nullopt, std::nullopt};
}

std::optional<PyRange> ClassReader::range(const DetectorTerm& t) const {
  if (t.kind() != TermKind::Range) return std::nullopt;
  // The ends are full expressions and may hold placeholders or array lengths; a folded end reads
  // as a number literal.
  auto start = expr(t.children()[0]);
  if (!start) return std::nullopt;
  auto end = expr(t.children()[1]);
  if (!end) return std::nullopt;
  return PyRange{std::move(*start), std::move(*end)};
}

std::optional<PySubscript> ClassReader::subscript(const DetectorTerm& t) const {
  // Subscripts can hold subscripts, as in x[a[i]], which comes back here through subscript_list
  // and expr.
  check_stack();
  if (t.kind() != TermKind::Subscript) return std::nullopt;
  const auto kids = t.children();
  auto variable = subscripted_variable(kids[0]);
  if (!variable) return std::nullopt;
  auto ndim = size(kids[1]);
  if (!ndim) return std::nullopt;
  auto subs = subscript_list(kids[2]);
  if (!subs) return std::nullopt;
  return PySubscript{std::move(*variable), std::move(*subs), *ndim, std::nullopt};
}

std::optional<DecisionVar> ClassReader::decision_var(const DetectorTerm& t) const {
  if (t.kind() != TermKind::DecisionVar) return std::nullopt;
  const auto kids = t.children();
  auto name = text(kids[0]);
  if (!name) return std::nullopt;
  // The shape is an expression list, so a folded [4] gives one literal 4, and an empty list gives
  // a variable without dimensions.
  auto shape = expr_list(kids[1]);
  if (!shape) return std::nullopt;
  auto kind = dvar_kind(kids[2]);
  if (!kind) return std::nullopt;
  // The bounds are required: unlike the shape of a placeholder, a bound that is Nothing is a
  // failed reading.
  auto lower = bound(kids[3]);
  if (!lower) return std::nullopt;
  auto upper = bound(kids[4]);
  if (!upper) return std::nullopt;
  return DecisionVar{std::move(*name),  std::move(*shape), *kind,       std::move(*lower),
                     std::move(*upper), std::nullopt,      std::nullopt};
}

std::optional<PyArrayLength> ClassReader::array_length(const DetectorTerm& t) const {
  if (t.kind() != TermKind::ArrayLength) return std::nullopt;
  auto array_ = array(t.children()[0]);
  if (!array_) return std::nullopt;
  // The axis must be a whole, non-negative number known as a constant; one that is still a term
  // gives nothing.
  auto axis = size(t.children()[1]);
  if (!axis) return std::nullopt;
  return PyArrayLength{std::move(*array_), *axis, std::nullopt, std::nullopt};
}

}  // namespace quennic::hints
