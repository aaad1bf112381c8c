/*
 * Computes the facts that a node of the expression tree stores about itself, and compares, hashes
 * and prints trees. Node::refresh runs check_node (in debug builds), record_has_decision_var and
 * self_equal, in that order, when a node is built or modified. A parent's facts come from the
 * facts already stored in its children, so children must be finished first. Equality, the hash
 * feed and the Debug writer instead recurse through child handles, calling check_stack at each
 * handle. The scalar rule looks at the top node alone.
 */
#include "model/expression/expression.hpp"

#include <cmath>
#include <cstring>

#include "error/error.hpp"
#include "util/stack_guard.hpp"
#include "util/text.hpp"

namespace quennic {

// ---- cached facts --------------------------------------------------------

bool record_has_decision_var(const ExprNode& n) {
  // Looks one level down: the answers for child handles come from the flag stored in their nodes,
  // so building a node needs no walk of the tree. A reduction answers for its operand alone.
  return n.visit(Overloaded{
      [](const DecisionVar&) { return true; },
      [](const PySubscript& s) { return s.is_decision_var(); },
      [](const BinaryOp& b) { return b.left.has_decision_var() || b.right.has_decision_var(); },
      [](const CommutativeOp& c) { return c.terms.count(TermFact::DecisionVar) > 0; },
      [](const ReductionOp& x) { return x.operand.has_decision_var(); },
      // A unary operand never holds one (its builder refuses it); the
      // others are leaves.
      [](const AnyOf<PyNumberLit, PyPlaceholder, PyElement, PyArrayLength, UnaryOp> auto&) {
        return false;
      },
  });
}

bool record_has_decision_var(const CondNode& n) {
  return n.visit(Overloaded{
      [](const ComparisonOp& c) { return c.left.has_decision_var() || c.right.has_decision_var(); },
      [](const LogicalOp& l) {
        // The first term with a decision variable settles the answer; an empty list gives false.
        for (const ConditionalExpr& t : l.terms) {
          if (t.has_decision_var()) return true;
        }
        return false;
      },
  });
}

bool self_equal(const Expression& e) {
  // Returns the stored flag, so a parent being built can ask its children without comparing whole
  // subtrees.
  return e.node().self_equal;
}
bool self_equal(const ConditionalExpr& c) {
  return c.node().self_equal;
}

// ---- invariants ----------------------------------------------------------

void check_node([[maybe_unused]] const ExprNode& n) {
#ifndef NDEBUG
  // These checks run before refresh has set the node's has_dv and self_equal, so they must read
  // the record and not those two flags.
  n.visit(Overloaded{
      [](const PyElement& e) {
        [[maybe_unused]] std::uint64_t set = std::visit(NdimOf{}, e.belong_to);
        // An element has one dimension fewer than its set: over a range (1) it is a scalar (0),
        // over a two-dimensional placeholder it is a row (1). Testing `set >= 1` first keeps the
        // unsigned `set - 1` from wrapping.
        assert(set >= 1 && e.ndim == set - 1);
      },
      [](const DecisionVar& d) {
        [[maybe_unused]] auto fits = [&](const DecisionVarBound& b) {
          std::uint64_t n = std::visit(NdimOf{}, b);
          // A bound without dimensions fits a variable of any shape; otherwise the counts must
          // match, so a variable with two dimensions takes bounds of 0 or 2. Only the number of
          // dimensions is compared, not their lengths.
          return n == 0 || n == d.shape.size();
        };
        assert(fits(d.lower_bound) && fits(d.upper_bound));
      },
      [](const PySubscript& s) {
        // Built by PySubscript::try_new: a subscript of a subscript is
        // merged, and the dimensions left are the variable's minus the
        // subscripts.
        assert(!std::holds_alternative<Box<PySubscript>>(s.variable));
        assert(!s.subscripts.items.empty());
        // For a variable with three dimensions and two subscripts, ndim must be 1.
        assert(std::visit(NdimOf{}, s.variable) == s.subscripts.items.size() + s.ndim);
      },
      [](const PyArrayLength& a) { assert(a.axis < std::visit(NdimOf{}, a.array)); },
      // What the builders refuse here (a decision variable in a unary
      // operand or a reduction's condition) the records may hold; a
      // reduction's index may run over the rows of an array.
      [](const AnyOf<PyNumberLit, PyPlaceholder, UnaryOp, BinaryOp, CommutativeOp,
                     ReductionOp> auto&) {},
  });
#endif
}

// Conditions have nothing to check, but Node::refresh is one template for both node types and
// needs this overload.
void check_node(const CondNode&) {}

const std::optional<std::string>& Expression::custom_latex() const {
  // Static because the function returns a reference, which must outlive the call for the two kinds
  // that answer with it. For the other kinds the reference points into the node and is good only
  // while that node lives unchanged.
  static const std::optional<std::string> none;
  return node_->visit([](auto& r) -> const std::optional<std::string>& {
    using R = std::decay_t<decltype(r)>;
    if constexpr (std::is_same_v<R, PyNumberLit> || std::is_same_v<R, PySubscript>) {
      return none;
    } else {
      return r.custom_latex;
    }
  });
}

// ---- the scalar rule -----------------------------------------------------

void ensure_scalar(const Expression& e) {
  auto refuse = [](const std::string& what, std::uint64_t ndim) {
    modeling_error("the dimensionality of the " + what + " must be zero, but is actually " +
                   std::to_string(ndim));
  };
  // Operators, literals and array lengths pass without a look at their operands. A placeholder `d`
  // with one dimension is refused with "the dimensionality of the Placeholder { name: d } must be
  // zero, but is actually 1".
  e.node().visit(Overloaded{
      [&](const PyPlaceholder& p) {
        if (p.ndim != 0) refuse("Placeholder { name: " + p.name + " }", p.ndim);
      },
      [&](const PyElement& x) {
        if (x.ndim != 0) refuse("Element { name: " + x.name + " }", x.ndim);
      },
      [&](const DecisionVar& d) {
        if (!d.shape.empty()) {
          refuse(std::string(kind_text(d.kind)) + "Var { name: " + d.name + " }", d.shape.size());
        }
      },
      [](const PySubscript& s) {
        if (s.ndim != 0) {
          modeling_error("the dimensionality of the subscripted variable `" + display(s) +
                         "` must be zero, but actually " + std::to_string(s.ndim));
        }
      },
      [](const AnyOf<PyNumberLit, PyArrayLength, UnaryOp, BinaryOp, CommutativeOp,
                     ReductionOp> auto&) {},
  });
}

std::uint64_t operand_ndim(const Expression& e) {
  return e.node().visit(Overloaded{
      [](const AnyOf<PyPlaceholder, PyElement, DecisionVar, PySubscript> auto& r) {
        return NdimOf{}(r);
      },
      [](const AnyOf<PyNumberLit, PyArrayLength, UnaryOp, BinaryOp, CommutativeOp,
                     ReductionOp> auto&) -> std::uint64_t { return 0; },
  });
}

// ---- equality and hash feed ----------------------------------------------

bool operator==(const Expression& a, const Expression& b) {
  // Sharing a node is not enough to be equal: the stored flag must also say that the tree equals
  // itself. Without it the records are compared in full, even when both handles point to the same
  // node.
  if (&a.node() == &b.node() && a.node().self_equal) return true;
  check_stack();
  return equal(a.node().rec, b.node().rec);
}

bool operator==(const ConditionalExpr& a, const ConditionalExpr& b) {
  if (&a.node() == &b.node() && a.node().self_equal) return true;
  check_stack();
  return equal(a.node().rec, b.node().rec);
}

void Hasher::bytes(const void* p, std::size_t n) {
  auto* c = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) {
    // The xor comes before the multiplication, as in FNV-1a, so the result depends on the order of
    // the bytes.
    state_ ^= c[i];
    state_ *= 0x100000001b3ull;
  }
}
void Hasher::u64(std::uint64_t v) {
  unsigned char b[8];
  // Takes the lowest byte first by shifting, so the feed is the same on machines of either byte
  // order: 0x0102 gives 02, 01 and six zeros.
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
  bytes(b, 8);
}
void Hasher::text(const std::string& s) {
  bytes(s.data(), s.size());
  // The end mark keeps neighbouring texts apart: "ab", "c" and "a", "bc" would otherwise feed the
  // same bytes. 0xFF does not occur in valid UTF-8.
  unsigned char ff = 0xFF;
  bytes(&ff, 1);
}

// The value as a float's bits; -0.0 feeds as 0.0.
void feed(Hasher& h, const NumericValue& value) {
  double v = to_double(value);
  // The comparison is true for -0.0 as well, and the assignment drops its sign. The two zeros
  // compare equal but differ in their bits, so equal values would otherwise hash differently.
  if (v == 0.0) v = 0.0;
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  h.u64(bits);
}

void feed(Hasher& h, const Expression& e) {
  // Nothing is remembered between calls, so a subtree shared by several parents is walked again
  // for each of them.
  check_stack();
  feed(h, e.node().rec);
}

void feed(Hasher& h, const ConditionalExpr& c) {
  check_stack();
  feed(h, c.node().rec);
}

// ---- diagnostic form -----------------------------------------------------

namespace {

// Writes records as `Name { field: value, ... }` and variants as `Name(value)`.
class Debug {
 public:
  std::string out;

  void value(const std::string& s) { out += quoted(s); }
  void value(std::uint64_t v) { out += std::to_string(v); }
  // A `const char*` would convert to bool and land here rather than in the std::string overload,
  // so pass text as std::string.
  void value(bool v) { out += v ? "true" : "false"; }
  void value(const NumericValue& v) {
    if (is_integer(v)) {
      out += "Integer(" + std::to_string(std::get<0>(v)) + ")";
    } else {
      out += "Float(" + float_debug_text(std::get<1>(v)) + ")";
    }
  }
  // This and the next overload are plain functions, so they win over the enum template below for
  // their own types.
  void value(PyDataType t) { out += data_type_name(t); }
  void value(DecisionVarKind k) { out += kind_text(k); }
  template <class K>
  requires std::is_enum_v<K>
  void value(K k) { out += kind_name(k); }
  template <class T>
  void value(const std::optional<T>& o) {
    if (!o) {
      out += "None";
      return;
    }
    out += "Some(";
    value(*o);
    out += ")";
  }
  template <class T>
  void value(const std::vector<T>& v) {
    list(v);
  }
  void value(const Terms& terms) { list(terms); }
  template <class T>
  void value(const Box<T>& b) {
    check_stack();
    // A box leaves no trace in the text, so the output does not depend on whether a record is held
    // inline or boxed.
    value(*b);
  }

  void value(const Expression& e) {
    check_stack();
    wrap(kExprKindNames[e.node().rec.index()], e.node().rec);
  }
  void value(const ConditionalExpr& c) {
    check_stack();
    wrap(kCondKindNames[c.node().rec.index()], c.node().rec);
  }
  void value(const Set& s) {
    // The variant's index picks the name unchecked, so this list needs one name per alternative in
    // the variant's order, as do the similar lists below. Index 2 writes "Element(".
    static constexpr std::string_view names[] = {"Range", "Placeholder", "Element", "Subscript"};
    wrap(names[s.index()], s);
  }
  void value(const SubscriptedVariable& v) {
    static constexpr std::string_view names[] = {"Placeholder", "Element", "DecisionVar",
                                                 "VarWithSubscript"};
    wrap(names[v.index()], v);
  }
  void value(const Array& a) {
    static constexpr std::string_view names[] = {"Placeholder", "Element", "SubscriptedVariable"};
    wrap(names[a.index()], a);
  }
  void value(const DecisionVarBound& b) {
    static constexpr std::string_view names[] = {"Expression", "Placeholder", "Subscript"};
    wrap(names[b.index()], b);
  }
  // A record of one unnamed field.
  void value(const SubscriptList& l) {
    out += "SubscriptList(";
    value(l.items);
    out += ")";
  }
  template <HasFields R>
  void value(const R& r) {
    out += record_name<R>();
    out += " { ";
    bool first = true;
    for_each_field<R>([&](auto f) {
      if (!first) out += ", ";
      first = false;
      out += f.name;
      out += ": ";
      // The member pointer is part of the field's type, so the overload is chosen by the declared
      // type of the field. A field of a new type needs a `value` overload that accepts it.
      value(r.*decltype(f)::member);
    });
    out += " }";
  }

 private:
  template <class List>
  void list(const List& items) {
    out += "[";
    // Writes the separator before every item but the first, so an empty list gives "[]".
    bool first = true;
    for (const auto& x : items) {
      if (!first) out += ", ";
      first = false;
      value(x);
    }
    out += "]";
  }

  template <class V>
  void wrap(std::string_view name, const V& v) {
    out += name;
    out += "(";
    std::visit([this](const auto& x) { value(x); }, v);
    out += ")";
  }
};

}  // namespace

template <class T>
requires(HasFields<T> || AnyOf<T, Expression, ConditionalExpr>) std::string debug_text(const T& v) {
  Debug d;
  d.value(v);
  // A returned member is not moved implicitly; without std::move the text would be copied.
  return std::move(d.out);
}

// The template's body is visible only here, so other source files can link only to the types
// instantiated below. The two kind lists cover the node records.
#define QUENNIC_DEBUG_TEXT(kind, record, hook) template std::string debug_text(const record&);
QUENNIC_EXPR_KINDS(QUENNIC_DEBUG_TEXT)
QUENNIC_COND_KINDS(QUENNIC_DEBUG_TEXT)
#undef QUENNIC_DEBUG_TEXT
template std::string debug_text(const Expression&);
template std::string debug_text(const ConditionalExpr&);
// A range is not a node kind, so the lists above do not instantiate it.
template std::string debug_text(const PyRange&);

}  // namespace quennic
