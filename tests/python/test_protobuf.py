"""Saving models with to_protobuf and loading them with from_protobuf.

Messages are built and read with Python classes that protoc generates from
the format's own schema (src/serialize/proto/model.proto) into a temporary
directory."""

import importlib
import math
import operator
import pathlib
import random
import re
import runpy
import signal
import struct
import subprocess
import sys
import time

import pytest

import quennic as qn
from helpers import interrupted_load

ROOT = pathlib.Path(__file__).resolve().parents[2]
PROTO = ROOT / "src" / "serialize" / "proto" / "model.proto"
EXAMPLES = ROOT / "examples"

PDE = qn.ProtobufDeserializationError
ME = qn.ModelingError
DUPLICATED = "Duplicated name -- different variables share the same name(s): "


@pytest.fixture(scope="session")
def pb(tmp_path_factory):
    """The messages of the format as generated Python classes."""
    out = tmp_path_factory.mktemp("proto")
    subprocess.run(
        ["protoc", f"--python_out={out}", f"-I{PROTO.parent}", str(PROTO)], check=True
    )
    sys.path.insert(0, str(out))
    try:
        return importlib.import_module("model_pb2")
    finally:
        sys.path.remove(str(out))


def decode(pb, data):
    return pb.Header.FromString(data)


def round_trip(obj):
    return qn.from_protobuf(qn.to_protobuf(obj))


# ---- the models of the round trips ---------------------------------------------

N = qn.Placeholder("N")
a1 = qn.Placeholder("a1", ndim=1)
a2 = qn.Placeholder("a2", ndim=2)
a3 = qn.Placeholder("a3", ndim=3)
i = qn.Element("i", belong_to=N)
j = qn.Element("j", belong_to=(1, N))
row = qn.Element("row", belong_to=a2)  # over a placeholder: one row of a2
cell = qn.Element("cell", belong_to=row)  # over an element
plane = qn.Element("plane", belong_to=a3[0])  # over a subscript
x = qn.BinaryVar("x", shape=[N, N])
y = qn.IntegerVar("y", shape=[N], lower_bound=a1, upper_bound=a2[0])
z = qn.ContinuousVar("z", lower_bound=-1.5, upper_bound=N)
u = qn.SemiIntegerVar("u", shape=[2, N], lower_bound=1, upper_bound=a2)
v = qn.SemiContinuousVar("v", shape=[N], lower_bound=a2[1], upper_bound=a1.len_at(0) * 2)


def full_problem():
    p = qn.Problem("everything", sense=qn.ProblemSense.MAXIMIZE)
    p += qn.sum([i, (j, j != i)], a2[i, j] * x[i, j]) + z - v[0]
    p += qn.Constraint("assign", qn.sum(j, x[i, j]) == 1, forall=i)
    p += qn.Constraint("pairs", x[i, j] + x[j, i] <= 1, forall=[i, (j, (j > i) & (j != 3))])
    p += qn.Constraint("floor", y[i] + u[1, i] >= a1[i], forall=[(i, (i < N - 1) | (i == 0))])
    p += qn.CustomPenaltyTerm("one", (qn.sum(i, x[i, 0]) - 1) ** 2)
    p += qn.CustomPenaltyTerm("rows", qn.sum(j, x[i, j]) * 2, forall=i)
    return p


MODELS = {
    # operands
    "int": lambda: qn.NumberLit(7),
    "negative int": lambda: qn.NumberLit(-(2**63)),
    "float": lambda: qn.NumberLit(-2.5e-300),
    "python int": lambda: 5,
    "python float": lambda: 2.5,
    "placeholder": lambda: N,
    "subscripts of every dimension": lambda: a1[i] + a2[i, j] + a3[i, j, 0],
    "element over a range": lambda: i * j,
    "element over an element": lambda: cell + 1,
    "element over a subscript": lambda: plane[0],
    "array lengths": lambda: a3.len_at(2) + row.len_at(0) + a3[0].len_at(1) + plane.len_at(0),
    "binary variable": lambda: x[i, j],
    "integer variable with array bounds": lambda: y[i],
    "continuous variable": lambda: z,
    "semi-integer variable": lambda: u[1, i],
    "semi-continuous variable": lambda: v[i],
    # operators
    "unary": lambda: qn.abs(N) + qn.ceil(N) + qn.floor(N) + qn.ln(N) + qn.log10(N) + qn.log2(N),
    "power and modulo": lambda: x[i, j] ** 2 + (N % 3) ** a1[i],
    "min and max": lambda: qn.min(N, 2, 3) + qn.max(a1[i], N),
    "empty min": lambda: qn.min(),
    "arithmetic": lambda: -x[i, j] * y[i] + z / 2 - 1,
    "sum": lambda: qn.sum(i, x[i, i]),
    "product with a condition": lambda: qn.prod((i, i >= 1), a1[i]),
    "nested sums with conditions": lambda: qn.sum([i, (j, (j != i) ^ (j < 2))], x[i, j]),
    "sum over a sliced variable": lambda: x[:, 0].sum(),
    # conditions
    "equal": lambda: x[i, j] == 1,
    "not equal": lambda: N != 1,
    "less than": lambda: N < a1[i],
    "less than or equal": lambda: z <= 2,
    "greater than": lambda: N > 0,
    "greater than or equal": lambda: y[i] >= i,
    "and or xor": lambda: ((N > 0) & (N < 9)) | ((i == 1) ^ (i == 2)),
    # constraints, penalty terms, problems
    "constraint": lambda: qn.Constraint("c", qn.sum(j, x[i, j]) == 1, forall=i),
    "constraint with conditions": lambda: qn.Constraint(
        "c", x[i, j] + x[j, i] <= 1, forall=[i, (j, (j > i) & (j != 3))]
    ),
    "constraint without forall": lambda: qn.Constraint("c", z >= 1),
    "penalty term": lambda: qn.CustomPenaltyTerm("p", (qn.sum(i, x[i, 0]) - 1) ** 2),
    "penalty term with forall": lambda: qn.CustomPenaltyTerm("p", x[i, 0] * 2, forall=i),
    "empty problem": lambda: qn.Problem(""),
    "problem": full_problem,
    "knapsack example": lambda: runpy.run_path(str(EXAMPLES / "knapsack.py"))["problem"],
    "tsp example": lambda: runpy.run_path(str(EXAMPLES / "tsp.py"))["problem"],
}


@pytest.mark.parametrize("make", MODELS.values(), ids=MODELS.keys())
def test_round_trip(make):
    obj = make()
    back = round_trip(obj)
    assert qn.is_same(back, obj)
    if isinstance(obj, (int, float)):
        assert type(back) is qn.NumberLit
    else:
        assert type(back) is type(obj)


def test_round_trip_keeps_problem_fields():
    p = full_problem()
    back = round_trip(p)
    assert (back.name, back.sense) == (p.name, p.sense)
    assert list(back.constraints) == list(p.constraints)
    assert list(back.custom_penalty_terms) == list(p.custom_penalty_terms)
    assert str(back.objective) == str(p.objective)


def test_round_trip_drops_presentation():
    p = qn.Placeholder("p", shape=[N, 3], dtype=qn.DataType.INTEGER, latex=r"\rho",
                       description="d")
    back = round_trip(p[0, 1] + 0.5)
    placeholder = back.terms[0].variable
    assert (placeholder.name, placeholder.ndim) == ("p", 2)
    plain = qn.Placeholder("p", ndim=2)
    assert repr(placeholder.shape) == repr(plain.shape)
    assert (placeholder.dtype, placeholder.jagged, placeholder.description) == (None, False, None)
    assert back._repr_latex_() == (p[0, 1] + 0.5)._repr_latex_().replace(r"\rho", "p")


def test_two_writes_differ_in_their_ids_only(pb):
    p = full_problem()
    first, second = decode(pb, qn.to_protobuf(p)), decode(pb, qn.to_protobuf(p))
    assert first.id != second.id
    assert first.problem.constraints["assign"].id != second.problem.constraints["assign"].id
    for header in (first, second):
        header.id = ""
        header.problem.id = ""
        header.problem.objective_function.id = ""
        for c in header.problem.constraints.values():
            c.id = c.left.id = c.right.id = ""
        for t in header.problem.custom_penalty_terms.values():
            t.id = t.term.id = ""
    assert first == second


def test_ids_are_fresh_version_4_uuids(pb):
    h = decode(pb, qn.to_protobuf(qn.Constraint("c", z >= 1)))
    ids = [h.id, h.constraint.id, h.constraint.left.id, h.constraint.right.id]
    assert len(set(ids)) == 4
    for text in ids:
        assert len(text) == 36 and text == text.lower()
        parts = text.split("-")
        assert [len(p) for p in parts] == [8, 4, 4, 4, 12]
        assert parts[2][0] == "4" and parts[3][0] in "89ab"
        int(text.replace("-", ""), 16)


# ---- what the writer writes --------------------------------------------------------


def literal_node(pb, value):
    if isinstance(value, float):
        bits = struct.unpack("<Q", struct.pack("<d", value))[0]
        return pb.ExprNode(number_lit=pb.NumberLit(type=pb.NumberLit.TYPE_FLOAT, value=bits))
    return pb.ExprNode(
        number_lit=pb.NumberLit(type=pb.NumberLit.TYPE_INTEGER, value=value % 2**64)
    )


@pytest.mark.parametrize("value", [5, 0, -1, 2.5, 0.0, -0.0], ids=repr)
def test_a_number_is_one_literal_node(pb, value):
    h = decode(pb, qn.to_protobuf(value))
    assert h.version == 1 and h.WhichOneof("body") == "expr"
    assert h.expr.root_id == 0
    assert list(h.expr.expr_nodes) == [literal_node(pb, value)]


def test_a_repeated_subexpression_is_stored_once(pb):
    xs = qn.BinaryVar("x", shape=[N])
    k = qn.Element("i", belong_to=N)
    h = decode(pb, qn.to_protobuf(qn.Constraint("c", xs[k] + xs[k] == 1, forall=k)))
    c = h.constraint
    kinds = [n.WhichOneof("kind") for n in c.left.expr_nodes]
    # x's shape, x, then the element's range (0 and N: N is stored once), i,
    # the subscript, and last the sum.
    assert kinds == ["placeholder", "decision_var", "number_lit", "element", "subscript",
                     "commutative_op"]
    nodes = c.left.expr_nodes
    assert nodes[1].decision_var == pb.DecisionVar(
        type=pb.DecisionVar.TYPE_BINARY, name="x", shape_ids=[0])
    assert nodes[3].element.range == pb.Range(start_id=2, end_id=0)
    assert nodes[4].subscript == pb.Subscript(
        ndim=0, type=pb.Subscript.TYPE_DECISION_VAR, variable_id=1, subscript_ids=[3])
    assert nodes[5].commutative_op == pb.CommutativeOp(
        kind=pb.CommutativeOp.KIND_ADD, term_ids=[4, 4])
    assert c.left.root_id == 5
    assert list(c.right.expr_nodes) == [literal_node(pb, 1)]
    # The forall list has an arena of its own.
    assert [n.WhichOneof("kind") for n in c.forall_list.expr_nodes] == [
        "number_lit", "placeholder", "element"]
    assert list(c.forall_list.indices) == [pb.Index(element_id=2)]
    assert not c.forall_list.indices[0].HasField("condition_id")


def test_forall_list_is_written_when_empty(pb):
    h = decode(pb, qn.to_protobuf(qn.Constraint("c", z >= 1)))
    assert h.constraint.HasField("forall_list")
    assert h.constraint.forall_list == pb.ForallList()


def test_decision_variable_bounds(pb):
    w = qn.IntegerVar("w", shape=[N], lower_bound=a1, upper_bound=N + 1)
    h = decode(pb, qn.to_protobuf(w[0] + qn.BinaryVar("b")))
    nodes = h.expr.expr_nodes
    integer = next(n.decision_var for n in nodes if n.decision_var.name == "w")
    assert integer.lower_bound.type == pb.DecisionVar.Bound.TYPE_PLACEHOLDER
    assert nodes[integer.lower_bound.bound_id].placeholder == pb.Placeholder(name="a1", ndim=1)
    assert integer.upper_bound.type == pb.DecisionVar.Bound.TYPE_EXPRESSION
    assert nodes[integer.upper_bound.bound_id].WhichOneof("kind") == "commutative_op"
    # The lower bound is written before the upper bound.
    assert integer.lower_bound.bound_id < integer.upper_bound.bound_id
    binary = next(n.decision_var for n in nodes if n.decision_var.name == "b")
    assert not binary.HasField("lower_bound") and not binary.HasField("upper_bound")


def test_elements_name_what_they_run_over(pb):
    h = decode(pb, qn.to_protobuf(row[0] + i))
    nodes = h.expr.expr_nodes
    assert [n.WhichOneof("kind") for n in nodes] == [
        "placeholder", "element", "number_lit", "subscript", "placeholder", "element",
        "commutative_op"]
    assert nodes[1].element == pb.Element(
        name="row", ndim=1,
        bound=pb.Element.Bound(type=pb.Element.Bound.TYPE_PLACEHOLDER, bound_id=0))
    # i over range(0, N): the literal 0 (stored already), N, then the element.
    assert nodes[5].element == pb.Element(name="i", range=pb.Range(start_id=2, end_id=4))


@pytest.mark.parametrize("condition", [True, False])
def test_reduction_writes_index_condition_operand(pb, condition):
    index = (i, i != 2) if condition else i
    h = decode(pb, qn.to_protobuf(qn.sum(index, a1[i])))
    nodes = h.expr.expr_nodes
    kinds = [n.WhichOneof("kind") for n in nodes]
    reduction = nodes[h.expr.root_id].reduction_op
    assert h.expr.root_id == len(nodes) - 1 and kinds[-1] == "reduction_op"
    assert reduction.kind == pb.ReductionOp.KIND_SUM
    assert kinds[reduction.index.element_id] == "element"
    assert nodes[reduction.operand_id].WhichOneof("kind") == "subscript"
    assert reduction.index.HasField("condition_id") == condition
    if condition:
        cmp = nodes[reduction.index.condition_id].binary_op
        assert cmp.kind == pb.BinaryOp.KIND_NOT_EQUAL
        assert reduction.index.element_id < reduction.index.condition_id < reduction.operand_id


def root_terms(pb, data):
    """The root of an Expr body, and the texts of its terms."""
    h = decode(pb, data)
    root = h.expr.expr_nodes[h.expr.root_id]
    return root, [str(qn.from_protobuf(term_header(pb, h.expr, t)))
                  for t in root.commutative_op.term_ids]


def term_header(pb, expr, t):
    h = pb.Header(version=1)
    h.expr.CopyFrom(expr)
    h.expr.root_id = t
    return h.SerializeToString()


def latex_on(e, text="t"):
    e.set_latex(text)
    return e


@pytest.mark.parametrize(
    "make, expected",
    [
        # A term with a custom LaTeX text stopped the arithmetic's flattening.
        (lambda: latex_on(z + 1) + 2, ["z", "3"]),
        (lambda: latex_on(z + 1) + 0.5, ["z", "1.5"]),
        (lambda: latex_on(z * 2) * latex_on(N * a1[0]), ["2", "z", "N", "a1[0]"]),
        (lambda: latex_on(z) * z ** 2 * z ** 3, ["z", "z ** 5"]),
        (lambda: latex_on(z) * z ** 2, ["z", "z ** 2"]),
        (lambda: 2 * latex_on(3 * z) * latex_on(N), ["6", "z", "N"]),
        (lambda: latex_on(N) * latex_on(3 * z * a1[0]), ["3", "N", "a1[0]", "z"]),
    ],
    ids=["sum", "float sum", "products", "powers merged", "powers apart", "literals multiplied",
         "literal moved first"],
)
def test_flattening_of_terms_with_latex(pb, make, expected):
    root, terms = root_terms(pb, qn.to_protobuf(make()))
    assert root.WhichOneof("kind") == "commutative_op"
    assert terms == expected


def test_flattening_to_one_term_writes_the_term(pb):
    h = decode(pb, qn.to_protobuf(latex_on(z + 1) + (-1)))
    assert [n.WhichOneof("kind") for n in h.expr.expr_nodes] == ["number_lit", "placeholder",
                                                                  "decision_var"]
    assert h.expr.root_id == 2


def test_min_and_max_are_not_flattened(pb):
    root, terms = root_terms(pb, qn.to_protobuf(qn.min(latex_on(N + 1), 2, 3)))
    assert root.commutative_op.kind == pb.CommutativeOp.KIND_MIN
    assert terms == ["N + 1", "2", "3"]


def test_shared_trees_are_written_once(pb):
    # Each level names the one below twice: 2**40 nodes when expanded.
    e = N
    for _ in range(40):
        e = qn.min(e, e)
    h = decode(pb, qn.to_protobuf(e))
    assert len(h.expr.expr_nodes) == 41


# ---- reading hand-built messages ----------------------------------------------------


def ph(pb, name, ndim=0):
    return pb.ExprNode(placeholder=pb.Placeholder(name=name, ndim=ndim))


def binary_var(pb, name="x", shape_ids=()):
    return pb.ExprNode(decision_var=pb.DecisionVar(type=1, name=name, shape_ids=shape_ids))


def unary(pb, kind, operand):
    return pb.ExprNode(unary_op=pb.UnaryOp(kind=kind, operand_id=operand))


def binop(pb, kind, left, right):
    return pb.ExprNode(binary_op=pb.BinaryOp(kind=kind, left_id=left, right_id=right))


def comm(pb, kind, *terms):
    return pb.ExprNode(commutative_op=pb.CommutativeOp(kind=kind, term_ids=terms))


def over_range(pb, name, start, end):
    return pb.ExprNode(element=pb.Element(name=name, range=pb.Range(start_id=start, end_id=end)))


def over(pb, name, bound):
    return pb.ExprNode(element=pb.Element(name=name, bound=pb.Element.Bound(bound_id=bound)))


def subscript(pb, variable, *subscripts):
    return pb.ExprNode(subscript=pb.Subscript(variable_id=variable, subscript_ids=subscripts))


def dvar(pb, type, lower=None, upper=None, name="x", shape_ids=()):
    m = pb.DecisionVar(type=type, name=name, shape_ids=shape_ids)
    if lower is not None:
        m.lower_bound.CopyFrom(pb.DecisionVar.Bound(type=lower[0], bound_id=lower[1]))
    if upper is not None:
        m.upper_bound.CopyFrom(pb.DecisionVar.Bound(type=upper[0], bound_id=upper[1]))
    return pb.ExprNode(decision_var=m)


def expr_body(pb, nodes, root=None):
    h = pb.Header(version=1)
    h.expr.root_id = len(nodes) - 1 if root is None else root
    h.expr.expr_nodes.extend(nodes)
    return h.SerializeToString()


def expr_msg(pb, nodes, root=None):
    m = pb.Expr(root_id=len(nodes) - 1 if root is None else root)
    m.expr_nodes.extend(nodes)
    return m


def constraint_msg(pb, left=None, right=None, sense=1, name="c", forall=None):
    c = pb.Constraint(name=name, sense=sense)
    if left is not None:
        c.left.CopyFrom(left)
    if right is not None:
        c.right.CopyFrom(right)
    if forall is not None:
        c.forall_list.CopyFrom(forall)
    return c


def x_plus_one(pb):
    return expr_msg(pb, [binary_var(pb), literal_node(pb, 1), comm(pb, 1, 0, 1)])


def body(pb, **fields):
    h = pb.Header(version=1)
    for name, value in fields.items():
        getattr(h, name).CopyFrom(value)
    return h.SerializeToString()


def objective(pb, nodes, root=None):
    """A problem whose objective has the nodes: read as an expression only."""
    return body(pb, problem=pb.Problem(sense=1, objective_function=expr_msg(pb, nodes, root)))


def problem_body(pb, sense=1, objective=True, constraints=()):
    p = pb.Problem(name="p", sense=sense)
    if objective:
        p.objective_function.CopyFrom(expr_msg(pb, [literal_node(pb, 0)]))
    for key, c in constraints:
        p.constraints[key].CopyFrom(c)
    return body(pb, problem=p)


INVALID = "failed to decode the input buffer because it did not contain valid Protobuf message"
BINARY_KIND = ("failed to decode the input buffer because it did not contain valid BinaryOp "
               "Protobuf message")
NO_TERMS = ("failed to decode the input buffer because it contained an addition or a product "
            "without terms.")
CYCLE = ("failed to decode the input buffer because it contained an expression node that is its "
         "own operand, directly or through other nodes.")
VERSION_0 = ("the input schema has an unsupported version: 0. The minimum supported version is "
             "1. Please update the quennic to generate the model.")

# (message builder, exception, text): every text the readers raise.
ERRORS = {
    "not a message": (lambda pb: b"\xff\xff", PDE,
                      "failed to decode the input buffer because it did not contain a valid "
                      "Protobuf message."),
    "empty buffer": (lambda pb: b"", PDE, VERSION_0),
    "version 0 and no body": (lambda pb: pb.Header(version=0).SerializeToString(), PDE, VERSION_0),
    "version 2": (lambda pb: pb.Header(version=2).SerializeToString(), PDE,
                  "the input schema has an unsupported version: 2. The maximum supported "
                  "version is 1. Please update the quennic to receive the model"),
    "no body": (lambda pb: pb.Header(version=1).SerializeToString(), PDE,
                "failed to decode the input buffer because it did not contain a Problem message."),
    "problem sense 0 and no objective": (
        lambda pb: problem_body(pb, sense=0, objective=False), PDE,
        "failed to decode the input buffer because it did not contain a Protobuf message "
        "according to a problem sense."),
    "problem sense 3": (lambda pb: problem_body(pb, sense=3), PDE,
                        "failed to decode the input buffer because it did not contain a Protobuf "
                        "message according to a problem sense."),
    "no objective": (lambda pb: problem_body(pb, objective=False), PDE,
                     "failed to decode the input buffer because it did not contain a Protobuf "
                     "message according to an objective function."),
    "objective is a comparison": (
        lambda pb: objective(pb, [literal_node(pb, 1), binop(pb, 3, 0, 0)]), PDE, BINARY_KIND),
    "no nodes": (lambda pb: expr_body(pb, [], root=0), PDE,
                 "failed to decode the input buffer because it contained the invalid ID of an "
                 "expression node."),
    "root past the end": (lambda pb: expr_body(pb, [literal_node(pb, 1)], root=1), PDE,
                          "failed to decode the input buffer because it contained the invalid ID "
                          "of an expression node."),
    "constraint sense 0": (
        lambda pb: body(pb, constraint=constraint_msg(pb, x_plus_one(pb), x_plus_one(pb), 0)),
        PDE, "failed to decode the input buffer because it did not contain a Protobuf message "
             "according to a constraint equality."),
    "constraint without left": (
        lambda pb: body(pb, constraint=constraint_msg(pb, right=x_plus_one(pb))), PDE,
        "failed to decode the input buffer because it did not contain a Protobuf message "
        "according to the left-hand side of a constraint."),
    "constraint without right": (
        lambda pb: body(pb, constraint=constraint_msg(pb, left=x_plus_one(pb))), PDE,
        "failed to decode the input buffer because it did not contain a Protobuf message "
        "according to the right-hand side of a constraint."),
    "penalty term without term": (
        lambda pb: body(pb, custom_penalty_term=pb.CustomPenaltyTerm(name="p")), PDE,
        "failed to decode the input buffer because it did not contain a Protobuf message "
        "according to the expression of a custom penalty term."),
    "constraint without decision variable": (
        lambda pb: body(pb, constraint=constraint_msg(
            pb, expr_msg(pb, [literal_node(pb, 1)]), expr_msg(pb, [ph(pb, "N")]))),
        ME, "Constraint expression does not contain a decision variable"),
    "penalty term without decision variable": (
        lambda pb: body(pb, custom_penalty_term=pb.CustomPenaltyTerm(
            name="p", term=expr_msg(pb, [ph(pb, "N")]))),
        ME, "the custom penalty term does not contain a decision variable"),
    "node without kind": (lambda pb: objective(pb, [pb.ExprNode()]), PDE, INVALID),
    "number literal of type 0": (
        lambda pb: objective(pb, [pb.ExprNode(number_lit=pb.NumberLit(type=0, value=1))]), PDE,
        "failed to decode the input buffer because it did not contain a Protobuf message "
        "according to the data type of a number literal."),
    "placeholder with dimensions": (
        lambda pb: objective(pb, [ph(pb, "a", 2)]), ME,
        "the dimensionality of the Placeholder { name: a } must be zero, but is actually 2"),
    "array length of a literal": (
        lambda pb: objective(pb, [literal_node(pb, 1), pb.ExprNode(
            array_length=pb.ArrayLength(array_id=0))]), PDE, "invalid message"),
    "array length of a node without kind": (
        lambda pb: objective(pb, [pb.ExprNode(), pb.ExprNode(
            array_length=pb.ArrayLength(array_id=0))]), PDE, INVALID),
    "array length without array": (
        lambda pb: objective(pb, [pb.ExprNode(array_length=pb.ArrayLength(array_id=1))]), PDE,
        "the Expression message does not contain the id of the array"),
    "array length past the last axis": (
        lambda pb: objective(pb, [ph(pb, "a", 2), pb.ExprNode(
            array_length=pb.ArrayLength(array_id=0, axis=2))]), ME,
        "axis 2 is out of bounds for the axis of the array a"),
    "decision variable of type 0 without bounds": (
        lambda pb: objective(pb, [dvar(pb, 0)]), PDE,
        "the DecisionVar message does not contain the lower bound"),
    "decision variable without upper bound": (
        lambda pb: objective(pb, [literal_node(pb, 0), dvar(pb, 2, lower=(1, 0))]), PDE,
        "the DecisionVar message does not contain the upper bound"),
    "decision variable of type 6": (
        lambda pb: objective(pb, [literal_node(pb, 0), dvar(pb, 6, (1, 0), (1, 0))]), PDE,
        "failed to decode the input buffer because it did not contain valid DecisionVar "
        "Protobuf message"),
    "bad shape id": (lambda pb: objective(pb, [binary_var(pb, shape_ids=[3])]), PDE,
                     "Decision var messsage had an invalid shape element id"),
    "bound of type 0": (
        lambda pb: objective(pb, [literal_node(pb, 0), dvar(pb, 2, (0, 0), (1, 0))]), PDE,
        "failed to decode the input buffer because it did not contain a Protobuf message "
        "according to the type of a decision variable bound."),
    "bound id past the end": (
        lambda pb: objective(pb, [literal_node(pb, 0), dvar(pb, 2, (1, 0), (2, 7))]), PDE,
        "the DecisionVarBound message does not contain the id of the bound"),
    "placeholder bound not a placeholder": (
        lambda pb: objective(pb, [literal_node(pb, 0), dvar(pb, 2, (2, 0), (1, 0))]), PDE,
        "invalid message: the bound is not a placeholder"),
    "scalar placeholder bound": (
        lambda pb: objective(pb, [ph(pb, "l"), dvar(pb, 2, (2, 0), (1, 0))]), ME,
        "the placeholder is a scalar"),
    "subscript bound not a subscript": (
        lambda pb: objective(pb, [literal_node(pb, 0), dvar(pb, 2, (1, 0), (3, 0))]), PDE,
        "invalid message: the bound is not a subscripted placeholder"),
    "unary of kind 0 without operand": (lambda pb: objective(pb, [unary(pb, 0, 5)]), PDE,
                                        "the Expression does not contain the id of the operand"),
    "unary of kind 0": (
        lambda pb: objective(pb, [literal_node(pb, 1), unary(pb, 0, 0)]), PDE,
        "failed to decode the input buffer because it did not contain valid UnaryOp Protobuf "
        "message"),
    "unary of kind 7": (
        lambda pb: objective(pb, [literal_node(pb, 1), unary(pb, 7, 0)]), PDE,
        "failed to decode the input buffer because it did not contain valid UnaryOp Protobuf "
        "message"),
    "unary of a decision variable, as a condition": (
        lambda pb: expr_body(pb, [binary_var(pb), unary(pb, 1, 0)]), PDE, BINARY_KIND),
    "binary of kind 0 without operands": (lambda pb: objective(pb, [binop(pb, 0, 5, 6)]), PDE,
                                          BINARY_KIND),
    "binary without left": (lambda pb: objective(pb, [literal_node(pb, 1), binop(pb, 1, 4, 0)]),
                            PDE, "the Expression message does not contain the id of the left "
                                 "hand side"),
    "comparison without right": (
        lambda pb: expr_body(pb, [literal_node(pb, 1), binop(pb, 3, 0, 4)]), PDE,
        "the Expression message does not contain the id of the right hand side"),
    "commutative of kind 0 with a bad term": (
        lambda pb: objective(pb, [comm(pb, 0, 3)]), PDE,
        "the Expression message contained an invalid operand id"),
    "commutative of kind 8": (
        lambda pb: objective(pb, [literal_node(pb, 1), comm(pb, 8, 0)]), PDE,
        "failed to decode the input buffer because it did not contain valid CommutativeOp "
        "Protobuf message"),
    "addition with a bad term, as a condition": (
        lambda pb: expr_body(pb, [literal_node(pb, 1), comm(pb, 1, 0, 9)]), PDE,
        "failed to decode the input buffer because it contained an invalid op in a conditional "
        "expr (Commutative Op that is not a logical operator"),
    "comparison of kind 9, as a condition": (
        lambda pb: expr_body(pb, [literal_node(pb, 1), binop(pb, 9, 0, 0)]), PDE,
        "failed to decode the input buffer because it contained an invalid op in a conditional "
        "expr (BinaryOp that is not a logical operator"),
    "reduction without index": (
        lambda pb: objective(pb, [literal_node(pb, 1), pb.ExprNode(reduction_op=pb.ReductionOp(
                kind=1, operand_id=0))]), PDE,
        "the Expression message does not contain the id of the index"),
    "reduction over a literal": (
        lambda pb: objective(pb, [literal_node(pb, 1), pb.ExprNode(reduction_op=pb.ReductionOp(
                kind=1, index=pb.Index(element_id=0), operand_id=0))]), PDE,
        "failed to decode the input buffer because it did not contain valid Index Protobuf "
        "message"),
    "reduction of kind 3": (
        lambda pb: objective(pb, [literal_node(pb, 0), ph(pb, "N"), over_range(pb, "i", 0, 1),
                 pb.ExprNode(reduction_op=pb.ReductionOp(
                     kind=3, index=pb.Index(element_id=2), operand_id=2))]), PDE,
        "failed to decode the input buffer because it did not contain valid ReductionOp "
        "Protobuf message"),
    "reduction without operand": (
        lambda pb: objective(pb, [literal_node(pb, 0), ph(pb, "N"), over_range(pb, "i", 0, 1),
                 pb.ExprNode(reduction_op=pb.ReductionOp(
                     kind=1, index=pb.Index(element_id=2), operand_id=4))]), PDE,
        "the Expression message does not contain the id of the operand"),
    "reduction with a bad condition": (
        lambda pb: objective(pb, [literal_node(pb, 0), ph(pb, "N"), over_range(pb, "i", 0, 1),
                 pb.ExprNode(reduction_op=pb.ReductionOp(
                     kind=1, index=pb.Index(element_id=2, condition_id=4),
                     operand_id=2))]), PDE,
        "the Expression message did not contain the id of the condition"),
    "element without set": (lambda pb: objective(pb, [pb.ExprNode(element=pb.Element(name="i"))]),
                            PDE, INVALID),
    "element without start": (lambda pb: objective(pb, [literal_node(pb, 1),
                                                        over_range(pb, "i", 5, 0)]), PDE,
                              "the Expression message does not contain the id of the start of "
                              "the range"),
    "element without end": (lambda pb: objective(pb, [literal_node(pb, 1),
                                                      over_range(pb, "i", 0, 5)]), PDE,
                            "the Expression message does not contain the id of the end of the "
                            "range"),
    "element over an empty range": (
        lambda pb: objective(pb, [literal_node(pb, 3), over_range(pb, "i", 0, 0)]), ValueError,
        "`Range.start` (= 3) is equal to `Range.end` (= 3)"),
    "element over a literal": (
        lambda pb: objective(pb, [literal_node(pb, 3), over(pb, "i", 0)]), PDE,
        "invalid message"),
    "element over a node past the end": (
        lambda pb: objective(pb, [over(pb, "i", 2), ph(pb, "N")], root=0), PDE,
        "the Expression message does not contain the id of the set of the element"),
    "subscript without variable": (lambda pb: objective(pb, [subscript(pb, 1)]), PDE,
                                   "Subscript message did not have a valid var id"),
    "subscript of a literal": (lambda pb: objective(pb, [literal_node(pb, 0), subscript(pb, 0)]),
                               PDE, "invalid message"),
    "subscript of a node without kind": (
        lambda pb: objective(pb, [pb.ExprNode(), subscript(pb, 0)]), PDE, INVALID),
    "subscript with a bad subscript": (
        lambda pb: objective(pb, [ph(pb, "a", 1), subscript(pb, 0, 4)]), PDE,
        "Subscript messsage had an invalid subscript id"),
    "subscript without subscripts": (lambda pb: objective(pb, [ph(pb, "a", 1), subscript(pb, 0)]),
                                     ME, "the number of subscripts is zero"),
    "subscript of a scalar": (
        lambda pb: objective(pb, [ph(pb, "a"), literal_node(pb, 0), subscript(pb, 0, 1)]), ME,
        "the scalar `Placeholder { name: a }` is not subscriptable"),
    "subscript of a scalar named with a NUL": (
        lambda pb: objective(pb, [ph(pb, "a\0b"), literal_node(pb, 0), subscript(pb, 0, 1)]), ME,
        "the scalar `Placeholder { name: a\0b }` is not subscriptable"),
    "forall entry that is no element": (
        lambda pb: body(pb, constraint=constraint_msg(
            pb, x_plus_one(pb), x_plus_one(pb),
            forall=pb.ForallList(indices=[pb.Index(element_id=0)],
                                 expr_nodes=[literal_node(pb, 0)]))), PDE,
        "failed to decode the input buffer because it did not contain valid Index Protobuf "
        "message"),
    "forall entry past the end": (
        lambda pb: body(pb, constraint=constraint_msg(
            pb, x_plus_one(pb), x_plus_one(pb),
            forall=pb.ForallList(indices=[pb.Index(element_id=0)]))), PDE,
        "the Expression message does not contain the id of the index"),
    "forall entry listed twice": (
        lambda pb: body(pb, constraint=constraint_msg(
            pb, x_plus_one(pb), x_plus_one(pb),
            forall=pb.ForallList(indices=[pb.Index(element_id=2), pb.Index(element_id=2)],
                                 expr_nodes=[literal_node(pb, 0), ph(pb, "N"),
                                             over_range(pb, "i", 0, 1)]))), ME,
        "forall has duplicated indices"),
    # Invariants the builders of Python objects keep.
    "modulo by the literal 0": (
        lambda pb: objective(pb, [ph(pb, "N"), literal_node(pb, 0), binop(pb, 2, 0, 1)]),
        PDE, "failed to decode the input buffer because it contained a modulo by zero (the "
             "divisor is the literal 0)."),
    "literal modulo by the float -0.0": (
        lambda pb: objective(pb, [literal_node(pb, 5), literal_node(pb, -0.0),
                                  binop(pb, 2, 0, 1)]),
        PDE, "failed to decode the input buffer because it contained a modulo by zero (the "
             "divisor is the literal -0)."),
    "zero to a negative power": (
        lambda pb: objective(pb, [literal_node(pb, 0), literal_node(pb, -1), binop(pb, 1, 0, 1)]),
        PDE, "failed to decode the input buffer because it contained zero raised to a negative "
             "power (0 ** -1)."),
    # N / 0 as the arithmetic would store it: N * 0 ** -1.
    "quotient by zero": (
        lambda pb: objective(pb, [ph(pb, "N"), literal_node(pb, 0.0), literal_node(pb, -1),
                                  binop(pb, 1, 1, 2), comm(pb, 2, 0, 3)]),
        PDE, "failed to decode the input buffer because it contained zero raised to a negative "
             "power (0 ** -1)."),
    # Operands count by what the operators fold them to, in the stored order.
    "zero to a negative sum of literals": (
        lambda pb: objective(pb, [literal_node(pb, 0), literal_node(pb, -2), literal_node(pb, 1),
                                  comm(pb, 1, 1, 2), binop(pb, 1, 0, 3)]),
        PDE, "failed to decode the input buffer because it contained zero raised to a negative "
             "power (0 ** -1)."),
    "zero to a negative product of a product": (
        lambda pb: objective(pb, [literal_node(pb, 0), literal_node(pb, -1), comm(pb, 2, 1),
                                  comm(pb, 2, 2), binop(pb, 1, 0, 3)]),
        PDE, "failed to decode the input buffer because it contained zero raised to a negative "
             "power (0 ** -1)."),
    # 0 * N is 0: no product of the operators holds the integer 0.
    "product with the integer factor 0 to a negative power": (
        lambda pb: objective(pb, [ph(pb, "N"), literal_node(pb, 0), comm(pb, 2, 1, 0),
                                  literal_node(pb, -1), binop(pb, 1, 2, 3)]),
        PDE, "failed to decode the input buffer because it contained zero raised to a negative "
             "power (0 ** -1)."),
    "modulo by a product with the integer factor 0": (
        lambda pb: objective(pb, [ph(pb, "N"), literal_node(pb, 0), comm(pb, 2, 1, 0),
                                  binop(pb, 2, 0, 2)]),
        PDE, "failed to decode the input buffer because it contained a modulo by zero (the "
             "divisor is a product that folds to the literal 0)."),
    # N * inf * 0: N * inf, then that times 0.
    "modulo by a product that ends in 0": (
        lambda pb: objective(pb, [ph(pb, "N"), literal_node(pb, float("inf")),
                                  literal_node(pb, 0), comm(pb, 2, 0, 1, 2),
                                  binop(pb, 2, 0, 3)]),
        PDE, "failed to decode the input buffer because it contained a modulo by zero (the "
             "divisor is a product that folds to the literal 0)."),
    "modulo by a sum of literals that cancel": (
        lambda pb: objective(pb, [ph(pb, "N"), literal_node(pb, 2.5), literal_node(pb, -2.5),
                                  comm(pb, 1, 1, 2), binop(pb, 2, 0, 3)]),
        PDE, "failed to decode the input buffer because it contained a modulo by zero (the "
             "divisor is a sum that folds to the literal 0)."),
    "modulo of a decision variable": (
        lambda pb: objective(pb, [binary_var(pb), literal_node(pb, 2), binop(pb, 2, 0, 1)]), ME,
        "the modulo op contains a decision variable"),
    "decision variable as an exponent": (
        lambda pb: objective(pb, [binary_var(pb), literal_node(pb, 2), binop(pb, 1, 1, 0)]), ME,
        "the exponent contains a decision variable"),
    "decision variable in a minimum": (
        lambda pb: objective(pb, [literal_node(pb, 2), binary_var(pb), comm(pb, 3, 0, 1)]), ME,
        "the 1-th term contains a decision variable"),
    "decision variable as a subscript": (
        lambda pb: objective(pb, [ph(pb, "a", 1), binary_var(pb), subscript(pb, 0, 1)]), ME,
        "a subscript contains a decision variable"),
    "array bound of other dimensions": (
        lambda pb: objective(pb, [ph(pb, "l", 2), literal_node(pb, 3),
                                  dvar(pb, 2, (2, 0), (1, 1), shape_ids=[1]),
                                  literal_node(pb, 0), subscript(pb, 2, 3)]), ME,
        "the number of dimensions of a lower bound (= 2) must be equal to zero or the number of "
        "an integer variable (= 1)"),
    "empty logical operator": (
        lambda pb: expr_body(pb, [comm(pb, 5)]), PDE,
        "failed to decode the input buffer because it contained a logical operator with fewer "
        "than two terms."),
    "logical operator of one term": (
        lambda pb: expr_body(pb, [literal_node(pb, 1), binop(pb, 3, 0, 0), comm(pb, 6, 1)]), PDE,
        "failed to decode the input buffer because it contained a logical operator with fewer "
        "than two terms."),
    "addition of an empty product": (
        lambda pb: objective(pb, [binary_var(pb), comm(pb, 2), comm(pb, 1, 0, 1)]), PDE, NO_TERMS),
    "empty addition": (lambda pb: objective(pb, [comm(pb, 1)]), PDE, NO_TERMS),
    # Ids may name any node, but no node may reach itself: refused before
    # either reading of an Expr body.
    "operand naming its own node": (lambda pb: objective(pb, [unary(pb, 1, 0)]), PDE, CYCLE),
    "a cycle through two nodes": (
        lambda pb: expr_body(pb, [comm(pb, 1, 1), comm(pb, 1, 0)]), PDE, CYCLE),
    "a cycle through an element's set": (
        lambda pb: objective(pb, [ph(pb, "a", 1), over(pb, "i", 2), subscript(pb, 0, 1)],
                             root=1), PDE, CYCLE),
    "a cycle in a forall list": (
        lambda pb: body(pb, constraint=constraint_msg(
            pb, x_plus_one(pb), x_plus_one(pb),
            forall=pb.ForallList(indices=[pb.Index(element_id=1)],
                                 expr_nodes=[literal_node(pb, 0), over_range(pb, "i", 0, 1)]))),
        PDE, CYCLE),
}


@pytest.mark.parametrize("build, error, message", ERRORS.values(), ids=ERRORS.keys())
def test_read_errors(pb, build, error, message):
    with pytest.raises(error) as info:
        qn.from_protobuf(build(pb))
    assert type(info.value) is error
    assert str(info.value) == message
    if error is PDE:
        assert info.value.args == (message,)


# ---- what the reader rebuilds ---------------------------------------------------------


def test_number_literal_bits(pb):
    assert qn.from_protobuf(expr_body(pb, [pb.ExprNode(number_lit=pb.NumberLit(
        type=2, value=2**64 - 1))])).value == -1
    assert qn.from_protobuf(expr_body(pb, [literal_node(pb, 1.5)])).value == 1.5
    nan = qn.from_protobuf(expr_body(pb, [literal_node(pb, float("nan"))])).value
    assert nan != nan


def test_placeholder_with_dimensions_reads_where_an_array_belongs(pb):
    nodes = [ph(pb, "a", 2), literal_node(pb, 0), subscript(pb, 0, 1, 1),
             pb.ExprNode(array_length=pb.ArrayLength(array_id=0, axis=1)),
             over(pb, "e", 0), over(pb, "f", 4), comm(pb, 1, 2, 3, 5)]
    a = qn.Placeholder("a", ndim=2)
    e = qn.Element("e", belong_to=a)
    f = qn.Element("f", belong_to=e)
    assert qn.is_same(qn.from_protobuf(expr_body(pb, nodes)), a[0, 0] + a.len_at(1) + f)


def test_element_over_a_scalar_runs_from_zero(pb):
    e = qn.from_protobuf(expr_body(pb, [ph(pb, "N"), over(pb, "i", 0)]))
    assert qn.is_same(e, qn.Element("i", belong_to=(0, N)))


@pytest.mark.parametrize("left, right, kind, text", [
    (0, 0, 1, "0 ** 0"), (0.0, 2, 1, "0 ** 2"), (0, 3, 2, "0 % 3"), (5, 2.5, 2, "5 % 2.5"),
])
def test_powers_and_modulos_of_zero_that_divide_by_nothing_read(pb, left, right, kind, text):
    nodes = [literal_node(pb, left), literal_node(pb, right), binop(pb, kind, 0, 1)]
    assert str(qn.from_protobuf(expr_body(pb, nodes))) == text


# ---- stored operations read as the operators build them --------------------------------
#
# A stored tree is written here as nested tuples: ("add", ...), ("mul", ...),
# ("pow", base, exponent), ("mod", left, right), a number for a literal, "x"
# for a binary variable and any other text for a scalar placeholder.

OPS = {"add": 1, "mul": 2, "pow": 1, "mod": 2}
PLACEHOLDERS = {name: qn.Placeholder(name) for name in ("N", "M", "K")}
XB = qn.BinaryVar("x")
INF, NAN = float("inf"), float("nan")


def stored(pb, tree):
    """The nodes of a stored tree, children first, the root last."""
    nodes = []

    def put(t):
        if isinstance(t, tuple):
            ids = [put(c) for c in t[1:]]
            make = comm if t[0] in ("add", "mul") else binop
            nodes.append(make(pb, OPS[t[0]], *ids))
        elif isinstance(t, str):
            nodes.append(binary_var(pb) if t == "x" else ph(pb, t))
        else:
            nodes.append(literal_node(pb, t))
        return len(nodes) - 1

    put(tree)
    return nodes


def has_coefficient(first, rest):
    """Whether factors are in the operators' shape: their one literal first, then a factor that
    is no product. The literal is then a coefficient that the operators folded, unless it is the
    integer 0, which their folding never gives."""
    return (isinstance(first, qn.NumberLit) and bool(rest) and type(rest[0]) is not qn.MulOp
            and not any(isinstance(f, qn.NumberLit) for f in rest)
            and not (first.dtype == qn.DataType.INTEGER and first.value == 0))


def built(tree):
    """The stored tree built by the operators, operand by operand in its order; a coefficient
    0.0, -0.0, 1.0 or 1, which no single product gives, as two literals multiplied in."""
    if isinstance(tree, str):
        return XB if tree == "x" else PLACEHOLDERS[tree]
    if not isinstance(tree, tuple):
        return qn.NumberLit(tree)
    args = [built(t) for t in tree[1:]]
    if tree[0] == "pow":
        return args[0] ** args[1]
    if tree[0] == "mod":
        # A decision variable has no `%`; the arithmetic refuses it in any modulo.
        if args[0] is XB:
            raise ME("the modulo op contains a decision variable")
        return args[0] % args[1]
    first, rest = args[0], args[1:]
    if tree[0] == "mul" and has_coefficient(first, rest) and first.value in (0, 1):
        if first.dtype == qn.DataType.INTEGER:
            a, b = -1, -1
        elif first.value == 0:
            a, b = math.copysign(1e-200, first.value), 1e-200
        else:
            a, b = 2, 0.5
        first, rest = rest[0] * a * b, rest[1:]
    for t in rest:
        first = first + t if tree[0] == "add" else first * t
    return first


def shape(e):
    """A model object as nested tuples, which tell 0 from 0.0 and -0.0, and NaN from nothing
    else."""
    if isinstance(e, qn.NumberLit):
        return repr(e.value)
    if isinstance(e, (qn.AddOp, qn.MulOp)):
        return (type(e).__name__, *map(shape, e.terms))
    if isinstance(e, qn.PowOp):
        return ("PowOp", shape(e.base), shape(e.exponent))
    if isinstance(e, qn.ModOp):
        return ("ModOp", shape(e.left), shape(e.right))
    return repr(e)


def read_objective(pb, tree):
    return qn.from_protobuf(objective(pb, stored(pb, tree))).objective


N_, M_, K_ = PLACEHOLDERS.values()

# The stored tree, and the same built by the operators as written in Python.
AS_BUILT = {
    "sum of literals": (("add", 3, 4), lambda: qn.NumberLit(3) + 4),
    "sum of literals that cancel": (("add", 7, -7), lambda: qn.NumberLit(7) + -7),
    "sum of the literal 0": (("add", 0), lambda: qn.NumberLit(0)),
    "sum with NaN": (("add", NAN, 1), lambda: qn.NumberLit(NAN) + 1),
    "product of literals that give 1": (("mul", 4, 0.25), lambda: qn.NumberLit(4) * 0.25),
    "product of -1": (("mul", -1), lambda: qn.NumberLit(-1)),
    "product of -1 in a product": (("mul", "N", ("mul", -1)), lambda: N_ * -1),
    "product of -1 in a sum": (("add", "N", ("mul", -1)), lambda: N_ - 1),
    "sum after a term": (("add", "N", ("add", "M", "K")), lambda: N_ + (M_ + K_)),
    "sum of a sum and literals": (("add", ("add", "N", 1), -1), lambda: N_ + 1 - 1),
    "powers of one base": (("mul", ("pow", "N", 2), ("pow", "N", 3)), lambda: N_**2 * N_**3),
    "product that ends in 0": (("mul", "N", INF, 0), lambda: N_ * INF * 0),
    "product that starts with 0": (("mul", 0, "N", INF), lambda: qn.NumberLit(0) * N_ * INF),
    "modulo by that product": (("mod", "N", ("mul", ("mul", 0, "N", INF), 0)),
                               lambda: N_ % NAN),
    "integer coefficient 0": (("mul", 0, "N"), lambda: qn.NumberLit(0)),
    "coefficient 0.0": (("mul", 0.0, "N"), lambda: N_ * 1e-200 * 1e-200),
    "coefficient -0.0": (("mul", -0.0, "N", "M"), lambda: N_ * -1e-200 * 1e-200 * M_),
    "coefficient 1.0 before powers": (("mul", 1.0, ("pow", "N", 2), ("pow", "N", 3)),
                                      lambda: 2 * N_**2 * N_**3 * 0.5),
    "coefficient 1": (("mul", 1, "N"), lambda: -(-N_)),
    "quotient by a coefficient 0.0": (("mul", "K", ("pow", ("mul", 0.0, "N"), -1)),
                                      lambda: K_ / (N_ * 1e-200 * 1e-200)),
}


@pytest.mark.parametrize("tree, make", AS_BUILT.values(), ids=AS_BUILT.keys())
def test_stored_operations_read_as_the_operators_build_them(pb, tree, make):
    read, expected = read_objective(pb, tree), make()
    assert shape(read) == shape(expected)
    assert type(read) is type(expected) and str(read) == str(expected)


def random_tree(rng, depth):
    atoms = ["N", "M", "x", 0, 0.0, -0.0, 1, 1.0, -1, 2, 0.5, 1e-200, 1e300, INF, NAN]
    if depth == 0 or rng.random() < 0.3:
        return rng.choice(atoms)
    kind = rng.choice(["add", "mul", "mul", "pow", "mod"])
    count = rng.randint(1, 4) if kind in ("add", "mul") else 2
    return (kind, *(random_tree(rng, depth - 1) for _ in range(count)))


def outcome(read):
    """What reading gives: the shape of the result, or what the error says."""
    try:
        return "read", shape(read())
    except (ZeroDivisionError, PDE) as e:
        # Python's ZeroDivisionError, the reader's refusal of the bytes.
        for kind in ("power", "modulo"):
            if kind in str(e):
                return "divides by zero", kind
        raise
    except ME as e:
        return "refused", str(e)


# Hand-built trees: the reader refuses what the operators refuse when they
# build the same tree in the same order, and reads the rest as they build it.
def test_random_stored_trees_read_as_the_operators_build_them(pb):
    rng = random.Random(48)
    seen = set()
    for _ in range(3000):
        tree = random_tree(rng, 3)
        got, expected = outcome(lambda: read_objective(pb, tree)), outcome(lambda: built(tree))
        assert got == expected, tree
        seen.add(got[0])
    assert seen == {"read", "divides by zero", "refused"}


def random_model(rng, depth):
    atoms = [N_, M_, K_, 0, 0.0, -0.0, 1, 1.0, -1, 2, 3, 0.5, 1e-200, -1e-200, 1e300, 2.0**62,
             INF, NAN]
    if depth == 0 or rng.random() < 0.25:
        atom = rng.choice(atoms)
        return atom if isinstance(atom, qn.Placeholder) else qn.NumberLit(atom)
    op = rng.choice(["+", "-", "*", "*", "/", "%", "**", "neg"])
    left = random_model(rng, depth - 1)
    if op == "neg":
        return -left
    right = random_model(rng, depth - 1)
    return {"+": operator.add, "-": operator.sub, "*": operator.mul, "/": operator.truediv,
            "%": operator.mod, "**": operator.pow}[op](left, right)


# Whatever the operators build reads back as it was, tiny, huge and signed
# zero literals included (N * 1e-200 * 1e-200 holds the coefficient 0.0).
def test_random_models_built_by_the_operators_read_back():
    rng = random.Random(48)
    read = 0
    for _ in range(4000):
        try:
            model = random_model(rng, 4)
        except (ZeroDivisionError, ME):
            continue
        back = round_trip(model)
        assert shape(back) == shape(model) and type(back) is type(model), str(model)
        read += 1
    assert read > 2000


# sum((i, i < m), x[i]) with an m that divides by zero: refused, where reading
# it would leave a condition that no i meets.
@pytest.mark.parametrize("m, message", [
    # 0 ** ((-1)), its nodes from id 5 on.
    (lambda pb: [literal_node(pb, -1), comm(pb, 1, 5), comm(pb, 1, 6), binop(pb, 1, 1, 7)],
     "zero raised to a negative power (0 ** -1)."),
    # N % (0 * N), which is N % 0.
    (lambda pb: [comm(pb, 2, 1, 0), comm(pb, 1, 5), binop(pb, 2, 0, 6)],
     "a modulo by zero (the divisor is a sum that folds to the literal 0)."),
], ids=["power", "modulo"])
def test_condition_that_divides_by_zero_is_refused(pb, m, message):
    nodes = [ph(pb, "N"), literal_node(pb, 0), over_range(pb, "i", 1, 0),
             binary_var(pb, shape_ids=[0]), subscript(pb, 3, 2)] + m(pb)
    nodes += [binop(pb, 5, 2, len(nodes) - 1), pb.ExprNode(reduction_op=pb.ReductionOp(
        kind=1, index=pb.Index(element_id=2, condition_id=len(nodes)), operand_id=4))]
    with pytest.raises(PDE) as info:
        qn.from_protobuf(objective(pb, nodes))
    assert str(info.value) == "failed to decode the input buffer because it contained " + message


@pytest.mark.parametrize("bounds", [((5, 9), (7, 8)), ((1, 0), (1, 0))],
                         ids=["past the end", "naming the variable"])
def test_binary_variable_ignores_its_bounds(pb, bounds):
    var = qn.from_protobuf(expr_body(pb, [dvar(pb, 1, *bounds)]))
    assert qn.is_same(var, qn.BinaryVar("x"))


def test_builders_gather_literals(pb):
    add = qn.from_protobuf(expr_body(pb, [binary_var(pb), literal_node(pb, 2),
                                          literal_node(pb, 3), comm(pb, 1, 0, 1, 2)]))
    assert [str(t) for t in add.terms] == ["x", "5"]
    minimum = qn.from_protobuf(expr_body(pb, [literal_node(pb, 2), literal_node(pb, 3),
                                              comm(pb, 3, 0, 1)]))
    assert [str(t) for t in minimum.terms] == ["2", "3"]


def test_comparison_body_reads_as_a_condition(pb):
    c = qn.from_protobuf(expr_body(pb, [binary_var(pb), literal_node(pb, 1), binop(pb, 3, 0, 1)]))
    assert type(c) is qn.EqualOp
    assert qn.is_same(c, qn.BinaryVar("x") == 1)


def test_constraint_forall_list_absent_or_empty(pb):
    for forall in (None, pb.ForallList()):
        c = qn.from_protobuf(body(pb, constraint=constraint_msg(
            pb, x_plus_one(pb), expr_msg(pb, [literal_node(pb, 0)]), sense=2, forall=forall)))
        assert c.forall == [] and c.sense == qn.ConstraintSense.LESS_THAN_EQUAL


def test_problem_keys_and_constraint_names_may_differ(pb):
    c = constraint_msg(pb, x_plus_one(pb), expr_msg(pb, [literal_node(pb, 0)]), name="c2")
    p = qn.from_protobuf(problem_body(pb, sense=2, constraints=[("c1", c)]))
    assert list(p.constraints) == ["c1"]
    assert p.constraints["c1"].name == "c2"
    assert p.sense == qn.ProblemSense.MAXIMIZE


A0, A1 = qn.Placeholder("A"), qn.Placeholder("A", ndim=1)
X3, XI = qn.BinaryVar("x", shape=[3]), qn.IntegerVar("x", lower_bound=0, upper_bound=3)
NAN = float("nan")
X_NAN1 = qn.IntegerVar("x", lower_bound=NAN, upper_bound=1)
X_NAN2 = qn.IntegerVar("x", lower_bound=NAN, upper_bound=2)


# Parts of a problem written apart and put into one message are held to the
# check of `+=`: a name that stands for two placeholders or decision variables
# is refused as Python refuses it, not left to fail at evaluation.
@pytest.mark.parametrize("objective, constraint, penalty, name", [
    (A0 * X3[0], A1[0] * X3[0] <= 1, None, "A"),
    (X3[0], X3[0] + X3[1] <= 1, (XI - 1) ** 2, "x"),
    (A0 * X3[0], A0 + X3[1] <= A1[1], None, "A"),
    (X_NAN1, X_NAN2 <= 1, None, "x"),
], ids=["objective and constraint", "constraint and penalty term", "sides of a constraint",
        "variables with NaN bounds"])
def test_stored_problem_is_held_to_the_name_check(pb, objective, constraint, penalty, name):
    message = pb.Problem(name="p", sense=1)
    message.objective_function.CopyFrom(decode(pb, qn.to_protobuf(objective)).expr)
    message.constraints["c"].CopyFrom(
        decode(pb, qn.to_protobuf(qn.Constraint("c", constraint))).constraint)
    if penalty is not None:
        message.custom_penalty_terms["p"].CopyFrom(decode(
            pb, qn.to_protobuf(qn.CustomPenaltyTerm("p", penalty))).custom_penalty_term)
    expected = DUPLICATED + name
    with pytest.raises(ME, match=re.escape(expected)):
        qn.from_protobuf(body(pb, problem=message))
    with pytest.raises(ME, match=re.escape(expected)):
        problem = qn.Problem("p")
        problem += objective
        problem += qn.Constraint("c", constraint)
        if penalty is not None:
            problem += qn.CustomPenaltyTerm("p", penalty)


# A stored variable is recognised as itself in every part of a problem, however
# its bounds compare (NaN equals nothing): each part is stored apart, and the
# reader makes one record of the variable's stored tree.
@pytest.mark.parametrize("make", [
    lambda: qn.IntegerVar("x", lower_bound=NAN, upper_bound=1),
    lambda: qn.ContinuousVar("x", lower_bound=0, upper_bound=NAN),
    lambda: qn.IntegerVar("x", lower_bound=N + NAN, upper_bound=1),
    lambda: qn.ContinuousVar("x", shape=[N], lower_bound=NAN, upper_bound=1)[0],
], ids=["lower", "upper", "bound-expression", "subscripted"])
def test_a_variable_with_a_nan_bound_reads_back(make):
    x = make()
    p = qn.Problem("p")
    p += qn.Constraint("c", x <= x)
    p += x + 1
    p += qn.Constraint("d", x >= 0)
    p += qn.CustomPenaltyTerm("q", x * x)
    read = qn.from_protobuf(qn.to_protobuf(p))
    assert str(read.objective) == str(p.objective)
    assert [str(c) for c in read.constraints.values()] == [str(c) for c in p.constraints.values()]
    # the read problem goes on with its variable
    read += qn.Constraint("e", read.constraints["d"].left <= 1)
    again = qn.from_protobuf(qn.to_protobuf(read))
    assert list(again.constraints) == ["c", "d", "e"]


# Each addition to a problem compares its elements among themselves only, so
# that `i` may name the index of every sum; the stored objective does not
# record where one addition ended, and its elements are compared within each
# of its terms.
def test_an_objective_whose_terms_reuse_an_element_name_reads_back():
    x = qn.BinaryVar("x", shape=[5])
    i, i2 = qn.Element("i", belong_to=3), qn.Element("i", belong_to=4)
    p = qn.Problem("p")
    p += qn.sum(i, x[i])
    p += qn.sum(i2, x[i2])
    read = round_trip(p)
    assert str(read.objective) == str(p.objective)
    assert instance_content(read) == instance_content(p)


def instance_content(problem, data=None):
    """What the compiled instance holds (its bytes may differ: ommx writes a
    constraint's parameters in no fixed order)."""
    instance = qn.Interpreter(data or {}).eval_problem(problem)
    return (
        instance.sense,
        {v.id: (v.kind, v.bound.lower, v.bound.upper, v.name, v.subscripts)
         for v in instance.decision_variables},
        instance.objective.terms,
        {c.id: (c.equality, c.function.terms, c.name, c.subscripts, c.parameters)
         for c in instance.constraints},
    )  # fmt: skip


def element_reusing_part(rng):
    """A part whose sums run over elements named i and j, each over a range
    of its own size."""
    xs = qn.BinaryVar("x", shape=[6])
    ys = qn.IntegerVar("y", shape=[6, 6], lower_bound=0, upper_bound=3)
    ei, ej = (qn.Element(name, belong_to=rng.randint(1, 6)) for name in "ij")
    k = rng.randrange(4)
    kind = rng.choice(["objective", "objective", "constraint", "family", "penalty"])
    if kind == "objective":
        return rng.choice([
            lambda: qn.sum(ei, (k + 1) * xs[ei]),
            lambda: qn.sum([ei, (ej, ej != ei)], ys[ei, ej]) + xs[k],
            lambda: 2 * qn.sum(ei, qn.sum(ej, ys[ei, ej])),
        ])()
    if kind == "constraint":
        return qn.Constraint(f"c{k}", qn.sum(ei, xs[ei]) + qn.sum(ej, ys[ej, ej]) <= k + 1)
    if kind == "family":
        return qn.Constraint(f"f{k}", qn.sum(ej, ys[ei, ej]) >= 1, forall=ei)
    return qn.CustomPenaltyTerm(f"p{k}", (qn.sum(ei, xs[ei]) - 1) ** 2)


def test_problems_added_to_with_reused_element_names_read_back():
    rng = random.Random(55)
    compiled = 0
    for _ in range(150):
        p = qn.Problem("p", sense=rng.choice([qn.ProblemSense.MINIMIZE, qn.ProblemSense.MAXIMIZE]))
        for _ in range(rng.randint(2, 6)):
            p += element_reusing_part(rng)
        read = round_trip(p)
        assert str(read.objective) == str(p.objective)
        for ours, theirs in [(read.constraints, p.constraints),
                             (read.custom_penalty_terms, p.custom_penalty_terms)]:
            assert {k: str(v) for k, v in ours.items()} == {k: str(v) for k, v in theirs.items()}
        # The interpreter compiles no penalty terms yet.
        if not p.custom_penalty_terms:
            assert instance_content(read) == instance_content(p)
            compiled += 1
    assert compiled > 50


@pytest.mark.parametrize("make", [
    lambda i, i2: qn.sum(i, X3[i] * qn.sum(i2, X3[i2])),
    lambda i, i2: qn.Constraint("c", qn.sum(i, X3[i]) + qn.sum(i2, X3[i2]) <= 1),
    lambda i, i2: qn.CustomPenaltyTerm("c", qn.sum(i, X3[i]) * qn.sum(i2, X3[i2])),
], ids=["one objective term", "constraint", "penalty term"])
def test_two_elements_of_one_name_within_one_stored_part_are_refused(pb, make):
    i, i2 = qn.Element("i", belong_to=2), qn.Element("i", belong_to=3)
    part = make(i, i2)
    p = qn.Problem("p")
    with pytest.raises(ME, match=re.escape(DUPLICATED + "i")):
        p += part
    message = pb.Problem(name="p", sense=1)
    stored = decode(pb, qn.to_protobuf(part))
    if isinstance(part, qn.Constraint):
        message.objective_function.CopyFrom(decode(pb, qn.to_protobuf(X3[0])).expr)
        message.constraints["c"].CopyFrom(stored.constraint)
    elif isinstance(part, qn.CustomPenaltyTerm):
        message.objective_function.CopyFrom(decode(pb, qn.to_protobuf(X3[0])).expr)
        message.custom_penalty_terms["c"].CopyFrom(stored.custom_penalty_term)
    else:
        message.objective_function.CopyFrom(stored.expr)
    with pytest.raises(ME, match=re.escape(DUPLICATED + "i")):
        qn.from_protobuf(body(pb, problem=message))


def test_unknown_fields_are_skipped(pb):
    data = qn.to_protobuf(full_problem())
    extra = b"\x78\x05"  # field 15, varint 5
    assert qn.is_same(qn.from_protobuf(data + extra), full_problem())


def test_buffer_types():
    data = qn.to_protobuf(z + 1)
    assert qn.is_same(qn.from_protobuf(buf=bytearray(data)), z + 1)
    assert qn.is_same(qn.from_protobuf(qn.to_protobuf(obj=z + 1)), z + 1)
    with pytest.raises(TypeError) as info:
        qn.from_protobuf(memoryview(data))
    assert str(info.value) == (
        "argument 'buf': 'memoryview' object cannot be converted to '`bytes` or `bytearray`'")
    with pytest.raises(TypeError):
        qn.from_protobuf()


@pytest.mark.parametrize("obj, type_name", [("x", "str"), (None, "NoneType"),
                                           (a2, "Placeholder")])
def test_to_protobuf_refuses_other_objects(obj, type_name):
    with pytest.raises(TypeError) as info:
        qn.to_protobuf(obj)
    assert str(info.value) == (
        "argument 'obj': failed to extract enum SerializableObject ('Problem | Constraint | "
        "CustomPenaltyTerm | Expression | ConditionalExpr')\n"
        f"- variant Problem (Problem): TypeError: '{type_name}' object cannot be converted to "
        "'Problem'\n"
        f"- variant Constraint (Constraint): TypeError: '{type_name}' object cannot be converted "
        "to 'Constraint'\n"
        f"- variant CustomPenaltyTerm (CustomPenaltyTerm): TypeError: '{type_name}' object cannot "
        "be converted to 'CustomPenaltyTerm'\n"
        "- variant Expression (Expression): TypeError: failed to convert into expression.\n"
        "- variant ConditionalExpr (ConditionalExpr): TypeError: failed to convert into a "
        "conditional expression.")


def renumbered(n, new_id):
    """Changes every id that the node names by `new_id`."""
    kind = n.WhichOneof("kind")
    m = getattr(n, kind) if kind else None
    ids = {"array_length": ["array_id"], "unary_op": ["operand_id"],
           "binary_op": ["left_id", "right_id"], "subscript": ["variable_id"],
           "reduction_op": ["operand_id"]}.get(kind, [])
    for field in ids:
        setattr(m, field, new_id[getattr(m, field)])
    lists = {"decision_var": "shape_ids", "commutative_op": "term_ids",
             "subscript": "subscript_ids"}
    if kind in lists:
        getattr(m, lists[kind])[:] = [new_id[k] for k in getattr(m, lists[kind])]
    if kind == "decision_var":
        for bound in ("lower_bound", "upper_bound"):
            if m.HasField(bound):
                getattr(m, bound).bound_id = new_id[getattr(m, bound).bound_id]
    elif kind == "element" and m.HasField("range"):
        m.range.start_id, m.range.end_id = new_id[m.range.start_id], new_id[m.range.end_id]
    elif kind == "element":
        m.bound.bound_id = new_id[m.bound.bound_id]
    elif kind == "reduction_op":
        renumber_index(m.index, new_id)


def renumber_index(index, new_id):
    index.element_id = new_id[index.element_id]
    if index.HasField("condition_id"):
        index.condition_id = new_id[index.condition_id]


def shuffled(nodes, rng):
    """Puts the nodes of an arena in a random order; the new id of each old id."""
    order = list(range(len(nodes)))
    rng.shuffle(order)
    new_id = {old: new for new, old in enumerate(order)}
    out = [type(nodes[old])() for old in order]
    for n, old in zip(out, order):
        n.CopyFrom(nodes[old])
        renumbered(n, new_id)
    del nodes[:]
    nodes.extend(out)
    return new_id


def shuffle_arenas(problem, rng):
    def expr(e):
        e.root_id = shuffled(e.expr_nodes, rng)[e.root_id]

    def forall(f):
        new_id = shuffled(f.expr_nodes, rng)
        for index in f.indices:
            renumber_index(index, new_id)

    expr(problem.objective_function)
    for c in problem.constraints.values():
        expr(c.left)
        expr(c.right)
        forall(c.forall_list)
    for t in problem.custom_penalty_terms.values():
        expr(t.term)
        forall(t.forall_list)


@pytest.mark.parametrize("seed", range(4))
def test_ids_may_name_nodes_in_any_order(pb, seed):
    h = decode(pb, qn.to_protobuf(full_problem()))
    shuffle_arenas(h.problem, random.Random(seed))
    nodes = h.problem.objective_function.expr_nodes
    assert any(n.WhichOneof("kind") == "subscript" and n.subscript.variable_id > k
               for k, n in enumerate(nodes))
    assert qn.is_same(qn.from_protobuf(h.SerializeToString()), full_problem())


# ---- the wire format ---------------------------------------------------------------------
#
# Messages written byte by byte: the reader follows the protobuf wire format
# as libprotobuf does (which the generated Python classes confirm for every
# valid fixture), and refuses what it refuses.


def varint(n):
    out = bytearray()
    while n >= 0x80:
        out.append(n & 0x7F | 0x80)
        n >>= 7
    out.append(n)
    return bytes(out)


def key(field, wire_type):
    return varint(field << 3 | wire_type)


def vf(field, value):
    """A varint field."""
    return key(field, 0) + varint(value)


def ld(field, *parts):
    """A length-delimited field holding the parts."""
    payload = b"".join(parts)
    return key(field, 2) + varint(len(payload)) + payload


def packed(field, *ids):
    return ld(field, *map(varint, ids))


def header(*body):
    return vf(2, 1) + b"".join(body)


def expr6(root, *nodes):
    """An Expr body: node fields of the form ld(n, member)."""
    return ld(6, vf(2, root) if root else b"", *(ld(3, n) for n in nodes))


PH_N = ld(2, ld(1, b"N"))
INT_3 = ld(1, vf(1, 2), vf(2, 3))
X = ld(3, vf(1, 1), ld(2, b"x"))

# A group of unknown fields nested `depth` deep.
def groups(depth, field=15):
    return key(field, 3) * depth + key(field, 4) * depth


UNKNOWN = vf(15, 7) + key(16, 1) + bytes(8) + ld(17, b"\xff\xfe") + key(18, 5) + bytes(4) + \
    key(19, 3) + vf(1, 1) + groups(3) + key(19, 4)

# (variant, the same message in its plain form)
ENCODINGS = {
    "ids as single varints": (
        header(expr6(2, X, INT_3, ld(7, vf(1, 1), vf(2, 0), vf(2, 1)))),
        header(expr6(2, X, INT_3, ld(7, vf(1, 1), packed(2, 0, 1))))),
    "ids packed in parts and mixed": (
        header(expr6(3, X, INT_3, PH_N, ld(7, vf(1, 1), packed(2, 0), vf(2, 1), packed(2, 2)))),
        header(expr6(3, X, INT_3, PH_N, ld(7, vf(1, 1), packed(2, 0, 1, 2))))),
    "a field given twice keeps its last value": (
        header(expr6(0, X, INT_3, PH_N) + ld(6, vf(2, 2))),
        header(expr6(2, X, INT_3, PH_N))),
    "a member given twice is merged": (
        header(expr6(0, ld(1, vf(1, 2)) + ld(1, vf(2, 3)))),
        header(expr6(0, INT_3))),
    "a member replaces another one": (
        header(expr6(0, PH_N + INT_3)),
        header(expr6(0, INT_3))),
    "a range replaces a bound": (
        header(expr6(2, PH_N, INT_3, ld(8, ld(1, b"i"), ld(3, vf(2, 0)), ld(4, vf(2, 1))))),
        header(expr6(2, PH_N, INT_3, ld(8, ld(1, b"i"), ld(4, vf(2, 1)))))),
    "a reduction's index is merged": (
        header(expr6(4, INT_3, PH_N, ld(8, ld(1, b"i"), ld(4, vf(2, 1))),
                     ld(6, vf(1, 4), vf(2, 2)),
                     ld(10, vf(1, 1), ld(2, vf(1, 2)), ld(2, vf(2, 3)), vf(3, 2)))),
        header(expr6(4, INT_3, PH_N, ld(8, ld(1, b"i"), ld(4, vf(2, 1))),
                     ld(6, vf(1, 4), vf(2, 2)),
                     ld(10, vf(1, 1), ld(2, vf(1, 2), vf(2, 3)), vf(3, 2))))),
    "the body replaces another one": (
        header(ld(3, vf(3, 1)), expr6(0, PH_N)),
        header(expr6(0, PH_N))),
    "unknown fields of every wire type": (
        UNKNOWN + header(ld(6, UNKNOWN, ld(3, UNKNOWN, ld(2, ld(1, b"N"), UNKNOWN), UNKNOWN))),
        header(expr6(0, PH_N))),
    "a map key given twice": (
        header(ld(3, vf(3, 1), ld(4, ld(3, INT_3)),
                  ld(5, ld(1, b"c"), ld(2, ld(2, b"wrong"))),
                  ld(5, ld(1, b"c"), ld(2, ld(2, b"c"), vf(3, 1), ld(4, ld(3, X)),
                                        ld(5, ld(3, INT_3)))))),
        header(ld(3, vf(3, 1), ld(4, ld(3, INT_3)),
                  ld(5, ld(1, b"c"), ld(2, ld(2, b"c"), vf(3, 1), ld(4, ld(3, X)),
                                        ld(5, ld(3, INT_3))))))),
}


@pytest.mark.parametrize("variant, plain", ENCODINGS.values(), ids=ENCODINGS.keys())
def test_encodings_of_one_message_read_alike(pb, variant, plain):
    message = decode(pb, variant)
    message.DiscardUnknownFields()
    assert message == decode(pb, plain)
    assert qn.is_same(qn.from_protobuf(variant), qn.from_protobuf(plain))


def test_groups_nest_up_to_100_levels_below_the_header():
    plain = header(expr6(0, PH_N))
    # A group in the header is one level below it; one in a node's member, four.
    assert qn.is_same(qn.from_protobuf(plain + groups(100)), N)
    assert qn.is_same(qn.from_protobuf(header(expr6(0, ld(2, ld(1, b"N"), groups(97))))), N)
    for data in (plain + groups(101), header(expr6(0, ld(2, ld(1, b"N"), groups(98))))):
        with pytest.raises(PDE) as info:
            qn.from_protobuf(data)
        assert str(info.value) == NOT_A_MESSAGE


NOT_A_MESSAGE = ("failed to decode the input buffer because it did not contain a valid Protobuf "
                 "message.")

# Bytes that are no Header message.
MALFORMED = {
    "truncated varint": header(b"\x10\x80"),
    "varint of eleven bytes": b"\x10" + b"\x80" * 10 + b"\x01",
    "varint above 64 bits": b"\x10" + b"\xff" * 9 + b"\x02",
    "key above 32 bits": varint(1 << 35) + b"\x00",
    "field number 0": b"\x00\x00",
    "wire type 6": key(15, 6),
    "wire type 7": key(15, 7),
    "end of a group never started": key(15, 4),
    "group ended by another field": key(15, 3) + key(16, 4),
    "group without end": key(15, 3) + vf(1, 1),
    "length past the end": key(6, 2) + varint(10) + b"\x00",
    "length past its message": header(ld(6, key(1, 2) + varint(5) + b"ab")),
    "end of a group outside it": header(ld(6, key(15, 3), ld(3, PH_N + key(15, 4)))),
    # Text that is not UTF-8, also in a field that is never read.
    "name not UTF-8": header(expr6(0, ld(2, ld(1, b"N\xff")))),
    "overlong form in an id": ld(1, b"\xc0\x80") + header(expr6(0, PH_N)),
    "surrogate in a map key": header(ld(3, vf(3, 1), ld(5, ld(1, b"\xed\xa0\x80")))),
    "code point past U+10FFFF": header(expr6(0, ld(2, ld(1, b"\xf4\x90\x80\x80")))),
    # Known fields with another wire type than their own.
    "version length-delimited": ld(2, b"\x01") + expr6(0, PH_N),
    "value of a literal as fixed64": header(expr6(0, ld(1, vf(1, 1), key(2, 1) + bytes(8)))),
    "name as a varint": header(expr6(0, ld(2, vf(1, 5)))),
    "root id as fixed32": header(ld(6, key(2, 5) + bytes(4), ld(3, PH_N))),
    "node as a varint": header(ld(6, vf(3, 0))),
    "member as a varint": header(expr6(0, vf(2, 0))),
    "ids as fixed64": header(expr6(1, PH_N, ld(7, vf(1, 3), key(2, 1) + bytes(8)))),
    "condition id length-delimited": header(ld(4, vf(3, 1), ld(6, ld(1, ld(1, b"\x00"))))),
    "kind as a group": header(expr6(0, ld(5, key(1, 3) + key(1, 4)))),
    "map entry as a varint": header(ld(3, vf(3, 1), vf(5, 1))),
}


@pytest.mark.parametrize("data", MALFORMED.values(), ids=MALFORMED.keys())
def test_malformed_bytes_are_refused_quietly(capfd, data):
    with pytest.raises(PDE) as info:
        qn.from_protobuf(data)
    assert str(info.value) == NOT_A_MESSAGE
    assert capfd.readouterr() == ("", "")


# ---- bytes that are no model ---------------------------------------------------------------


@pytest.mark.parametrize("operands_first", [True, False], ids=["operands first", "parents first"])
def test_shared_nodes_are_rebuilt_once(pb, operands_first):
    # Each level names the one below twice: 2**21 nodes when expanded.
    levels = 20
    if operands_first:
        nodes = [ph(pb, "N")] + [comm(pb, 3, k, k) for k in range(levels)]
    else:
        nodes = [comm(pb, 3, k + 1, k + 1) for k in range(levels)] + [ph(pb, "N")]
    e = qn.from_protobuf(objective(pb, nodes, root=levels if operands_first else 0)).objective
    assert len(decode(pb, qn.to_protobuf(e)).expr.expr_nodes) == levels + 1


TOO_LARGE = ("failed to decode the input buffer because the expressions it describes hold more "
             "than 33554432 nodes.")


@pytest.mark.parametrize("levels", [29, 60])
def test_small_message_of_a_huge_tree_is_refused(pb, levels):
    # Each addition names the one below twice: 2**(levels + 1) - 1 nodes in a
    # message of a few hundred bytes.
    nodes = [ph(pb, "N")] + [comm(pb, 1, k, k) for k in range(levels)]
    with pytest.raises(PDE) as info:
        qn.from_protobuf(expr_body(pb, nodes))
    assert str(info.value) == TOO_LARGE


def test_trees_that_print_in_a_second_read_back():
    e = N
    for _ in range(24):
        e = qn.min(e, e)
    # 2**25 - 1 nodes: the most a short message may describe.
    assert type(qn.from_protobuf(qn.to_protobuf(e))) is qn.MinOp
    with pytest.raises(PDE) as info:
        qn.from_protobuf(qn.to_protobuf(qn.min(e, e)))
    assert str(info.value) == TOO_LARGE


def test_the_budget_counts_every_tree_of_the_message(pb):
    # 2**20 nodes per constraint side, 2**26 in all.
    shared = [ph(pb, "N")] + [comm(pb, 3, k, k) for k in range(19)]
    side = expr_msg(pb, shared + [binary_var(pb), comm(pb, 1, 19, 20)])
    assert qn.from_protobuf(body(pb, constraint=constraint_msg(pb, side, side))).name == "c"
    constraints = [(f"c{k}", constraint_msg(pb, side, side, name=f"c{k}")) for k in range(32)]
    with pytest.raises(PDE) as info:
        qn.from_protobuf(problem_body(pb, constraints=constraints))
    assert str(info.value) == TOO_LARGE


def test_long_subscript_chain_reads_in_linear_memory(pb, tmp_path):
    # T[0][0]...[0]: each subscript names the one before as its variable.
    depth = 20_000
    nodes = [ph(pb, "T", depth), literal_node(pb, 0), subscript(pb, 0, 1)]
    nodes += [subscript(pb, k, 1) for k in range(2, depth + 1)]
    path = tmp_path / "chain.pb"
    path.write_bytes(expr_body(pb, nodes))
    # The peak size of a fresh process, before and after the reading.
    script = f"""
import resource
import quennic as qn
data = open({str(path)!r}, "rb").read()
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
e = qn.from_protobuf(data)
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(type(e).__name__, len(e.subscripts), (after - before) // 1024)
"""
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         check=True).stdout.split()
    assert out[:2] == ["Subscript", str(depth)]
    assert int(out[2]) < 100, f"the reading took {out[2]} MiB"


DEPTH = 100_000


def sum_chain():
    e = z
    for _ in range(DEPTH):
        e = qn.sum(i, e)
    return e


def power_chain():
    e = qn.NumberLit(2)
    for _ in range(DEPTH):
        e = e ** 2
    return e


def element_chain():
    e = qn.Element("e", belong_to=qn.Placeholder("a", ndim=DEPTH))
    for _ in range(DEPTH - 1):
        e = qn.Element("e", belong_to=e)
    return e + 1


@pytest.mark.parametrize("make", [sum_chain, power_chain, element_chain],
                         ids=lambda m: m.__name__)
def test_deep_trees_round_trip(pb, make):
    tree = make()
    data = qn.to_protobuf(tree)
    assert len(decode(pb, data).expr.expr_nodes) <= 2 * DEPTH + 5
    assert type(qn.from_protobuf(data)) is type(tree)


def test_deep_hand_built_chain_is_read(pb):
    nodes = [literal_node(pb, 1)] + [unary(pb, 1, k) for k in range(DEPTH)]
    assert type(qn.from_protobuf(expr_body(pb, nodes))) is qn.AbsOp
    # A problem's objective is walked by the name check, as `+=` walks it,
    # with a stack of its own.
    assert type(qn.from_protobuf(objective(pb, nodes)).objective) is qn.AbsOp


# 0 ** (((...(b)...))), sums of one term DEPTH deep: each is its term, so b = -1
# is refused and b = N reads as 0 ** N.
@pytest.mark.parametrize("bottom, refused", [(-1, True), ("N", False)], ids=["-1", "N"])
def test_deeply_nested_sums_fold(pb, bottom, refused):
    nodes = [literal_node(pb, 0), ph(pb, bottom) if bottom == "N" else literal_node(pb, bottom)]
    nodes += [comm(pb, 1, k) for k in range(1, DEPTH + 1)] + [binop(pb, 1, 0, DEPTH + 1)]
    if not refused:
        assert qn.is_same(qn.from_protobuf(objective(pb, nodes)).objective, 0 ** N)
        return
    with pytest.raises(PDE) as info:
        qn.from_protobuf(objective(pb, nodes))
    assert str(info.value) == ("failed to decode the input buffer because it contained zero "
                               "raised to a negative power (0 ** -1).")


# A divisor whose tree has 2^23 leaves, shared in the bytes, that folds to 0:
# refused at the cost of reading its 24 nodes, without printing it (which
# takes seconds).
def test_refusing_a_huge_shared_divisor_costs_what_reading_it_costs(pb):
    nodes = [ph(pb, "N")] + [comm(pb, 4, k, k) for k in range(23)]
    nodes += [literal_node(pb, 0), comm(pb, 2, 23, 24), binop(pb, 2, 0, 25)]
    data = objective(pb, nodes)
    start = time.process_time()
    for _ in range(5):
        with pytest.raises(PDE) as info:
            qn.from_protobuf(data)
    assert time.process_time() - start < 0.5
    assert str(info.value) == ("failed to decode the input buffer because it contained a "
                               "modulo by zero (the divisor is a product that folds to the "
                               "literal 0).")


@pytest.fixture(scope="session")
def large_model(pb, tmp_path_factory):
    """A file of the bytes of a problem of 400 constraints, each a sum of 1000
    terms (k + 0.5) * x[k] (20 MB), made of one constraint's message."""
    x = qn.BinaryVar("x", shape=[1000])
    one = decode(pb, qn.to_protobuf(qn.Constraint("c", sum((k + 0.5) * x[k] for k in range(1000))
                                                  <= 1))).constraint
    p = pb.Problem(name="large", sense=1, objective_function=one.left)
    for k in range(400):
        c = p.constraints[f"c{k}"]
        c.CopyFrom(one)
        c.name = f"c{k}"
    path = tmp_path_factory.mktemp("large") / "model.pb"
    path.write_bytes(body(pb, problem=p))
    return path


def test_ctrl_c_stops_a_read_at_once(large_model):
    outcome, seconds = interrupted_load("from_protobuf", str(large_model), after=None,
                                        given="bytes")
    assert outcome == "loaded"
    # Sent a tenth of the reading's time into it (a tenth of its CPU time at
    # most), the signal ends it long before it would end.
    outcome, rest = interrupted_load("from_protobuf", str(large_model), after=seconds / 10,
                                     given="bytes")
    assert outcome == "KeyboardInterrupt"
    assert rest < seconds / 3, (rest, seconds)


def test_a_bytearray_that_a_signal_handler_empties_is_read_as_it_was_given(large_model):
    data = bytearray(large_model.read_bytes())
    emptied = []

    def empty(signum, frame):
        emptied.append(len(data))
        del data[:]

    previous = signal.signal(signal.SIGALRM, empty)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.02)
        problem = qn.from_protobuf(data)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert emptied == [large_model.stat().st_size]
    assert len(problem.constraints) == 400


def test_random_bytes_raise_errors_only():
    rng = random.Random(15)
    for _ in range(2000):
        data = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 64)))
        try:
            qn.from_protobuf(data)
        except (PDE, ME, ValueError):
            pass


def test_every_truncation_of_a_model_raises_or_reads():
    data = qn.to_protobuf(full_problem())
    for end in range(len(data)):
        try:
            qn.from_protobuf(data[:end])
        except (PDE, ME, ValueError):
            pass


def test_other_messages_are_refused():
    instance = qn.Interpreter({"N": 2}).eval_problem(qn.Problem("p"))
    with pytest.raises(PDE):
        qn.from_protobuf(instance.to_bytes())
