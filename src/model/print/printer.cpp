// The one printer: text, repr and LaTeX forms of every node come from the
// hooks of CollectString. Parentheses are decided in one place, the child
// step `visit_expression`, from the child's kind and the innermost enclosing
// context.
#include "model/print/printer.hpp"

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "model/visitor.hpp"
#include "util/stack_guard.hpp"

namespace quennic {
namespace {

// ---- contexts --------------------------------------------------------------

// The expression kinds in their order, then the condition kinds.
enum class Category : std::uint8_t {
  // Both lists expand into a single enumeration, expressions first. category_of computes its
  // values from the record lists, so the enumerators must keep the same order and be numbered from
  // zero without gaps.
  QUENNIC_EXPR_KINDS(QUENNIC_KIND_ENUMERATOR) QUENNIC_COND_KINDS(QUENNIC_KIND_ENUMERATOR)
};

// A node category and the position of its operator (or decision-variable)
// kind; the kind is read only for operators.
struct Context {
  Category category;
  // Stays 0 for records without a kind and for contexts made from a category alone.
  std::uint8_t kind = 0;
};

template <class Record>
constexpr Category category_of() {
  // An expression record's position in its list is its category; a condition record is shifted by
  // the number of expression records. With ten expression records, the first condition record
  // would get category 10.
  if constexpr (ExprRecordType<Record>) {
    return static_cast<Category>(ExprRecords::index_of<Record>);
  } else {
    return static_cast<Category>(ExprRecords::size + CondRecords::index_of<Record>);
  }
}

template <class Record>
requires(ExprRecordType<Record> || CondRecordType<Record>) Context context_of(const Record& r) {
  // The test is made at compile time: a record with a kind member carries it into the context, the
  // others leave it at 0.
  if constexpr (requires { r.kind; }) {
    return {category_of<Record>(), static_cast<std::uint8_t>(r.kind)};
  } else {
    return {category_of<Record>()};
  }
}
// Looks through the handle at the record inside, so an Expression and the bare record it holds
// give the same context.
Context context_of(const Expression& e) {
  return e.node().visit([](const auto& r) { return context_of(r); });
}
Context context_of(const ConditionalExpr& c) {
  return c.node().visit([](const auto& r) { return context_of(r); });
}

// ---- the parentheses table ---------------------------------------------------

// How an enclosing context treats its children.
enum class Column : std::uint8_t {
  AbsCeilFloor,
  Logarithm,
  Pow,
  Mod,
  Mul,
  // Sums, min and max share a column in which nothing is parenthesized: " + " binds more loosely
  // than the other operators, and the arguments of min and max are set apart by commas.
  AddMinMax,
  Reduction,
  Other,
};

// What the child is, as far as parentheses go.
enum class Row : std::uint8_t { Pow, Mod, Add, Mul, MinMax, Reduction, Other };

// LatexOnly serves the logarithms, whose text and repr spellings bring their own parentheses while
// the LaTeX ones do not. A sum under ln prints as "ln(x + y)" in text and as "\ln \left(x +
// y\right)" in LaTeX.
enum class Paren : std::uint8_t { No, Yes, LatexOnly };

constexpr Paren N = Paren::No;
constexpr Paren Y = Paren::Yes;
constexpr Paren L = Paren::LatexOnly;

// kParens[row][column]; columns in the order of Column.
constexpr Paren kParens[7][8] = {
    /* Pow       */ {N, L, Y, N, N, N, Y, N},
    /* Mod       */ {N, L, Y, Y, Y, N, Y, N},
    /* Add       */ {N, L, Y, Y, Y, N, Y, N},
    /* Mul       */ {N, L, Y, Y, N, N, N, N},
    /* MinMax    */ {N, N, N, N, N, N, N, N},
    /* Reduction */ {N, L, Y, N, N, N, N, N},
    /* Other     */ {N, N, N, N, N, N, N, N},
};

// How a node takes part in the parentheses table, as a child and as a parent.
struct ParenRole {
  Row row;
  Column column;
};

// By UnaryOpKind, BinaryOpKind and CommutativeOpKind.
constexpr ParenRole kUnaryRoles[] = {
    {Row::Other, Column::AbsCeilFloor}, {Row::Other, Column::AbsCeilFloor},
    {Row::Other, Column::AbsCeilFloor}, {Row::Other, Column::Logarithm},
    {Row::Other, Column::Logarithm},    {Row::Other, Column::Logarithm},
};
// The entries follow the order of BinaryOpKind; paren_role indexes this table with the raw kind
// and makes no range check.
constexpr ParenRole kBinaryRoles[] = {{Row::Pow, Column::Pow}, {Row::Mod, Column::Mod}};
constexpr ParenRole kCommutativeRoles[] = {
    {Row::Add, Column::AddMinMax},
    {Row::Mul, Column::Mul},
    {Row::MinMax, Column::AddMinMax},
    {Row::MinMax, Column::AddMinMax},
};

ParenRole paren_role(Context c) {
  // The kind selects a role for unary, binary and commutative operators only. Sums and products
  // over an index share one role, and every leaf, subscript and condition falls through to Other,
  // which neither receives parentheses nor causes them. There is no default label, so a compiler
  // that warns about unhandled enumerators can point out a new category.
  switch (c.category) {
    case Category::UnaryOp:
      return kUnaryRoles[c.kind];
    case Category::BinaryOp:
      return kBinaryRoles[c.kind];
    case Category::CommutativeOp:
      return kCommutativeRoles[c.kind];
    case Category::ReductionOp:
      return {Row::Reduction, Column::Reduction};
    case Category::NumberLit:
    case Category::Placeholder:
    case Category::Element:
    case Category::DecisionVar:
    case Category::Subscript:
    case Category::ArrayLength:
    case Category::ComparisonOp:
    case Category::LogicalOp:
      break;
  }
  return {Row::Other, Column::Other};
}

// ---- spellings by mode -------------------------------------------------------

struct Spelling {
  std::string_view text, repr, latex;
};

struct Enclosing {
  Spelling open, close;
};

// By UnaryOpKind. The logarithms have no closing text in LaTeX: the table
// parenthesizes their operand.
constexpr Enclosing kUnary[] = {
    {{"|", "abs(", "\\left| "}, {"|", ")", " \\right|"}},
    {{"ceil(", "ceil(", "\\left\\lceil "}, {")", ")", " \\right\\rceil"}},
    {{"floor(", "floor(", "\\left\\lfloor "}, {")", ")", " \\right\\rfloor"}},
    {{"ln(", "ln(", "\\ln "}, {")", ")", ""}},
    {{"log10(", "log10(", "\\log_{10} "}, {")", ")", ""}},
    {{"log2(", "log2(", "\\log_{2} "}, {")", ")", ""}},
};

// By ComparisonOpKind.
constexpr Spelling kComparison[] = {
    {" == ", " == ", " = "},     {" != ", " != ", " \\neq "}, {" < ", " < ", " < "},
    {" <= ", " <= ", " \\leq "}, {" > ", " > ", " > "},       {" >= ", " >= ", " \\geq "},
};

// By LogicalOpKind.
constexpr Spelling kLogical[] = {
    {" and ", " & ", " \\land "},
    {" or ", " | ", " \\lor "},
    {" xor ", " ^ ", " \\oplus "},
};

// Min and Max, by CommutativeOpKind minus Min.
constexpr Enclosing kMinMax[] = {
    {{"min(", "min(", "\\min\\left("}, {")", ")", "\\right)"}},
    {{"max(", "max(", "\\max\\left("}, {")", ")", "\\right)"}},
};

// LaTeX requires each \left to be matched by a \right, so the two halves must always be written as
// a pair.
constexpr Enclosing kParentheses = {{"(", "(", "\\left("}, {")", ")", "\\right)"}};
constexpr Spelling kProductSeparator = {" * ", " * ", " \\cdot "};

// By ReductionOpKind.
constexpr std::string_view kReductionWord[] = {"sum", "prod"};
constexpr std::string_view kReductionLatex[] = {"\\sum_", "\\prod_"};

template <class Kind>
constexpr std::size_t at(Kind k) {
  return static_cast<std::size_t>(k);
}

// ---- the printing visitor ------------------------------------------------------

class CollectString : public Visitor<CollectString> {
 public:
  explicit CollectString(PrintMode mode) : mode_(mode) {}

  // The entry: the node's own context, then its hook.
  template <class Node>
  std::string run(const Node& node) && {
    // The hook of a bare record does not push its own context, so it has to be on the stack first.
    // Otherwise a sum that is a factor of a root product would find the stack empty and lose its
    // parentheses.
    stack_.push_back(context_of(node));
    enter(node);
    // The text is moved out, which is why run can only be called on an rvalue: a collector serves
    // one print.
    return std::move(out_);
  }

  // The child step.
  void visit_expression(const Expression& e) {
    // Custom LaTeX replaces the whole subtree. It is written without parentheses whatever encloses
    // it, and nothing below the node is visited.
    if (latex()) {
      if (const auto& custom = e.custom_latex()) {
        out_ += *custom;
        return;
      }
    }
    Context ctx = context_of(e);
    // The decision needs the parent's context, so it is taken before the child's own is pushed.
    // The closing parenthesis reuses the stored result, since the pair has to match.
    bool parens = !stack_.empty() && needs_parens(ctx, stack_.back());
    if (parens) write(kParentheses.open);
    // The child becomes the innermost context for its own operands during the walk; the pop
    // restores the parent for the siblings that follow.
    stack_.push_back(ctx);
    walk_expr(*this, e);
    stack_.pop_back();
    if (parens) write(kParentheses.close);
  }

  void visit_number_lit(const PyNumberLit& r) {
    switch (mode_) {
      case PrintMode::Text:
        append_number_text(out_, r.value);
        return;
      case PrintMode::Repr:
        out_ += "NumberLit(value=";
        append_number_text(out_, r.value);
        out_ += ')';
        return;
      case PrintMode::Latex:
        // A negative number is parenthesized in LaTeX so that it can follow an operator, as in "x
        // \cdot (-2)". Negative terms of a sum do not get here, because write_sum_term turns them
        // into a subtraction.
        if (sign_bit(r.value)) {
          out_ += '(';
          append_number_text(out_, r.value);
          out_ += ')';
        } else {
          append_number_text(out_, r.value);
        }
        return;
    }
  }

  void visit_placeholder(const PyPlaceholder& p) {
    if (!repr()) return write_name(p.name, p.custom_latex);
    out_ += "Placeholder(name='";
    out_ += p.name;
    out_ += "', ndim=";
    out_ += std::to_string(p.ndim);
    write_optional_latex_desc(p.custom_latex, p.description);
    out_ += ')';
  }

  void visit_element(const PyElement& e) {
    // In repr mode an element prints the one it belongs to by calling this hook again, so the
    // recursion is as deep as that chain is long.
    check_stack();
    // Text and LaTeX show the name alone; only the repr goes on to what the element belongs to.
    if (!repr()) return write_name(e.name, e.custom_latex);
    out_ += "Element(name='";
    out_ += e.name;
    out_ += "', belong_to=";
    std::visit(Overloaded{
                   [&](const PyRange& r) {
                     out_ += '(';
                     visit_expression(r.start);
                     out_ += ", ";
                     visit_expression(r.end);
                     out_ += ')';
                   },
                   [&](const PyPlaceholder& p) { visit_placeholder(p); },
                   [&](const Box<PyElement>& inner) { visit_element(*inner); },
                   [&](const PySubscript& s) { visit_subscript(s); },
               },
               e.belong_to);
    write_optional_latex_desc(e.custom_latex, e.description);
    out_ += ')';
  }

  void visit_decision_var(const DecisionVar& d) {
    if (!repr()) return write_name(d.name, d.custom_latex);
    out_ += kind_text(d.kind);
    out_ += "Var(name='";
    out_ += d.name;
    out_ += "', shape=[";
    write_joined(d.shape, ", ");
    out_ += ']';
    // The repr of a binary variable leaves its bounds out, as the problem's LaTeX table does.
    if (d.kind != DecisionVarKind::Binary) {
      out_ += ", lower_bound=";
      write_bound(d.lower_bound);
      out_ += ", upper_bound=";
      write_bound(d.upper_bound);
    }
    write_optional_latex_desc(d.custom_latex, d.description);
    out_ += ')';
  }

  void visit_subscript(const PySubscript& s) {
    check_stack();
    // Checked here as well as in visit_expression, because bounds, elements and nested subscripts
    // call this hook directly. The custom text stands for the variable and its indices together.
    if (latex() && s.custom_latex) {
      out_ += *s.custom_latex;
      return;
    }
    // The subscripted object is written by its own hook, not as a child expression, so it never
    // gets parentheses. With the indices i and j, x becomes "x[i, j]" in text and "x_{i, j}" in
    // LaTeX.
    std::visit(Overloaded{
                   [&](const PyPlaceholder& p) { visit_placeholder(p); },
                   [&](const Box<PyElement>& e) { visit_element(*e); },
                   [&](const Box<DecisionVar>& d) { visit_decision_var(*d); },
                   [&](const Box<PySubscript>& inner) { visit_subscript(*inner); },
               },
               s.variable);
    out_ += latex() ? "_{" : "[";
    write_joined(s.subscripts.items, ", ");
    out_ += latex() ? '}' : ']';
  }

  void visit_array_length(const PyArrayLength& a) {
    // For axis 0 of an array a, the text is "len(a, 0)" and the LaTeX is "\mathrm{len}\left(a,
    // 0\right)"; the repr labels both arguments.
    out_ += pick({"len(", "ArrayLength(array=", "\\mathrm{len}\\left("});
    Visitor::visit_array_length(a);  // the array, by its own hook
    out_ += repr() ? ", axis=" : ", ";
    out_ += std::to_string(a.axis);
    if (repr()) write_optional_latex_desc(a.custom_latex, a.description);
    out_ += latex() ? "\\right)" : ")";
  }

  void visit_unary_op(const UnaryOp& u) {
    const Enclosing& e = kUnary[at(u.kind)];
    // The operand lies between the two spellings, and the child step adds parentheses only where
    // the table asks for them, which for unary operators means the logarithms in LaTeX.
    write(e.open);
    visit_expression(u.operand);
    write(e.close);
  }

  void visit_binary_op(const BinaryOp& b) {
    // The left operand is checked against this operator, so a power as the base of another power
    // is parenthesized, giving "(a ** b) ** c" in text.
    visit_expression(b.left);
    switch (b.kind) {
      case BinaryOpKind::Pow:
        if (latex()) {
          // The exponent is raised, never parenthesized.
          out_ += "^{";
          // A NumberLit context belongs to the column that never asks for parentheses. The braces
          // already group the exponent, so a sum there prints as "x^{n + 1}".
          with_context({Category::NumberLit}, [&] { visit_expression(b.right); });
          out_ += '}';
        } else {
          out_ += " ** ";
          // In text and repr the exponent is an ordinary child of the power, so a nested one
          // prints as "a ** (b ** c)".
          visit_expression(b.right);
        }
        return;
      case BinaryOpKind::Mod:
        // Both operands are checked against the Mod column, so a product on the left prints as "(a
        // * b) % c".
        out_ += latex() ? " \\bmod " : " % ";
        visit_expression(b.right);
        return;
    }
  }

  void visit_comparison_op(const ComparisonOp& c) {
    // The comparison pushes no context of its own. At the root its sides are checked against the
    // comparison itself and get no parentheses; in the condition of a reduction they are checked
    // against the reduction.
    visit_expression(c.left);
    write(kComparison[at(c.kind)]);
    visit_expression(c.right);
  }

  void visit_commutative_op(const CommutativeOp& c) {
    switch (c.kind) {
      case CommutativeOpKind::Add:
        return write_sum(c.terms);
      case CommutativeOpKind::Mul:
        return write_mul_terms(c.terms);
      case CommutativeOpKind::Min:
      case CommutativeOpKind::Max: {
        // kMinMax has entries for Min and Max only, so the index is counted from Min, and Max must
        // come right after it in the enumeration.
        const Enclosing& e = kMinMax[at(c.kind) - at(CommutativeOpKind::Min)];
        write(e.open);
        write_joined(c.terms, ", ");
        write(e.close);
        return;
      }
    }
  }

  void visit_logical_op(const LogicalOp& l) {
    for (std::size_t i = 0; i < l.terms.size(); ++i) {
      if (i > 0) write(kLogical[at(l.kind)]);
      walk_conditional_expr(*this, l.terms[i]);
    }
  }

  void visit_reduction_op(const ReductionOp& r) {
    switch (mode_) {
      case PrintMode::Text:
        return write_reduction_text(r);
      case PrintMode::Repr:
        return write_reduction_repr(r);
      case PrintMode::Latex:
        return write_reduction_latex(r);
    }
  }

 private:
  bool repr() const { return mode_ == PrintMode::Repr; }
  bool latex() const { return mode_ == PrintMode::Latex; }

  std::string_view pick(const Spelling& s) const {
    switch (mode_) {
      case PrintMode::Text:
        return s.text;
      case PrintMode::Repr:
        return s.repr;
      case PrintMode::Latex:
        return s.latex;
    }
    // Reached only if mode_ holds no listed value; it gives every path a result.
    return s.text;
  }
  void write(const Spelling& s) { out_ += pick(s); }

  bool needs_parens(Context child, Context parent) const {
    // The child chooses the row and the parent the column. A sum inside a product finds Yes and
    // prints as "(x + y) * z"; a product inside a sum finds No and prints as "x * y + z".
    switch (kParens[at(paren_role(child).row)][at(paren_role(parent).column)]) {
      case Paren::No:
        return false;
      case Paren::Yes:
        return true;
      case Paren::LatexOnly:
        return latex();
    }
    return false;
  }

  // Runs f with ctx as the innermost context. It serves places where the children are not reached
  // through visit_expression, or where the real parent would ask for parentheses that are not
  // wanted.
  template <class F>
  void with_context(Context ctx, F&& f) {
    stack_.push_back(ctx);
    f();
    stack_.pop_back();
  }

  // An Expression takes the child step, so its custom LaTeX is honoured at the root as well.
  void enter(const Expression& e) { visit_expression(e); }
  void enter(const ConditionalExpr& c) { walk_conditional_expr(*this, c); }
// Generates one overload per record, each going straight to that record's hook. A bare record
// therefore skips the custom LaTeX lookup of visit_expression, and only a lookup made by the hook
// itself applies.
#define QUENNIC_ENTER(kind, record, hook) \
  void enter(const record& r) {           \
    hook(r);                              \
  }
  QUENNIC_EXPR_KINDS(QUENNIC_ENTER)
  QUENNIC_COND_KINDS(QUENNIC_ENTER)
#undef QUENNIC_ENTER

  // A name in text and repr; in LaTeX the custom text when there is one.
  void write_name(const std::string& name, const OptText& custom) {
    out_ += latex() && custom ? *custom : name;
  }

  // Called in repr mode only. Each part is left out when it is not set, and the texts are quoted
  // without escaping.
  void write_optional_latex_desc(const OptText& custom_latex, const OptText& description) {
    if (custom_latex) {
      out_ += ", latex='";
      out_ += *custom_latex;
      out_ += '\'';
    }
    if (description) {
      out_ += ", description='";
      out_ += *description;
      out_ += '\'';
    }
  }

  template <class It>
  void write_joined(It first, It last, std::string_view separator) {
    // Each item takes the child step, so parentheses are decided item by item against the current
    // context. An empty range writes nothing. Taking iterators lets write_mul_terms start after
    // the factors it has already dealt with.
    for (It i = first; i != last; ++i) {
      if (i != first) out_ += separator;
      visit_expression(*i);
    }
  }
  template <class List>
  void write_joined(const List& items, std::string_view separator) {
    write_joined(items.begin(), items.end(), separator);
  }

  void write_bound(const DecisionVarBound& b) {
    std::visit(Overloaded{
                   [&](const Expression& e) { visit_expression(e); },
                   [&](const PyPlaceholder& p) { visit_placeholder(p); },
                   [&](const Box<PySubscript>& s) { visit_subscript(*s); },
               },
               b);
  }

  // The number text without its leading minus sign.
  void write_magnitude(const NumericValue& v) {
    // The sign is cut from the text instead of negating the value, so the lowest integer, whose
    // negation would overflow, needs no special case. Both views point into n, which lives until
    // the append is done.
    std::string n = number_text(v);
    out_ += n.starts_with('-') ? std::string_view(n).substr(1) : std::string_view(n);
  }

  // Turns the " + " just written before a signed term into " - ".
  void pop_plus_sign() {
    // Leaves the space before the plus sign, so the caller's "- " completes the operator: "x + "
    // becomes "x ", then "x - 3". For a first term there is normally no plus sign at the end and
    // nothing is removed.
    if (out_.ends_with("+ ")) out_.resize(out_.size() - 2);
  }

  void write_sum(const Terms& terms) {
    for (auto i = terms.begin(); i != terms.end(); ++i) {
      if (i != terms.begin()) out_ += " + ";
      write_sum_term(*i);
    }
  }

  void write_sum_term(const Expression& term) {
    // Custom LaTeX comes first: a term that has it is written whole after the plus sign, and its
    // sign is not looked at.
    if (latex() && term.custom_latex()) return visit_expression(term);
    // A negative literal becomes a subtraction in text and LaTeX. The repr keeps it as a NumberLit
    // with its sign.
    if (const NumericValue* v = literal_value(term); v && sign_bit(*v) && !repr()) {
      pop_plus_sign();
      out_ += "- ";
      write_magnitude(*v);
      return;
    }
    const auto* product = term.get_if<CommutativeOp>();
    // Only the leading factor is examined, so a negative number further along the product does not
    // turn the plus into a minus.
    const NumericValue* first =
        product && product->kind == CommutativeOpKind::Mul && !product->terms.empty()
            ? literal_value(product->terms.front())
            : nullptr;
    // A factor -1 followed by others is written as the sign alone.
    const bool sign_only = first && is_minus_one(*first) && product->terms.size() > 1;
    // The repr folds the sign only for a leading -1 that has other factors after it; any other
    // coefficient stays visible as a NumberLit.
    if (first == nullptr || !sign_bit(*first) || (repr() && !sign_only)) {
      return visit_expression(term);
    }
    pop_plus_sign();
    out_ += "- ";
    // With x as the previous term, -2 * y gives "x - 2 * y" and -1 * y gives "x - y". A product of
    // a single factor ends after its magnitude, with no separator.
    if (!sign_only) {
      write_magnitude(*first);
      if (product->terms.size() > 1) write(kProductSeparator);
    }
    // The factors are written without passing through visit_expression, so the product's context
    // is pushed by hand. Otherwise a factor y + z would be checked against the surrounding sum,
    // and "x - 2 * (y + z)" would lose its parentheses.
    with_context(context_of(*product), [&] { write_mul_terms(product->terms, 1); });
  }

  // The factors from position `from` on; a first factor -1 with others
  // after it is written as the sign alone.
  void write_mul_terms(const Terms& factors, std::size_t from = 0) {
    auto first = factors.begin();
    // The loop stops at the end of the list, so a `from` past the last factor leaves nothing to
    // write.
    for (std::size_t k = 0; k < from && first != factors.end(); ++k) ++first;
    // A second factor is required because a product of -1 alone would otherwise shrink to a bare
    // sign.
    if (first != factors.end() && std::next(first) != factors.end()) {
      if (const NumericValue* v = literal_value(*first); v && is_minus_one(*v)) {
        out_ += "- ";
        ++first;
      }
    }
    write_joined(first, factors.end(), pick(kProductSeparator));
  }

  // sum(i in [0..n) s.t. i != 0, x[i])
  void write_reduction_text(const ReductionOp& r) {
    out_ += kReductionWord[at(r.kind)];
    out_ += '(';
    out_ += r.index.name;
    out_ += " in ";
    // The set is written in short form: a placeholder or an element by its name, a range or a
    // subscript through display.
    out_ += std::visit(Overloaded{
                           [](const PyRange& range) { return display(range); },
                           [](const PyPlaceholder& p) { return p.name; },
                           [](const Box<PyElement>& e) { return e->name; },
                           [](const PySubscript& s) { return display(s); },
                       },
                       r.index.belong_to);
    if (r.condition) {
      out_ += " s.t. ";
      walk_conditional_expr(*this, *r.condition);
    }
    out_ += ", ";
    visit_expression(r.operand);
    out_ += ')';
  }

  void write_reduction_repr(const ReductionOp& r) {
    out_ += kReductionWord[at(r.kind)];
    out_ += '(';
    // Unlike the text form, the repr writes the index as a complete Element, including what it
    // belongs to.
    visit_element(r.index);
    out_ += ", ";
    if (r.condition) {
      walk_conditional_expr(*this, *r.condition);
      out_ += ", ";
    }
    visit_expression(r.operand);
    out_ += ')';
  }

  // \sum_{i = 0}^{n - 1} x_{i}, \sum_{\substack{j \in V\\c}} x_{j}
  void write_reduction_latex(const ReductionOp& r) {
    out_ += kReductionLatex[at(r.kind)];
    out_ += '{';
    // \substack puts the index and the condition on two lines under the operator. It is opened
    // only when there is a condition, and both branches below must close its brace as well as the
    // subscript's.
    if (r.condition) out_ += "\\substack{";
    visit_element(r.index);
    if (const auto* range = std::get_if<PyRange>(&r.index.belong_to)) {
      out_ += " = ";
      visit_expression(range->start);
      if (r.condition) {
        out_ += "\\\\";
        walk_conditional_expr(*this, *r.condition);
        out_ += '}';
      }
      out_ += "}^{";
      // The upper limit is inclusive while a range's end is not, hence range_last. The neutral
      // context keeps "n - 1" bare; checked against the reduction, a sum would be parenthesized.
      with_context({Category::NumberLit}, [&] { visit_expression(range_last(*range)); });
      out_ += '}';
    } else {
      out_ += " \\in ";
      std::visit(Overloaded{
                     [](const PyRange&) {},  // handled above
                     [&](const PyPlaceholder& p) { out_ += p.name; },
                     [&](const Box<PyElement>& e) { out_ += e->name; },
                     [&](const PySubscript& s) { visit_subscript(s); },
                 },
                 r.index.belong_to);
      if (r.condition) {
        out_ += "\\\\";
        walk_conditional_expr(*this, *r.condition);
        // One brace closes \substack and the other the subscript.
        out_ += "}}";
      } else {
        out_ += '}';
      }
    }
    out_ += ' ';
    // The operand is checked against the Reduction column: a sum is parenthesized, so that all of
    // it is read as belonging to the operator, and a product is not.
    visit_expression(r.operand);
  }

  // The contexts from the root down to the node being written, innermost last. Every push is
  // matched by a pop except the root's, which stays for the collector's lifetime.
  std::vector<Context> stack_;
  // Grows by appending; pop_plus_sign is the one step that takes text back, and it depends on the
  // separator being the last thing written.
  std::string out_;
  PrintMode mode_;
};

}  // namespace

template <class Node>
requires(ExprRecordType<Node> || CondRecordType<Node> ||
         AnyOf<Node, Expression, ConditionalExpr>) std::string
    print(const Node& node, PrintMode mode) {
  // Each call gets a collector of its own, so no context or text carries over from one print to
  // the next.
  return CollectString(mode).run(node);
}

// The template's body is in a source file, so other files can use only the instantiations listed
// here. They cover each record of both kind lists and the two handle types.
#define QUENNIC_PRINT(kind, record, hook) template std::string print(const record&, PrintMode);
QUENNIC_EXPR_KINDS(QUENNIC_PRINT)
QUENNIC_COND_KINDS(QUENNIC_PRINT)
#undef QUENNIC_PRINT
template std::string print(const Expression&, PrintMode);
template std::string print(const ConditionalExpr&, PrintMode);

Expression range_last(const PyRange& r) {
  // Builds a new expression instead of computing a number, because the end may be symbolic: an end
  // of n gives n - 1.
  return sub(r.end, literal(std::int64_t{1}));
}

}  // namespace quennic
