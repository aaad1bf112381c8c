// The walk behind `extract_nodes`: every node of a model offered, pre-order,
// to a sink that keeps the ones it wants.
#pragma once

#include "model/visitor.hpp"

namespace quennic {

// A Sink has `offer(const Expression&)` for expression nodes, and `offer`
// for the records met outside an expression handle: `PyPlaceholder`,
// `PyElement`, `DecisionVar`, `PySubscript`, `ComparisonOp` and `LogicalOp`.
// Each node is offered before its parts are walked, and the walk goes on
// below an offered node.
template <class Sink>
class NodeExtractor : public Visitor<NodeExtractor<Sink>> {
  using Base = Visitor<NodeExtractor<Sink>>;

 public:
  explicit NodeExtractor(Sink& sink) : sink_(sink) {}

  void visit_expression(const Expression& e) {
    switch (e.kind()) {
      // These four are also met outside expressions (sets, subscripted
      // variables, bounds): their own hooks offer them.
      case ExprKind::Placeholder:
      case ExprKind::Element:
      case ExprKind::DecisionVar:
      case ExprKind::Subscript:
        break;
      case ExprKind::NumberLit:
      case ExprKind::ArrayLength:
      case ExprKind::UnaryOp:
      case ExprKind::BinaryOp:
      case ExprKind::CommutativeOp:
      case ExprKind::ReductionOp:
        sink_.offer(e);
    }
    walk_expr(*this, e);
  }
  void visit_placeholder(const PyPlaceholder& p) { sink_.offer(p); }
  void visit_element(const PyElement& e) {
    sink_.offer(e);
    Base::visit_element(e);
  }
  void visit_decision_var(const DecisionVar& d) {
    sink_.offer(d);
    Base::visit_decision_var(d);
  }
  void visit_subscript(const PySubscript& s) {
    sink_.offer(s);
    Base::visit_subscript(s);
  }
  void visit_comparison_op(const ComparisonOp& c) {
    sink_.offer(c);
    Base::visit_comparison_op(c);
  }
  void visit_logical_op(const LogicalOp& l) {
    sink_.offer(l);
    Base::visit_logical_op(l);
  }

 private:
  Sink& sink_;
};

}  // namespace quennic
