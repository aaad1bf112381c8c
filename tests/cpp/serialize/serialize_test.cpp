// The model protobuf format from C++: round trips of model trees, the
// layout the writer gives its arenas, the flattening of terms with LaTeX,
// and the reader on trees deeper than the native stack and on arenas whose
// shared nodes describe huge trees.
#include "serialize/serialize.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/print/printer.hpp"
#include "model_builders.hpp"
#include "serialize/format.hpp"
#include "serialize/simplify.hpp"

#include "model.pb.h"

namespace quennic {
namespace {

using namespace build;

wire::Header decode(const std::string& bytes) {
  wire::Header h;
  EXPECT_TRUE(h.ParseFromString(bytes));
  return h;
}

template <class T>
T read_as(const std::string& bytes) {
  ModelObject obj = from_protobuf(bytes);
  EXPECT_TRUE(std::holds_alternative<T>(obj));
  return std::get<T>(std::move(obj));
}

// ---- round trips ---------------------------------------------------------

struct Model {
  const char* name;
  std::function<Expression()> make;
};

PyPlaceholder a2() {
  return placeholder("a", 2);
}
PyElement i_over_n() {
  return element("i", lit(0), scalar("N"));
}

const Model kModels[] = {
    {"integer", [] { return lit(-7); }},
    {"float", [] { return flt(-0.0); }},
    {"subscript",
     [] {
       return at(a2(), {lit(1), Expression(i_over_n())});
     }},
    {"element over an element",
     [] { return Expression(element("c", Box<PyElement>(element("r", a2())))); }},
    {"array length", [] { return Expression(a2().length_at(1)); }},
    {"bounded variable",
     [] {
       auto x = DecisionVar::try_new(DecisionVarKind::SemiInteger, "x", {scalar("N")},
                                     placeholder("l", 1), flt(2.5), std::nullopt, std::nullopt);
       return at(x, {Expression(i_over_n())});
     }},
    {"operators",
     [] {
       return sum_of({unary(UnaryOpKind::Log2, scalar("N")), power(scalar("N"), lit(2)),
                      modulo(scalar("N"), lit(3)), min_of({lit(2), lit(3)}),
                      max_of({scalar("M")})});
     }},
    {"sum with a condition",
     [] {
       PyElement i = i_over_n();
       return sum_over(i, at(binary_var("x", {scalar("N")}), {Expression(i)}),
                       compare(ComparisonOpKind::NotEqual, Expression(i), lit(2)));
     }},
};

class RoundTrip : public ::testing::TestWithParam<Model> {};

TEST_P(RoundTrip, ReadsBackAnEqualTree) {
  Expression e = GetParam().make();
  EXPECT_EQ(read_as<Expression>(to_protobuf(e)), e) << to_text(e);
}

INSTANTIATE_TEST_SUITE_P(Trees, RoundTrip, ::testing::ValuesIn(kModels), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n) {
    if (c == ' ') c = '_';
  }
  return n;
});

TEST(RoundTrip, ConditionsConstraintsAndProblems) {
  DecisionVar x = binary_var("x", {scalar("N")});
  PyElement i = i_over_n();
  ConditionalExpr c =
      logical(LogicalOpKind::Xor, {compare(ComparisonOpKind::LessThan, Expression(i), lit(3)),
                                   compare(ComparisonOpKind::Equal, scalar("N"), lit(4))});
  EXPECT_EQ(read_as<ConditionalExpr>(to_protobuf(c)), c);

  PyConstraint constraint = PyConstraint::try_new("c", PyConstraintSense::GreaterThanEq,
                                                  at(x, {Expression(i)}), lit(1), {Forall{i, c}});
  PyCustomPenaltyTerm term = PyCustomPenaltyTerm::try_new("p", at(x, {lit(0)}), {});
  PyProblem p =
      PyProblem::assemble("p", PyProblemSense::Maximize, sum_over(i, at(x, {Expression(i)})),
                          {{"c", constraint}}, {{"p", term}}, true);

  PyProblem back = read_as<PyProblem>(to_protobuf(p));
  EXPECT_EQ(back.name, "p");
  EXPECT_EQ(back.sense, PyProblemSense::Maximize);
  EXPECT_EQ(back.objective(), p.objective());
  ASSERT_EQ(back.constraints().size(), 1u);
  const PyConstraint& bc = back.constraints().at("c");
  EXPECT_EQ(bc.sense, PyConstraintSense::GreaterThanEq);
  EXPECT_EQ(bc.left, constraint.left);
  EXPECT_EQ(bc.forall, constraint.forall);
  EXPECT_EQ(back.custom_penalty_terms().at("p").expression, term.expression);
}

// ---- the writer's arenas ---------------------------------------------------

TEST(Writer, EqualNodesAreStoredOnce) {
  DecisionVar x = binary_var("x", {scalar("N")});
  Expression xi = at(x, {Expression(i_over_n())});
  Expression other = at(binary_var("x", {scalar("N")}), {Expression(i_over_n())});
  wire::Expr m = decode(to_protobuf(sum_of({xi, other}))).expr();
  // N, x, 0, i, x[i], the sum: the second x[i] is found, not added.
  ASSERT_EQ(m.expr_nodes_size(), 6);
  const wire::CommutativeOp& sum = m.expr_nodes(5).commutative_op();
  EXPECT_EQ(m.root_id(), 5u);
  EXPECT_EQ(std::vector<std::uint64_t>(sum.term_ids().begin(), sum.term_ids().end()),
            (std::vector<std::uint64_t>{4, 4}));
  // Every operand stands before the node that names it.
  for (int k = 0; k < m.expr_nodes_size(); ++k) {
    const wire::ExprNode& n = m.expr_nodes(k);
    if (n.has_subscript()) {
      EXPECT_LT(n.subscript().variable_id(), static_cast<std::uint64_t>(k));
    }
  }
}

TEST(Writer, SharedTreesAreWalkedOnce) {
  // 64 levels, each naming the level below twice: 2^64 nodes when expanded.
  Expression e = scalar("N");
  for (int k = 0; k < 64; ++k) e = min_of({e, e});
  EXPECT_EQ(decode(to_protobuf(e)).expr().expr_nodes_size(), 65);
}

TEST(Writer, DeepTreesAreWritten) {
  Expression e = lit(2);
  for (int k = 0; k < 200'000; ++k) e = power(e, lit(2));
  wire::Expr m = decode(to_protobuf(e)).expr();
  // The base and every exponent are one literal node.
  EXPECT_EQ(m.expr_nodes_size(), 200'001);
  EXPECT_EQ(m.root_id(), 200'000u);
}

// ---- flattening of terms with LaTeX ---------------------------------------

Expression with_latex(Expression e) {
  e.modify<CommutativeOp>([](CommutativeOp& c) { c.custom_latex = "t"; });
  return e;
}

std::string texts(const Terms& terms) {
  std::string out;
  for (const Expression& t : terms) out += (out.empty() ? "" : ", ") + to_text(t);
  return out;
}

TEST(Flattening, Sums) {
  Expression x = scalar("x");
  struct Row {
    std::vector<Expression> terms;
    const char* expected;
  } rows[] = {
      {{with_latex(sum_of({x, lit(1)})), lit(2)}, "x, 3"},
      {{with_latex(sum_of({x, lit(1)})), lit(-1)}, "x"},
      {{lit(1), with_latex(sum_of({x, flt(0.5)})), scalar("y")}, "x, y, 1.5"},
      {{with_latex(sum_of({x, with_latex(sum_of({scalar("y"), lit(1)}))})), flt(-0.0)}, "x, y, 1"},
  };
  for (const Row& r : rows) EXPECT_EQ(texts(flattened_sum_terms(r.terms)), r.expected);
}

TEST(Flattening, Products) {
  Expression x = scalar("x"), y = scalar("y");
  struct Row {
    std::vector<Expression> terms;
    const char* expected;
  } rows[] = {
      {{y, power(x, lit(2)), power(x, lit(3))}, "y, (x ** 5)"},
      {{power(x, lit(2)), power(x, lit(3)), power(x, lit(4))}, "(x ** 5), (x ** 4)"},
      {{y, power(x, lit(2))}, "y, (x ** 2)"},
      {{lit(2), product_of({lit(3), scalar("z")}), y}, "6, z, y"},
      {{y, product_of({lit(3), scalar("a"), scalar("b")})}, "3, y, b, a"},
      {{lit(2), lit(3), y}, "2, 3, y"},
  };
  for (const Row& r : rows) EXPECT_EQ(texts(flattened_product_terms(r.terms)), r.expected);
}

// ---- the reader --------------------------------------------------------------

wire::ExprNode literal_node(std::int64_t v) {
  wire::ExprNode n;
  n.mutable_number_lit()->set_type(wire::NumberLit::TYPE_INTEGER);
  n.mutable_number_lit()->set_value(static_cast<std::uint64_t>(v));
  return n;
}

wire::ExprNode sum_node(std::vector<std::uint64_t> terms,
                        int kind = wire::CommutativeOp::KIND_ADD) {
  wire::ExprNode n;
  n.mutable_commutative_op()->set_kind(static_cast<wire::CommutativeOp::Kind>(kind));
  for (std::uint64_t t : terms) n.mutable_commutative_op()->add_term_ids(t);
  return n;
}

std::string expr_body(const std::vector<wire::ExprNode>& nodes) {
  wire::Header h;
  h.set_version(1);
  h.mutable_expr()->set_root_id(nodes.size() - 1);
  for (const wire::ExprNode& n : nodes) *h.mutable_expr()->add_expr_nodes() = n;
  return h.SerializeAsString();
}

// The literal 1 under `depth` levels of abs, the root last.
std::vector<wire::ExprNode> abs_chain(std::uint64_t depth) {
  std::vector<wire::ExprNode> nodes{literal_node(1)};
  for (std::uint64_t k = 0; k < depth; ++k) {
    wire::ExprNode n;
    n.mutable_unary_op()->set_kind(wire::UnaryOp::KIND_ABS);
    n.mutable_unary_op()->set_operand_id(k);
    nodes.push_back(n);
  }
  return nodes;
}

// A problem whose objective is the last of `nodes`.
std::string problem_body(const std::vector<wire::ExprNode>& nodes) {
  wire::Header h;
  h.set_version(1);
  wire::Problem* problem = h.mutable_problem();
  problem->set_sense(wire::Problem::SENSE_MINIMIZE);
  for (const wire::ExprNode& n : nodes)
    *problem->mutable_objective_function()->add_expr_nodes() = n;
  problem->mutable_objective_function()->set_root_id(nodes.size() - 1);
  return h.SerializeAsString();
}

TEST(Reader, SharedNodesStayShared) {
  std::vector<wire::ExprNode> nodes{literal_node(5)};
  wire::ExprNode p;
  p.mutable_placeholder()->set_name("N");
  nodes.push_back(p);
  nodes.push_back(sum_node({1, 1}, wire::CommutativeOp::KIND_MAX));
  Expression e = read_as<Expression>(expr_body(nodes));
  const auto& terms = e.get<CommutativeOp>().terms;
  ASSERT_EQ(terms.size(), 2u);
  EXPECT_EQ(&terms[0].node(), &terms[1].node());
}

TEST(Reader, ForwardIdsShareNodes) {
  // The maximum names the placeholder after it twice.
  wire::ExprNode p;
  p.mutable_placeholder()->set_name("N");
  std::vector<wire::ExprNode> nodes{sum_node({1, 1}, wire::CommutativeOp::KIND_MAX), p};
  wire::Header h;
  h.set_version(1);
  for (const wire::ExprNode& n : nodes) *h.mutable_expr()->add_expr_nodes() = n;
  Expression e = read_as<Expression>(h.SerializeAsString());
  const auto& terms = e.get<CommutativeOp>().terms;
  ASSERT_EQ(terms.size(), 2u);
  EXPECT_EQ(&terms[0].node(), &terms[1].node());
}

// The message of a refusal by the budget of `limit` nodes.
std::string too_large(std::uint64_t limit) {
  return "failed to decode the input buffer because the expressions it describes hold more "
         "than " +
         std::to_string(limit) + " nodes.";
}

TEST(Reader, HugeExpandedTreesAreRefused) {
  std::vector<wire::ExprNode> nodes{literal_node(1)};
  for (std::uint64_t k = 0; k < 60; ++k) nodes.push_back(sum_node({k, k}));
  auto error = error_of([&] { from_protobuf(expr_body(nodes)); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), ErrorKind::ProtobufDeserializationError);
  EXPECT_EQ(error->message(), too_large(kTreeNodesFloor));
}

TEST(Reader, TheBudgetGrowsWithTheMessage) {
  // A sum of a shared tree just past the floor and of `padding` distinct
  // literals, which lengthen the message without deepening the tree much.
  auto message = [](std::uint64_t padding) {
    std::vector<wire::ExprNode> nodes{literal_node(-1)};
    for (std::uint64_t k = 0; k < 25; ++k) nodes.push_back(sum_node({k, k}, 3));
    std::vector<std::uint64_t> terms{25};
    for (std::uint64_t k = 0; k < padding; ++k) {
      terms.push_back(nodes.size());
      nodes.push_back(literal_node(static_cast<std::int64_t>(k) << 20));
    }
    nodes.push_back(sum_node(terms));
    return expr_body(nodes);
  };
  std::string short_message = message(0);
  auto error = error_of([&] { from_protobuf(short_message); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), too_large(kTreeNodesFloor));
  std::string long_message = message(300'000);
  ASSERT_GT(kTreeNodesPerByte * long_message.size(), kTreeNodesFloor + 400'000);
  EXPECT_EQ(read_as<Expression>(long_message).kind(), ExprKind::CommutativeOp);
}

TEST(Reader, DeepChainsAreRead) {
  std::vector<wire::ExprNode> nodes = abs_chain(300'000);
  Expression e = read_as<Expression>(expr_body(nodes));
  EXPECT_EQ(e.kind(), ExprKind::UnaryOp);
  // An error at the bottom of the chain reaches the top.
  nodes[0].mutable_number_lit()->set_type(wire::NumberLit::TYPE_UNSPECIFIED);
  auto error = error_of([&] { from_protobuf(problem_body(nodes)); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "failed to decode the input buffer because it did not contain a Protobuf message "
            "according to the data type of a number literal.");
}

// The interrupt check of a reading: Ctrl-C, as the binding reports it, at
// the call that counts `checks_left` down to 0.
struct Interrupted {};
int checks_left = 0;
void interrupt_when_counted_down() {
  if (--checks_left == 0) throw Interrupted{};
}

TEST(Reader, AnInterruptAbandonsTheReadingWhereverItComes) {
  // A chain of operators: its nodes are read by tasks.
  const std::vector<wire::ExprNode> nodes = abs_chain(100'000);
  // The chain alone, and as the objective of a problem, whose name check
  // walks it once more after the reading.
  for (const auto& [bytes, walks] :
       {std::pair{expr_body(nodes), 2}, std::pair{problem_body(nodes), 3}}) {
    checks_left = -1;
    from_protobuf(bytes, &interrupt_when_counted_down);
    const int checks = -1 - checks_left;
    // The decoding, the rebuilding and the name check each take a step per
    // node at least.
    EXPECT_GE(checks, walks * 100'000 / 4096) << walks;
    // At the first check, in the decoding, at one halfway, and at the last,
    // which comes while the tasks of the chain wait for their operands or,
    // in a problem, in the name check.
    for (int at : {1, checks / 2, checks}) {
      checks_left = at;
      EXPECT_THROW(from_protobuf(bytes, &interrupt_when_counted_down), Interrupted) << at;
      EXPECT_EQ(checks_left, 0) << at;
    }
  }
}

TEST(Reader, OperandsAtHandAndDeepOnesMix) {
  // Sums, products and subscripts of operands at hand are built at once,
  // the others wait as tasks: a sum with both kinds of terms, and a chain of
  // maxima deeper than the native stack.
  Expression deep = scalar("N");
  for (int k = 0; k < 12; ++k) deep = min_of({deep, lit(k)});
  DecisionVar x = binary_var("x", {scalar("N")});
  Expression e = sum_of(
      {product_of({lit(2), at(x, {lit(0)})}), deep, at(x, {lit(1)}), max_of({deep, lit(-1)})});
  Expression back = read_as<Expression>(to_protobuf(e));
  EXPECT_EQ(back, e);
  // Each node is built once: the shared chain stays shared, and the
  // subscripts of x share its record, as x[0] and x[1] do in Python.
  const Terms& terms = back.get<CommutativeOp>().terms;
  ASSERT_EQ(terms.size(), 4u);
  EXPECT_EQ(&terms[1].node(), &terms[3].get<CommutativeOp>().terms[0].node());
  auto variable_of = [](const Expression& s) {
    return &std::get<Box<DecisionVar>>(s.get<PySubscript>().variable).get();
  };
  EXPECT_EQ(variable_of(terms[0].get<CommutativeOp>().terms[1]), variable_of(terms[2]));

  std::vector<wire::ExprNode> nodes{literal_node(1)};
  for (std::uint64_t k = 0; k < 300'000; ++k) {
    nodes.push_back(sum_node({k, 0}, wire::CommutativeOp::KIND_MAX));
  }
  EXPECT_EQ(read_as<Expression>(expr_body(nodes)).kind(), ExprKind::CommutativeOp);
}

// ---- the numbers of the format ------------------------------------------------------

TEST(Format, NumbersAreTheSchemas) {
  auto kind = [](format::NodeKind k) { return static_cast<long>(k); };
  struct Row {
    const char* name;
    long ours, schema;
  } rows[] = {
      {"Header.problem", format::kProblem, wire::Header::kProblem},
      {"Header.constraint", format::kConstraint, wire::Header::kConstraint},
      {"Header.custom_penalty_term", format::kCustomPenaltyTerm, wire::Header::kCustomPenaltyTerm},
      {"Header.expr", format::kExpr, wire::Header::kExpr},
      {"ExprNode.number_lit", kind(format::NodeKind::NumberLit), wire::ExprNode::kNumberLit},
      {"ExprNode.placeholder", kind(format::NodeKind::Placeholder), wire::ExprNode::kPlaceholder},
      {"ExprNode.decision_var", kind(format::NodeKind::DecisionVar), wire::ExprNode::kDecisionVar},
      {"ExprNode.array_length", kind(format::NodeKind::ArrayLength), wire::ExprNode::kArrayLength},
      {"ExprNode.unary_op", kind(format::NodeKind::UnaryOp), wire::ExprNode::kUnaryOp},
      {"ExprNode.binary_op", kind(format::NodeKind::BinaryOp), wire::ExprNode::kBinaryOp},
      {"ExprNode.commutative_op", kind(format::NodeKind::CommutativeOp),
       wire::ExprNode::kCommutativeOp},
      {"ExprNode.element", kind(format::NodeKind::Element), wire::ExprNode::kElement},
      {"ExprNode.subscript", kind(format::NodeKind::Subscript), wire::ExprNode::kSubscript},
      {"ExprNode.reduction_op", kind(format::NodeKind::ReductionOp), wire::ExprNode::kReductionOp},
      {"Element.bound", format::kBound, wire::Element::kBound},
      {"Element.range", format::kRange, wire::Element::kRange},
      {"minimize", format::kMinimize, wire::Problem::SENSE_MINIMIZE},
      {"maximize", format::kMaximize, wire::Problem::SENSE_MAXIMIZE},
      {"equal", format::kEqual, wire::Constraint::SENSE_EQUAL},
      {"less than or equal", format::kLessThanEqual, wire::Constraint::SENSE_LESS_THAN_EQUAL},
      {"greater than or equal", format::kGreaterThanEqual,
       wire::Constraint::SENSE_GREATER_THAN_EQUAL},
      {"float", format::kFloat, wire::NumberLit::TYPE_FLOAT},
      {"integer", format::kInteger, wire::NumberLit::TYPE_INTEGER},
      {"binary", format::kBinary, wire::DecisionVar::TYPE_BINARY},
      {"semi-continuous", format::kSemiContinuous, wire::DecisionVar::TYPE_SEMI_CONTINUOUS},
      {"expression bound", format::kExpressionBound, wire::DecisionVar::Bound::TYPE_EXPRESSION},
      {"placeholder bound", format::kPlaceholderBound, wire::DecisionVar::Bound::TYPE_PLACEHOLDER},
      {"subscript bound", format::kSubscriptBound,
       wire::DecisionVar::Bound::TYPE_SUBSCRIPTED_PLACEHOLDER},
      {"placeholder array", format::kPlaceholderArray, wire::ArrayLength::TYPE_PLACEHOLDER},
      {"element array", format::kElementArray, wire::ArrayLength::TYPE_ELEMENT},
      {"subscripted placeholder", format::kSubscriptedPlaceholder,
       wire::ArrayLength::TYPE_SUBSCRIPTED_PLACEHOLDER},
      {"subscripted element", format::kSubscriptedElement,
       wire::ArrayLength::TYPE_SUBSCRIPTED_ELEMENT},
      {"placeholder set", format::kPlaceholderArray, wire::Element::Bound::TYPE_PLACEHOLDER},
      {"element set", format::kElementArray, wire::Element::Bound::TYPE_ELEMENT},
      {"subscripted placeholder set", format::kSubscriptedPlaceholder,
       wire::Element::Bound::TYPE_SUBSCRIPTED_PLACEHOLDER},
      {"subscripted element set", format::kSubscriptedElement,
       wire::Element::Bound::TYPE_SUBSCRIPTED_ELEMENT},
      {"placeholder variable", format::kPlaceholderVariable, wire::Subscript::TYPE_PLACEHOLDER},
      {"element variable", format::kElementVariable, wire::Subscript::TYPE_ELEMENT},
      {"decision variable", format::kDecisionVariable, wire::Subscript::TYPE_DECISION_VAR},
      {"abs", format::kAbs, wire::UnaryOp::KIND_ABS},
      {"ceil", format::kCeil, wire::UnaryOp::KIND_CEIL},
      {"floor", format::kFloor, wire::UnaryOp::KIND_FLOOR},
      {"log2", format::kLog2, wire::UnaryOp::KIND_LOG2},
      {"log10", format::kLog10, wire::UnaryOp::KIND_LOG10},
      {"ln", format::kLn, wire::UnaryOp::KIND_LN},
      {"pow", format::kPow, wire::BinaryOp::KIND_POW},
      {"mod", format::kMod, wire::BinaryOp::KIND_MOD},
      {"equal to", format::kEqualTo, wire::BinaryOp::KIND_EQUAL},
      {"greater than or equal to", format::kGreaterThanEqualTo,
       wire::BinaryOp::KIND_GREATER_THAN_EQUAL},
      {"add", format::kAdd, wire::CommutativeOp::KIND_ADD},
      {"mul", format::kMul, wire::CommutativeOp::KIND_MUL},
      {"min", format::kMin, wire::CommutativeOp::KIND_MIN},
      {"max", format::kMax, wire::CommutativeOp::KIND_MAX},
      {"and", format::kAnd, wire::CommutativeOp::KIND_AND},
      {"xor", format::kXor, wire::CommutativeOp::KIND_XOR},
      {"sum", format::kSum, wire::ReductionOp::KIND_SUM},
      {"prod", format::kProd, wire::ReductionOp::KIND_PROD},
  };
  for (const Row& r : rows) EXPECT_EQ(r.ours, r.schema) << r.name;
}

// ---- the fuzzer's files ---------------------------------------------------------

// The contents of the files of `folder` (below the source tree) whose names end
// in `suffix`, by file name.
std::map<std::string, std::string> files_of(const std::string& folder,
                                            const std::string& suffix = "") {
  std::map<std::string, std::string> contents;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(QUENNIC_SOURCE_DIR) + "/" + folder)) {
    if (!entry.path().string().ends_with(suffix)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    contents[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return contents;
}

std::string written(const ModelObject& obj) {
  return std::visit([](const auto& o) { return to_protobuf(o); }, obj);
}

// The serialised models read and write back alike; the operations of
// literals alone, built by hand, are refused as malformed or read into a
// model whose bytes read back.
TEST(FuzzFiles, SeedsAreModels) {
  auto seeds = files_of("tests/fuzz/seeds", ".pb");
  EXPECT_FALSE(seeds.empty());
  std::size_t refused = 0;
  for (const auto& [name, bytes] : seeds) {
    if (!name.starts_with("literal_")) {
      EXPECT_EQ(written(from_protobuf(bytes)).size(), bytes.size()) << name;
      continue;
    }
    std::optional<ModelObject> obj;
    try {
      obj = from_protobuf(bytes);
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::ProtobufDeserializationError) << name;
      ++refused;
      continue;
    }
    EXPECT_NO_THROW(from_protobuf(written(*obj))) << name;
  }
  EXPECT_GT(refused, 0u);
}

// The inputs of past findings end in a model or in the reader's errors.
TEST(FuzzFiles, RegressionsAreRead) {
  for (const auto& [name, bytes] : files_of("tests/fuzz/regressions/model_reader")) {
    try {
      from_protobuf(bytes);
    } catch (const Error&) {
    }
  }
}

}  // namespace
}  // namespace quennic
