"""Writes the seeds of the model_reader harness: the models of examples/ and a
few objects of every kind, serialised with to_protobuf, and operations of
literals alone, which no model holds (the arithmetic folds them), built
message by message.

Run with the package under test importable and protoc on the path:
    PYTHONPATH=build/dev-<name>/pkg python3 tests/fuzz/make_model_seeds.py
"""

import importlib
import pathlib
import runpy
import struct
import subprocess
import sys
import tempfile

import quennic as qn

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "tests" / "fuzz" / "seeds"
PROTO = ROOT / "src" / "serialize" / "proto" / "model.proto"


def objects():
    for name in ("knapsack", "tsp"):
        yield name, runpy.run_path(str(ROOT / "examples" / f"{name}.py"))["problem"]
    N = qn.Placeholder("N")
    a = qn.Placeholder("a", ndim=2)
    i = qn.Element("i", belong_to=N)
    r = qn.Element("r", belong_to=a)
    x = qn.IntegerVar("x", shape=[N], lower_bound=qn.Placeholder("l", ndim=1), upper_bound=N)
    y = qn.SemiContinuousVar("y", shape=[N, 2], lower_bound=a, upper_bound=a[0, 0])
    yield "expression", qn.sum((i, (i != 2) & (i < N)), x[i] * (qn.abs(r.len_at(0)) % 3) + y[i, 0])
    yield "condition", (N >= 1) ^ ((N % 2 == 0) | (N < 9))
    yield "constraint", qn.Constraint("c", x[i] ** 2 <= a[i, 0], forall=[(i, i > 0)])
    yield "penalty", qn.CustomPenaltyTerm("p", qn.min(N, 3) * x[i], forall=i)
    # A variable that equals nothing, itself included, in every part.
    z = qn.ContinuousVar("z", lower_bound=N + float("nan"), upper_bound=1)
    problem = qn.Problem("nan_bound")
    problem += z * 2
    problem += qn.Constraint("c", z <= z)
    problem += qn.CustomPenaltyTerm("p", z * z)
    yield "nan_bound_problem", problem


def messages():
    """The messages of the format as generated Python classes."""
    out = tempfile.mkdtemp()
    subprocess.run(["protoc", f"--python_out={out}", f"-I{PROTO.parent}", str(PROTO)], check=True)
    sys.path.insert(0, out)
    try:
        return importlib.import_module("model_pb2")
    finally:
        sys.path.remove(out)


def literal_forms(pb):
    """Expr bodies of sums, products, powers and modulos of literals, which
    read as the operators build them from the same operands in order: some
    fold into a literal, and powers and modulos of those that divide by zero
    are refused."""

    def lit(value):
        if isinstance(value, float):
            bits = struct.unpack("<Q", struct.pack("<d", value))[0]
            return pb.ExprNode(number_lit=pb.NumberLit(type=pb.NumberLit.TYPE_FLOAT, value=bits))
        return pb.ExprNode(
            number_lit=pb.NumberLit(type=pb.NumberLit.TYPE_INTEGER, value=value % 2**64))

    def placeholder(name):
        return pb.ExprNode(placeholder=pb.Placeholder(name=name))

    def comm(kind, *terms):
        return pb.ExprNode(commutative_op=pb.CommutativeOp(kind=kind, term_ids=terms))

    def binop(kind, left, right):
        return pb.ExprNode(binary_op=pb.BinaryOp(kind=kind, left_id=left, right_id=right))

    def body(*nodes):
        h = pb.Header(version=1)
        h.expr.root_id = len(nodes) - 1
        h.expr.expr_nodes.extend(nodes)
        return h.SerializeToString()

    add, mul, power, mod = 1, 2, 1, 2
    yield "literal_sum_zero", body(lit(0), comm(add, 0))
    yield "literal_sum_cancelling", body(lit(7), lit(-7), comm(add, 0, 1))
    yield "literal_sum", body(lit(3), lit(4.5), comm(add, 0, 1))
    yield "literal_product_one", body(lit(2), lit(0.5), comm(mul, 0, 1))
    yield "literal_product", body(lit(0), comm(mul, 0))
    yield "literal_zero_power", body(lit(0), lit(-1), binop(power, 0, 1))
    yield "literal_modulo_zero", body(lit(5), lit(0.0), binop(mod, 0, 1))
    yield "literal_zero_power_of_sum", body(lit(0), lit(-1), comm(add, 1), binop(power, 0, 2))
    yield "literal_zero_power_of_gathered_sum", body(lit(0), lit(-2), lit(1), comm(add, 1, 2),
                                                     binop(power, 0, 3))
    yield "literal_zero_power_of_product", body(lit(0), lit(-1), comm(mul, 1), binop(power, 0, 2))
    yield "literal_modulo_by_product", body(placeholder("N"), lit(0), comm(mul, 1),
                                            binop(mod, 0, 2))
    yield "literal_modulo_by_zero_product", body(placeholder("N"), lit(0), comm(mul, 1, 0),
                                                 binop(mod, 0, 2))
    yield "literal_product_of_minus_one", body(placeholder("N"), lit(-1), comm(mul, 1),
                                               comm(mul, 0, 2))
    yield "literal_zero_power_of_nested_sum", body(lit(0), lit(-1), comm(add, 1), comm(add, 2),
                                                   binop(power, 0, 3))
    yield "literal_zero_power_of_sum_of_product", body(lit(0), lit(-1), comm(mul, 1),
                                                       comm(add, 2), binop(power, 0, 3))
    yield "literal_zero_power_of_nested_product", body(lit(0), lit(-1), comm(mul, 1),
                                                       comm(mul, 2), binop(power, 0, 3))
    yield "literal_modulo_by_nested_product", body(placeholder("N"), lit(0), comm(mul, 1),
                                                   comm(mul, 2), binop(mod, 0, 3))
    yield "literal_modulo_by_sum_of_zero_product", body(placeholder("N"), lit(0),
                                                        comm(mul, 1, 0), comm(add, 2),
                                                        binop(mod, 0, 3))
    yield "literal_sum_of_zero_product_to_minus_one", body(placeholder("N"), lit(0),
                                                           comm(mul, 1, 0), comm(add, 2), lit(-1),
                                                           binop(power, 3, 4))
    inf = float("inf")
    yield "literal_modulo_by_product_ending_in_zero", body(
        placeholder("N"), lit(inf), lit(0), comm(mul, 0, 1, 2), binop(mod, 0, 3))
    yield "literal_modulo_by_nan_product", body(
        placeholder("N"), lit(0), lit(inf), comm(mul, 1, 0, 2), comm(mul, 3, 1),
        binop(mod, 0, 4))
    yield "literal_quotient_by_zero_coefficient", body(
        placeholder("N"), lit(0.0), comm(mul, 1, 0), lit(-1), binop(power, 2, 3),
        comm(mul, 0, 4))


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for name, obj in objects():
        (OUT / f"{name}.pb").write_bytes(qn.to_protobuf(obj))
    for name, data in literal_forms(messages()):
        (OUT / f"{name}.pb").write_bytes(data)


if __name__ == "__main__":
    main()
