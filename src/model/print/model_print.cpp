// The model's parts above the tree, printed with the expression printer.
#include "model/print/model_print.hpp"

#include <string>
#include <string_view>

#include "model/name_check.hpp"
#include "model/print/printer.hpp"

namespace quennic {

namespace {

// By DecisionVarKind.
constexpr std::string_view kDecisionVarWord[] = {"binary", "integer", "continuous", "semi-integer",
                                                 "semi-continuous"};

// A bound in the rows of a problem's LaTeX table.
std::string bound_latex(const DecisionVarBound& bound) {
  return std::visit(Overloaded{
                        [](const Expression& e) {
                          // Custom LaTeX is inserted as it stands, with no escaping, because the
                          // bound is printed in math mode after a closed \text{}.
                          const auto& custom = e.custom_latex();
                          return custom ? *custom : print(e, PrintMode::Latex);
                        },
                        [](const PyPlaceholder& p) { return p.custom_latex.value_or(p.name); },
                        // The subscript hook applies the subscript's own LaTeX.
                        [](const Box<PySubscript>& s) { return print(*s, PrintMode::Latex); },
                    },
                    bound);
}

// " & \text{name} & \displaystyle body & forall \\"
std::string latex_row(const std::string& name, const std::string& body, const ForallList& forall) {
  // Only the name is escaped, since it alone stands inside \text{}; the body is already LaTeX. The
  // name "a_b" with the body "x \leq 1" and no forall entries gives " & \text{a\_b} &
  // \displaystyle x \leq 1 &  \\".
  std::string out = " & \\text{";
  out += escape_latex_special_character(name);
  out += "} & \\displaystyle ";
  out += body;
  // This separator is written even when the list is empty, so the row keeps its four cells: an
  // empty one, the name, the body and the forall part.
  out += " & ";
  out += latex_string(forall);
  out += " \\\\";
  return out;
}

// Class(name="name", expression=body[, forall=[...]])
std::string display_form(std::string_view cls, const std::string& name, const std::string& body,
                         const ForallList& forall) {
  std::string out(cls);
  out += "(name=\"";
  out += name;
  out += "\", expression=";
  out += body;
  if (!forall.empty()) {
    out += ", forall=";
    out += to_text(forall);
  }
  out += ')';
  return out;
}

// The LaTeX of what an element runs over. The element and operand printers
// already use an object's custom LaTeX when it has one.
std::string set_latex(const Set& set) {
  return std::visit(Overloaded{
                        [](const PyRange& r) {
                          std::string out = "\\left\\{";
                          out += print(r.start, PrintMode::Latex);
                          out += ",\\ldots,";
                          // The end of a range is exclusive, so the last member shown comes from
                          // range_last, which takes one off the end.
                          out += print(range_last(r), PrintMode::Latex);
                          out += "\\right\\}";
                          return out;
                        },
                        [](const PyPlaceholder& p) { return print(p, PrintMode::Latex); },
                        [](const Box<PyElement>& e) { return print(*e, PrintMode::Latex); },
                        [](const PySubscript& s) { return print(s, PrintMode::Latex); },
                    },
                    set);
}

std::string four_column_array(const std::string& rows) {
  // The rows bring their own "\\" endings; nothing is inserted between them here.
  return "\\begin{array}{cccc}\n" + rows + "\n\\end{array}";
}

}  // namespace

// ---- forall lists ------------------------------------------------------------

std::string to_text(const Forall& entry) {
  std::string element = print(entry.element, PrintMode::Text);
  // Without a condition the element stands bare; the pair of parentheses appears only when there
  // is a second part to show.
  if (!entry.condition) return element;
  std::string out = "(";
  out += element;
  out += ", ";
  out += print(*entry.condition, PrintMode::Text);
  out += ')';
  return out;
}

std::string to_text(const ForallList& list) {
  // The brackets are written for an empty list too, giving "[]"; display_form avoids this by
  // testing for emptiness before it calls.
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    out += to_text(list[i]);
  }
  out += ']';
  return out;
}

std::string condition_latex(const ConditionalExpr& c) {
  // The printer's hooks for the two condition kinds do not read custom_latex, so it is looked up
  // here before printing. Anything other than a comparison is read as a LogicalOp, so a further
  // condition kind would need its own branch.
  const OptText& custom = c.kind() == CondKind::ComparisonOp ? c.get<ComparisonOp>().custom_latex
                                                             : c.get<LogicalOp>().custom_latex;
  return custom ? *custom : print(c, PrintMode::Latex);
}

std::string latex_string(const Forall& entry) {
  // The element text is used twice when there is a condition. For j in the placeholder V with j !=
  // i the result is "\forall j \in \left\{j \in V \mid j \neq i \right\}"; without the condition
  // it is "\forall j \in V".
  std::string e = print(entry.element, PrintMode::Latex);
  std::string s = set_latex(entry.element.belong_to);
  std::string out = "\\forall ";
  out += e;
  if (!entry.condition) {
    out += " \\in ";
    out += s;
    return out;
  }
  out += " \\in \\left\\{";
  out += e;
  out += " \\in ";
  out += s;
  out += " \\mid ";
  out += condition_latex(*entry.condition);
  out += " \\right\\}";
  return out;
}

std::string latex_string(const ForallList& list) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ' ';
    out += latex_string(list[i]);
  }
  return out;
}

// ---- constraints and penalty terms ---------------------------------------------

std::string latex_string(const PyConstraint& c) {
  return latex_row(c.name, print(c.to_condition(), PrintMode::Latex), c.forall);
}

std::string latex_display(const PyConstraint& c) {
  return four_column_array(latex_string(c));
}

std::string latex_display(const PyCustomPenaltyTerm& t) {
  return four_column_array(latex_string(t));
}

std::string display(const PyConstraint& c) {
  return display_form("Constraint", c.name, to_text(c.to_condition()), c.forall);
}

std::string latex_string(const PyCustomPenaltyTerm& t) {
  // The expression printer writes the expression's custom LaTeX when it has one.
  return latex_row(t.name, print(t.expression, PrintMode::Latex), t.forall);
}

std::string display(const PyCustomPenaltyTerm& t) {
  return display_form("CustomPenaltyTerm", t.name, to_text(t.expression), t.forall);
}

// ---- the problem ---------------------------------------------------------------

std::string latex(const PyProblem& p) {
  // The display is built from top to bottom: name, objective, constraints, penalty terms, decision
  // variables. Each part ends its rows with "\\" itself, so the parts are simply appended, and the
  // last three appear only when they have something to show.
  std::string out = "$$\\begin{array}{cccc}";
  out += "\\text{Problem:} & \\text{";
  out += escape_latex_special_character(p.name);
  out += "} & & \\\\";
  out += "& & ";
  out += p.sense == PyProblemSense::Minimize ? "\\min" : "\\max";
  out += " \\quad \\displaystyle ";
  // The printer writes the objective's custom LaTeX when it has one.
  out += print(p.objective(), PrintMode::Latex);
  out += " & \\\\";
  if (!p.constraints().empty()) {
    out += "\\text{{s.t.}} & & & \\\\";
    // The row takes its name from the constraint itself; the map key only sets the order.
    for (const auto& [key, c] : p.constraints()) out += latex_string(c);
  }
  if (!p.custom_penalty_terms().empty()) {
    out += "\\text{{penalty terms}} & & & \\\\";
    for (const auto& [key, t] : p.custom_penalty_terms()) out += latex_string(t);
  }
  DecisionVars vars = extract_decision_vars(p);
  // The sets are looked through first because the "where" heading must come before the first
  // variable and must not appear when there is none.
  bool any = false;
  for (const DecisionVarSet& set : vars.by_kind) any = any || !set.empty();
  if (any) {
    out += "\\text{{where}} & & & \\\\";
    // Variables come out by kind in enumerator order, and within a kind by number of dimensions
    // and then by name, the order ByNdimThenName gives the set.
    for (const DecisionVarSet& set : vars.by_kind) {
      for (const DecisionVar& d : set) out += problem_dvar_latex(d);
    }
  }
  out += "\\end{array}$$";
  return out;
}

std::string problem_dvar_latex(const DecisionVar& d) {
  std::string row = "& ";
  // This cell is in math mode, outside \text{}, so the name is not escaped.
  row += d.custom_latex.value_or(d.name);
  row += " & ";
  row += std::to_string(d.shape.size());
  row += "\\text{-dim ";
  // The word table is indexed by the enumerator's value, so it must keep one entry per kind in the
  // order of DecisionVarKind.
  row += kDecisionVarWord[static_cast<std::size_t>(d.kind)];
  row += " variable}";
  if (d.description) {
    // Escaped like the names printed inside \text{}: an unescaped "_" or "%"
    // would break the whole display.
    row += "& \\text{";
    row += escape_latex_special_character(*d.description);
    row += '}';
  }
  // Binary variables get no bound rows. The leading "\\" ends the variable's own row, and the last
  // bound row is left open for the "\\" that closes either form.
  if (d.kind != DecisionVarKind::Binary) {
    row += "\\\\ & & \\text{lower bound: }";
    row += bound_latex(d.lower_bound);
    row += " & \\\\ & & \\text{upper bound: }";
    row += bound_latex(d.upper_bound);
    row += " & ";
  }
  row += "\\\\";
  return row;
}

std::string escape_latex_special_character(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Works byte by byte, and bytes outside the listed characters are copied unchanged. "a_b^c"
  // becomes "a\_b\textasciicircum{}c".
  for (char c : s) {
    switch (c) {
      case '#':
      case '$':
      case '%':
      case '&':
      case '_':
      case '{':
      case '}':
        out += '\\';
        out += c;
        break;
      case '\\':
        // A backslash in front would not do for this character or the next two: "\\" is a line
        // break, and "\^" and "\~" are accents. The trailing "{}" ends the command name, so that a
        // following letter is not read as part of it.
        out += "\\textbackslash{}";
        break;
      case '^':
        out += "\\textasciicircum{}";
        break;
      case '~':
        out += "\\textasciitilde{}";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace quennic
