#include "model/expression/expression.hpp"

#include <cmath>
#include <cstring>

#include "error/error.hpp"
#include "util/stack_guard.hpp"
#include "util/text.hpp"

namespace quennic {

// ---- cached facts --------------------------------------------------------

bool record_has_decision_var(const ExprRecord& r) {
  switch (static_cast<ExprKind>(r.index())) {
    case ExprKind::DecisionVar:
      return true;
    case ExprKind::Subscript:
      return std::get<PySubscript>(r).is_decision_var();
    case ExprKind::BinaryOp: {
      auto& b = std::get<BinaryOp>(r);
      return b.left.has_decision_var() || b.right.has_decision_var();
    }
    case ExprKind::CommutativeOp:
      for (auto& t : std::get<CommutativeOp>(r).terms)
        if (t.has_decision_var()) return true;
      return false;
    case ExprKind::ReductionOp:
      return std::get<ReductionOp>(r).operand.has_decision_var();
    default:
      return false;
  }
}

bool record_has_decision_var(const CondRecord& r) {
  if (auto* c = std::get_if<ComparisonOp>(&r))
    return c->left.has_decision_var() || c->right.has_decision_var();
  for (auto& t : std::get<LogicalOp>(r).terms)
    if (t.has_decision_var()) return true;
  return false;
}

namespace {

bool self_equal(const Expression& e) {
  return e.node().self_equal;
}

bool all_self_equal(const std::vector<Expression>& v) {
  for (auto& e : v)
    if (!self_equal(e)) return false;
  return true;
}

// Nested records that are no node (an element's parent element, a subscript
// of a subscript) are not looked into: the answer is then "unknown".
bool element_self_equal(const PyElement& e) {
  switch (e.belong_to.index()) {
    case 0: {
      auto& r = std::get<PyRange>(e.belong_to);
      return self_equal(r.start) && self_equal(r.end);
    }
    case 1:
      return true;
    default:
      return false;
  }
}

bool decision_var_self_equal(const DecisionVar& d) {
  auto bound = [](const DecisionVarBound& b) {
    if (auto* e = std::get_if<Expression>(&b)) return self_equal(*e);
    return b.index() == 1;
  };
  return all_self_equal(d.shape) && bound(d.lower_bound) && bound(d.upper_bound);
}

}  // namespace

bool record_self_equal(const ExprRecord& r) {
  switch (static_cast<ExprKind>(r.index())) {
    case ExprKind::NumberLit: {
      auto& v = std::get<PyNumberLit>(r).value;
      return is_integer(v) || !std::isnan(std::get<double>(v));
    }
    case ExprKind::Placeholder:
      return true;
    case ExprKind::Element:
      return element_self_equal(std::get<PyElement>(r));
    case ExprKind::DecisionVar:
      return decision_var_self_equal(std::get<DecisionVar>(r));
    case ExprKind::Subscript: {
      auto& s = std::get<PySubscript>(r);
      bool variable = s.variable.index() == 0 ||
                      (s.variable.index() == 2 && decision_var_self_equal(std::get<2>(s.variable)));
      return variable && all_self_equal(s.subscripts.items);
    }
    case ExprKind::ArrayLength:
      return std::get<PyArrayLength>(r).array.index() == 0;
    case ExprKind::UnaryOp:
      return self_equal(std::get<UnaryOp>(r).operand);
    case ExprKind::BinaryOp: {
      auto& b = std::get<BinaryOp>(r);
      return self_equal(b.left) && self_equal(b.right);
    }
    case ExprKind::CommutativeOp:
      return all_self_equal(std::get<CommutativeOp>(r).terms);
    case ExprKind::ReductionOp: {
      auto& x = std::get<ReductionOp>(r);
      return element_self_equal(x.index) && (!x.condition || x.condition->node().self_equal) &&
             self_equal(x.operand);
    }
  }
  return false;
}

bool record_self_equal(const CondRecord& r) {
  if (auto* c = std::get_if<ComparisonOp>(&r)) return self_equal(c->left) && self_equal(c->right);
  for (auto& t : std::get<LogicalOp>(r).terms)
    if (!t.node().self_equal) return false;
  return true;
}

const std::optional<std::string>& Expression::custom_latex() const {
  static const std::optional<std::string> none;
  return std::visit(
      [](auto& r) -> const std::optional<std::string>& {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, PyNumberLit> || std::is_same_v<R, PySubscript>) {
          return none;
        } else {
          return r.custom_latex;
        }
      },
      node_->rec);
}

// ---- the scalar rule -----------------------------------------------------

void ensure_scalar(const Expression& e) {
  switch (e.kind()) {
    case ExprKind::Placeholder: {
      auto& p = e.get<PyPlaceholder>();
      if (p.ndim != 0) {
        modeling_error("the dimensionality of the Placeholder { name: " + p.name +
                       " } must be zero, but is actually " + std::to_string(p.ndim));
      }
      return;
    }
    case ExprKind::Element: {
      auto& x = e.get<PyElement>();
      if (x.ndim != 0) {
        modeling_error("the dimensionality of the Element { name: " + x.name +
                       " } must be zero, but is actually " + std::to_string(x.ndim));
      }
      return;
    }
    case ExprKind::DecisionVar: {
      auto& d = e.get<DecisionVar>();
      if (!d.shape.empty()) {
        modeling_error("the dimensionality of the " + std::string(kind_text(d.kind)) +
                       "Var { name: " + d.name + " } must be zero, but is actually " +
                       std::to_string(d.shape.size()));
      }
      return;
    }
    case ExprKind::Subscript: {
      auto& s = e.get<PySubscript>();
      if (s.ndim != 0) {
        modeling_error("the dimensionality of the subscripted variable `" + display(s) +
                       "` must be zero, but actually " + std::to_string(s.ndim));
      }
      return;
    }
    default:
      return;
  }
}

// ---- equality ------------------------------------------------------------

namespace {

template <class T>
bool eq_list(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

template <class T>
bool eq_opt(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;
}

bool eq_bound(const DecisionVarBound& a, const DecisionVarBound& b) {
  if (a.index() != b.index()) return false;
  switch (a.index()) {
    case 0:
      return std::get<0>(a) == std::get<0>(b);
    case 1:
      return std::get<1>(a) == std::get<1>(b);
    default:
      return *std::get<2>(a) == *std::get<2>(b);
  }
}

bool eq_variable(const SubscriptedVariable& a, const SubscriptedVariable& b) {
  if (a.index() != b.index()) return false;
  switch (a.index()) {
    case 0:
      return std::get<0>(a) == std::get<0>(b);
    case 1:
      return *std::get<1>(a) == *std::get<1>(b);
    case 2:
      return std::get<2>(a) == std::get<2>(b);
    default:
      return *std::get<3>(a) == *std::get<3>(b);
  }
}

bool eq_set(const Set& a, const Set& b) {
  if (a.index() != b.index()) return false;
  switch (a.index()) {
    case 0:
      return std::get<0>(a) == std::get<0>(b);
    case 1:
      return std::get<1>(a) == std::get<1>(b);
    case 2:
      return *std::get<2>(a) == *std::get<2>(b);
    default:
      return std::get<3>(a) == std::get<3>(b);
  }
}

bool eq_array(const Array& a, const Array& b) {
  if (a.index() != b.index()) return false;
  switch (a.index()) {
    case 0:
      return std::get<0>(a) == std::get<0>(b);
    case 1:
      return std::get<1>(a) == std::get<1>(b);
    default:
      return std::get<2>(a) == std::get<2>(b);
  }
}

}  // namespace

bool operator==(const PyPlaceholder& a, const PyPlaceholder& b) {
  return a.name == b.name && a.ndim == b.ndim;
}
bool operator==(const PyRange& a, const PyRange& b) {
  return a.start == b.start && a.end == b.end;
}
bool operator==(const PyElement& a, const PyElement& b) {
  check_stack();  // an element's set may be an element, one level per dimension
  return a.name == b.name && a.ndim == b.ndim && eq_set(a.belong_to, b.belong_to);
}
bool operator==(const PySubscript& a, const PySubscript& b) {
  return eq_variable(a.variable, b.variable) && eq_list(a.subscripts.items, b.subscripts.items) &&
         a.ndim == b.ndim && a.custom_latex == b.custom_latex;
}
bool operator==(const PyArrayLength& a, const PyArrayLength& b) {
  return eq_array(a.array, b.array) && a.axis == b.axis;
}
bool operator==(const DecisionVar& a, const DecisionVar& b) {
  return a.kind == b.kind && a.name == b.name && eq_list(a.shape, b.shape) &&
         eq_bound(a.lower_bound, b.lower_bound) && eq_bound(a.upper_bound, b.upper_bound);
}
bool operator==(const ReductionOp& a, const ReductionOp& b) {
  return a.kind == b.kind && a.index == b.index && eq_opt(a.condition, b.condition) &&
         a.operand == b.operand;
}

bool operator==(const Expression& a, const Expression& b) {
  if (&a.node() == &b.node() && a.node().self_equal) return true;
  if (a.kind() != b.kind()) return false;
  check_stack();
  const ExprRecord& x = a.node().rec;
  const ExprRecord& y = b.node().rec;
  switch (a.kind()) {
    case ExprKind::NumberLit:
      return numeric_eq(std::get<PyNumberLit>(x).value, std::get<PyNumberLit>(y).value);
    case ExprKind::Placeholder:
      return std::get<PyPlaceholder>(x) == std::get<PyPlaceholder>(y);
    case ExprKind::Element:
      return std::get<PyElement>(x) == std::get<PyElement>(y);
    case ExprKind::DecisionVar:
      return std::get<DecisionVar>(x) == std::get<DecisionVar>(y);
    case ExprKind::Subscript:
      return std::get<PySubscript>(x) == std::get<PySubscript>(y);
    case ExprKind::ArrayLength:
      return std::get<PyArrayLength>(x) == std::get<PyArrayLength>(y);
    case ExprKind::UnaryOp: {
      auto &p = std::get<UnaryOp>(x), &q = std::get<UnaryOp>(y);
      return p.kind == q.kind && p.operand == q.operand;
    }
    case ExprKind::BinaryOp: {
      auto &p = std::get<BinaryOp>(x), &q = std::get<BinaryOp>(y);
      return p.kind == q.kind && p.left == q.left && p.right == q.right;
    }
    case ExprKind::CommutativeOp: {
      auto &p = std::get<CommutativeOp>(x), &q = std::get<CommutativeOp>(y);
      return p.kind == q.kind && eq_list(p.terms, q.terms);
    }
    case ExprKind::ReductionOp:
      return std::get<ReductionOp>(x) == std::get<ReductionOp>(y);
  }
  return false;
}

bool operator==(const ConditionalExpr& a, const ConditionalExpr& b) {
  if (&a.node() == &b.node() && a.node().self_equal) return true;
  if (a.kind() != b.kind()) return false;
  check_stack();
  if (auto* p = a.get_if<ComparisonOp>()) {
    auto& q = b.get<ComparisonOp>();
    return p->kind == q.kind && p->left == q.left && p->right == q.right;
  }
  auto &p = a.get<LogicalOp>(), &q = b.get<LogicalOp>();
  return p.kind == q.kind && eq_list(p.terms, q.terms);
}

// ---- hash feed -----------------------------------------------------------

void Hasher::bytes(const void* p, std::size_t n) {
  auto* c = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) {
    state_ ^= c[i];
    state_ *= 0x100000001b3ull;
  }
}
void Hasher::u64(std::uint64_t v) {
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
  bytes(b, 8);
}
void Hasher::text(const std::string& s) {
  bytes(s.data(), s.size());
  unsigned char ff = 0xFF;
  bytes(&ff, 1);
}

namespace {

void feed_variable(Hasher& h, const SubscriptedVariable& v) {
  h.u64(v.index());
  switch (v.index()) {
    case 0:
      feed(h, std::get<0>(v));
      break;
    case 1:
      feed(h, *std::get<1>(v));
      break;
    case 2:
      feed(h, std::get<2>(v));
      break;
    default:
      feed(h, *std::get<3>(v));
      break;
  }
}

}  // namespace

void feed(Hasher& h, const PyPlaceholder& p) {
  h.text(p.name);
  h.u64(p.ndim);
}

void feed(Hasher& h, const PyElement& e) {
  check_stack();
  h.text(e.name);
  h.u64(e.ndim);
  h.u64(e.belong_to.index());
  switch (e.belong_to.index()) {
    case 0: {
      auto& r = std::get<0>(e.belong_to);
      feed(h, r.start);
      feed(h, r.end);
      break;
    }
    case 1:
      feed(h, std::get<1>(e.belong_to));
      break;
    case 2:
      feed(h, *std::get<2>(e.belong_to));
      break;
    default:
      feed(h, std::get<3>(e.belong_to));
      break;
  }
}

void feed(Hasher& h, const PySubscript& s) {
  feed_variable(h, s.variable);
  h.u64(s.subscripts.items.size());
  for (auto& x : s.subscripts.items) feed(h, x);
  h.u64(s.ndim);
  h.u64(s.custom_latex ? 1 : 0);
  if (s.custom_latex) h.text(*s.custom_latex);
}

void feed(Hasher& h, const PyArrayLength& a) {
  h.u64(a.array.index());
  switch (a.array.index()) {
    case 0:
      feed(h, std::get<0>(a.array));
      break;
    case 1:
      feed(h, std::get<1>(a.array));
      break;
    default:
      feed(h, std::get<2>(a.array));
      break;
  }
  h.u64(a.axis);
}

void feed(Hasher& h, const DecisionVar& d) {
  h.text(d.name);
  h.u64(d.shape.size());
  for (auto& x : d.shape) feed(h, x);
}

void feed(Hasher& h, const ReductionOp& r) {
  feed(h, r.index);
  h.u64(r.condition ? 1 : 0);
  if (r.condition) feed(h, *r.condition);
  feed(h, r.operand);
}

void feed(Hasher& h, const Expression& e) {
  check_stack();
  h.u64(static_cast<std::uint64_t>(e.kind()));
  const ExprRecord& r = e.node().rec;
  switch (e.kind()) {
    case ExprKind::NumberLit: {
      double v = to_double(std::get<PyNumberLit>(r).value);
      if (v == 0.0) v = 0.0;  // -0.0 feeds as 0.0
      std::uint64_t bits;
      std::memcpy(&bits, &v, 8);
      h.u64(bits);
      break;
    }
    case ExprKind::Placeholder:
      feed(h, std::get<PyPlaceholder>(r));
      break;
    case ExprKind::Element:
      feed(h, std::get<PyElement>(r));
      break;
    case ExprKind::DecisionVar:
      feed(h, std::get<DecisionVar>(r));
      break;
    case ExprKind::Subscript:
      feed(h, std::get<PySubscript>(r));
      break;
    case ExprKind::ArrayLength:
      feed(h, std::get<PyArrayLength>(r));
      break;
    case ExprKind::UnaryOp:
      feed(h, std::get<UnaryOp>(r).operand);
      break;
    case ExprKind::BinaryOp:
      feed(h, std::get<BinaryOp>(r).left);
      feed(h, std::get<BinaryOp>(r).right);
      break;
    case ExprKind::CommutativeOp:
      for (auto& t : std::get<CommutativeOp>(r).terms) feed(h, t);
      break;
    case ExprKind::ReductionOp:
      feed(h, std::get<ReductionOp>(r));
      break;
  }
}

void feed(Hasher& h, const ConditionalExpr& c) {
  check_stack();
  h.u64(static_cast<std::uint64_t>(c.kind()));
  if (auto* p = c.get_if<ComparisonOp>()) {
    feed(h, p->left);
    feed(h, p->right);
  } else {
    for (auto& t : c.get<LogicalOp>().terms) feed(h, t);
  }
}

// ---- diagnostic form -----------------------------------------------------

namespace {

// Writes records as `Name { field: value, ... }` and variants as `Name(value)`.
class Debug {
 public:
  std::string out;

  void value(const std::string& s) { out += quoted(s); }
  void value(std::uint64_t v) { out += std::to_string(v); }
  void value(bool v) { out += v ? "true" : "false"; }
  void value(const NumericValue& v) {
    if (is_integer(v)) {
      out += "Integer(" + std::to_string(std::get<0>(v)) + ")";
    } else {
      out += "Float(" + float_debug_text(std::get<1>(v)) + ")";
    }
  }
  void value(PyDataType t) { out += data_type_name(t); }
  void value(DecisionVarKind k) { out += kind_text(k); }
  template <class K, std::enable_if_t<std::is_enum_v<K>, int> = 0>
  void value(K k) {
    out += kind_name(k);
  }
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
    out += "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      value(v[i]);
    }
    out += "]";
  }
  template <class T>
  void value(const Box<T>& b) {
    value(*b);
  }

  void value(const Expression& e) {
    check_stack();
    static constexpr const char* names[] = {
        "NumberLit",   "Placeholder", "Element",  "DecisionVar",   "Subscript",
        "ArrayLength", "UnaryOp",     "BinaryOp", "CommutativeOp", "ReductionOp"};
    out += names[static_cast<int>(e.kind())];
    out += "(";
    std::visit([this](auto& r) { value(r); }, e.node().rec);
    out += ")";
  }
  void value(const ConditionalExpr& c) {
    check_stack();
    out += c.kind() == CondKind::ComparisonOp ? "ComparisonOp(" : "LogicalOp(";
    std::visit([this](auto& r) { value(r); }, c.node().rec);
    out += ")";
  }

  void value(const PyNumberLit& r) {
    open("PyNumberLit");
    field("value", r.value);
    close();
  }
  void value(const PyPlaceholder& r) {
    open("PyPlaceholder");
    field("name", r.name);
    field("ndim", r.ndim);
    field("shape", r.shape);
    field("dtype", r.dtype);
    field("jagged", r.jagged);
    field("description", r.description);
    field("custom_latex", r.custom_latex);
    close();
  }
  void value(const PyRange& r) {
    open("PyRange");
    field("start", r.start);
    field("end", r.end);
    close();
  }
  void value(const Set& s) {
    static constexpr const char* names[] = {"Range", "Placeholder", "Element", "Subscript"};
    wrap(names[s.index()], s);
  }
  void value(const PyElement& r) {
    check_stack();
    open("PyElement");
    field("name", r.name);
    field("ndim", r.ndim);
    field("belong_to", r.belong_to);
    field("description", r.description);
    field("custom_latex", r.custom_latex);
    close();
  }
  void value(const SubscriptedVariable& v) {
    static constexpr const char* names[] = {"Placeholder", "Element", "DecisionVar",
                                            "VarWithSubscript"};
    wrap(names[v.index()], v);
  }
  void value(const SubscriptList& l) {
    out += "SubscriptList(";
    value(l.items);
    out += ")";
  }
  void value(const PySubscript& r) {
    open("PySubscript");
    field("variable", r.variable);
    field("subscripts", r.subscripts);
    field("ndim", r.ndim);
    field("custom_latex", r.custom_latex);
    close();
  }
  void value(const Array& a) {
    static constexpr const char* names[] = {"Placeholder", "Element", "SubscriptedVariable"};
    wrap(names[a.index()], a);
  }
  void value(const PyArrayLength& r) {
    open("PyArrayLength");
    field("array", r.array);
    field("axis", r.axis);
    field("description", r.description);
    field("custom_latex", r.custom_latex);
    close();
  }
  void value(const DecisionVarBound& b) {
    static constexpr const char* names[] = {"Expression", "Placeholder", "Subscript"};
    wrap(names[b.index()], b);
  }
  void value(const DecisionVar& r) {
    open("DecisionVar");
    field("name", r.name);
    field("shape", r.shape);
    field("kind", r.kind);
    field("lower_bound", r.lower_bound);
    field("upper_bound", r.upper_bound);
    field("description", r.description);
    field("custom_latex", r.custom_latex);
    close();
  }
  void value(const UnaryOp& r) {
    open("UnaryOp");
    field("kind", r.kind);
    field("operand", r.operand);
    field("custom_latex", r.custom_latex);
    close();
  }
  void value(const BinaryOp& r) {
    open("BinaryOp");
    field("kind", r.kind);
    field("left", r.left);
    field("right", r.right);
    field("custom_latex", r.custom_latex);
    close();
  }
  void value(const CommutativeOp& r) {
    open("CommutativeOp");
    field("kind", r.kind);
    field("terms", r.terms);
    field("custom_latex", r.custom_latex);
    close();
  }
  void value(const ReductionOp& r) {
    open("ReductionOp");
    field("kind", r.kind);
    field("index", r.index);
    field("condition", r.condition);
    field("operand", r.operand);
    field("custom_latex", r.custom_latex);
    close();
  }
  void value(const ComparisonOp& r) {
    open("ComparisonOp");
    field("kind", r.kind);
    field("left", r.left);
    field("right", r.right);
    field("custom_latex", r.custom_latex);
    close();
  }
  void value(const LogicalOp& r) {
    open("LogicalOp");
    field("kind", r.kind);
    field("terms", r.terms);
    field("custom_latex", r.custom_latex);
    close();
  }

 private:
  bool first_ = true;

  void open(const char* name) {
    out += name;
    out += " { ";
    first_ = true;
  }
  template <class T>
  void field(const char* name, const T& v) {
    if (!first_) out += ", ";
    first_ = false;
    out += name;
    out += ": ";
    value(v);
    first_ = false;
  }
  void close() { out += " }"; }
  template <class V>
  void wrap(const char* name, const V& v) {
    out += name;
    out += "(";
    std::visit([this](auto& x) { value(x); }, v);
    out += ")";
  }
};

template <class T>
std::string debug_of(const T& v) {
  Debug d;
  d.value(v);
  return std::move(d.out);
}

}  // namespace

std::string debug_text(const Expression& e) {
  return debug_of(e);
}
std::string debug_text(const ConditionalExpr& c) {
  return debug_of(c);
}
std::string debug_text(const PyNumberLit& r) {
  return debug_of(r);
}
std::string debug_text(const PyPlaceholder& r) {
  return debug_of(r);
}
std::string debug_text(const PyElement& r) {
  return debug_of(r);
}
std::string debug_text(const PySubscript& r) {
  return debug_of(r);
}
std::string debug_text(const PyArrayLength& r) {
  return debug_of(r);
}
std::string debug_text(const DecisionVar& r) {
  return debug_of(r);
}
std::string debug_text(const UnaryOp& r) {
  return debug_of(r);
}
std::string debug_text(const BinaryOp& r) {
  return debug_of(r);
}
std::string debug_text(const CommutativeOp& r) {
  return debug_of(r);
}
std::string debug_text(const ReductionOp& r) {
  return debug_of(r);
}
std::string debug_text(const ComparisonOp& r) {
  return debug_of(r);
}
std::string debug_text(const LogicalOp& r) {
  return debug_of(r);
}
std::string debug_text(const PyRange& r) {
  return debug_of(r);
}

}  // namespace quennic
