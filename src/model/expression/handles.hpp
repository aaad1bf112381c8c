// The two tree handles, Expression and ConditionalExpr. Their nodes are
// defined in expression.hpp, after the records that they hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/expression/node_kinds.hpp"
#include "util/rc.hpp"

namespace quennic {

struct ExprNode;
struct CondNode;

// An expression tree. Copies share the nodes; `modify` copies a shared node
// before changing it, so every handle behaves as its own value.
class Expression {
 public:
  template <ExprRecordType Record>
  Expression(Record record);  // NOLINT: every record is an expression
  // A node of a record that the node holds boxed, sharing the box.
  template <ExprRecordType Record>
  explicit Expression(Box<Record> record);

  ExprKind kind() const;
  bool has_decision_var() const;
  template <class Record>
  const Record* get_if() const;
  template <class Record>
  const Record& get() const;
  // The box of a record held boxed, for sharing the record with another
  // node or record (a decision variable with its subscripts).
  template <class Record>
  const Box<Record>& get_box() const;
  // The node's custom LaTeX: set on placeholders, elements, decision
  // variables, array lengths and operator nodes; never on literals and
  // subscripts.
  const std::optional<std::string>& custom_latex() const;

  // Changes the record in place (after copying a shared node) and refreshes
  // the node's cached facts. `f` must keep the record's kind.
  template <class Record, class F>
  void modify(F&& f);

  const ExprNode& node() const { return *node_; }
  // Whether another handle holds this node too.
  bool shared() const { return !node_.unique(); }

 private:
  Rc<ExprNode> node_;
};

class ConditionalExpr {
 public:
  template <CondRecordType Record>
  ConditionalExpr(Record record);  // NOLINT

  CondKind kind() const;
  bool has_decision_var() const;
  template <class Record>
  const Record* get_if() const;
  template <class Record>
  const Record& get() const;
  template <class Record, class F>
  void modify(F&& f);

  const CondNode& node() const { return *node_; }
  bool shared() const { return !node_.unique(); }

 private:
  Rc<CondNode> node_;
};

using OptText = std::optional<std::string>;

}  // namespace quennic
