"""load_mps: gzip-compressed MPS files as the fixed MPS model and its instance data."""

import gc
import gzip
import math
import pathlib
import time
from collections import Counter

import numpy as np
import ommx.v1 as ommx
import pytest
from ommx_highs_adapter import OMMXHighsAdapter

import quennic as qn
from helpers import interrupted_load

MPS_DIR = pathlib.Path(__file__).resolve().parents[1] / "data" / "mps"

# Published optimal objective values (tests/data/README.md).
OPTIMA = {
    "dsbmip": -305.198175,
    "e226": -11.6389290663705,
    "egout": 568.1007,
    "flugpl": 1201500,
    "gr4x6": 202.35,
    "nw460": -176,
    "p0033": 3089,
    "stein27": 18,
    "vpm2": 13.75,
}


def instance_of(path):
    problem, data = qn.load_mps(str(path))
    return qn.Interpreter(data).eval_problem(problem)


def write_mps(tmp_path, text, name="model.mps.gz"):
    path = tmp_path / name
    path.write_bytes(gzip.compress(text.encode()))
    return str(path)


# ---- the real files --------------------------------------------------------


@pytest.mark.parametrize("name", sorted(OPTIMA))
def test_real_files_solve_to_their_published_optimum(name):
    instance = instance_of(MPS_DIR / f"{name}.mps.gz")
    solution = OMMXHighsAdapter.solve(instance)
    assert solution.feasible
    assert solution.objective == pytest.approx(OPTIMA[name], rel=1e-6)


def test_ej_reaches_its_published_optimum_at_a_feasible_point():
    # HiGHS needs minutes to prove the optimum of this numerically hard file;
    # a point of the published value 25508 must be feasible.
    instance = instance_of(MPS_DIR / "ej.mps.gz")
    target = 31013 * 25508
    x2 = next(k for k in range(100000) if (target - 51015 * k) % 41014 == 0)
    state = {0: 25508, 1: (target - 51015 * x2) // 41014, 2: x2}
    solution = instance.evaluate(state)
    assert solution.feasible
    assert solution.objective == 25508


def signatures(instance):
    """Variables by (kind, bounds, objective coefficient) and constraints by
    (sense, sorted coefficients, constant), so that two readers that number
    them differently compare equal."""
    linear = instance.objective.linear_terms
    variables = Counter(
        (str(v.kind), v.bound.lower, v.bound.upper, linear.get(v.id, 0.0))
        for v in instance.decision_variables
    )
    constraints = Counter()
    for c in instance.constraints:
        terms = sorted(c.function.linear_terms.values())
        key = (tuple(terms), c.function.constant_term)
        if c.equality == ommx.Constraint.EQUAL_TO_ZERO:
            key = min(key, (tuple(sorted(-t for t in terms)), -c.function.constant_term))
        constraints[(str(c.equality), key)] += 1
    return variables, constraints


# dsbmip is left out: ommx refuses files with more than one N row.
@pytest.mark.parametrize(
    "name",
    ["e226", "egout", "ej", "flugpl", "gr4x6", "issue-2446", "nw460", "p0033", "stein27", "vpm2"],
)
def test_real_files_match_the_ommx_reader(name):
    path = MPS_DIR / f"{name}.mps.gz"
    ours = instance_of(path)
    theirs = ommx.Instance.load_mps(str(path))
    assert ours.sense == theirs.sense
    assert len(ours.constraints) == len(theirs.constraints)
    assert signatures(ours) == signatures(theirs)
    # ommx drops the objective's constant (minus the objective row's RHS).
    assert ours.objective.constant_term == (7.113 if name == "e226" else 0.0)
    assert theirs.objective.constant_term == 0.0


def test_issue_2446_solves_like_the_ommx_reading():
    # No optimum is published: HiGHS solves both readings alike.
    path = MPS_DIR / "issue-2446.mps.gz"
    ours = OMMXHighsAdapter.solve(instance_of(path)).objective
    theirs = OMMXHighsAdapter.solve(ommx.Instance.load_mps(str(path))).objective
    assert ours == pytest.approx(theirs, rel=1e-9)


def test_dsbmip_reads_every_row_kind():
    problem, data = qn.load_mps(str(MPS_DIR / "dsbmip.mps.gz"))
    assert (data["nb"], data["ni"], data["nr"]) == (160, 32, 1694)
    # 1182 constraints and 51 ranges (each one more row); 673 N rows in none.
    assert len(data["b"]) == 1182 + 673 + 51
    assert len(data["eq_idx"]) + len(data["lte_idx"]) + len(data["gte_idx"]) == 1182 + 51
    assert np.isneginf(data["lr"]).sum() == 155 + 24


# ---- the model and its data ------------------------------------------------

MIXED = """NAME          mixed
ROWS
 N  obj
 E  r1
 L  r2
 G  r3
COLUMNS
    x  obj  1  r1  2
    x  r2  1
    MARKER  'MARKER'  'INTORG'
    y  r1  3  r3  1
    z  obj  2  r2  -1
    MARKER  'MARKER'  'INTEND'
    w  r3  4
RHS
    RHS  r1  4  r2  5
    RHS  r3  1  obj  -10
BOUNDS
 UP BND  y  1
 UP BND  z  7
 LO BND  w  -2
ENDATA
"""


def test_a_mixed_file_gives_the_model_and_its_data(tmp_path):
    problem, data = qn.load_mps(write_mps(tmp_path, MIXED))
    assert problem.name == "mixed"
    assert problem.sense == qn.ProblemSense.MINIMIZE
    assert list(data) == [
        "ni", "nb", "nr", "b",
        "ui", "li", "ci", "ei", "coli",
        "cb", "eb", "colb",
        "ur", "lr", "cr", "er", "colr",
        "eq_idx", "lte_idx", "gte_idx",
    ]  # fmt: skip
    assert (data["ni"], data["nb"], data["nr"]) == (1, 1, 2)
    assert data["b"] == [-10.0, 4.0, 5.0, 1.0]
    # y is binary (integer with upper bound 1), outside the objective: its
    # objective coefficient is 0.
    assert data["cb"].tolist() == [0.0]
    assert data["eb"] == [[], [3.0], [], [1.0]]
    assert data["colb"] == [[], [0], [], [0]]
    for key, values in [("ui", [7.0]), ("li", [0.0]), ("ci", [2.0]), ("ur", [math.inf, math.inf]),
                        ("lr", [0.0, -2.0]), ("cr", [1.0, 0.0])]:  # fmt: skip
        assert isinstance(data[key], np.ndarray) and data[key].dtype == np.float64
        assert data[key].tolist() == values
    assert data["er"] == [[], [2.0], [1.0], [4.0]]
    assert data["colr"] == [[], [0], [0], [1]]
    assert (data["eq_idx"], data["lte_idx"], data["gte_idx"]) == ([1], [2], [3])
    # The objective lists binary, integer, real sums and the constant; the
    # constraints the integer part first.
    assert str(problem.objective) == (
        "sum(ib in [0..nb), cb[ib] * xb[ib]) + sum(ii in [0..ni), ci[ii] * xi[ii])"
        " + sum(ir in [0..nr), cr[ir] * xr[ir]) + 10"
    )
    assert list(problem.constraints) == [
        "Equality constraint",
        "Inequality constraint (<=)",
        "Inequality constraint (>=)",
    ]
    assert str(problem.constraints["Equality constraint"]) == (
        'Constraint(name="Equality constraint", expression='
        "sum(i_ei in [0..len(ei[eq_idx[j]], 0)), ei[eq_idx[j], i_ei] * xi[coli[eq_idx[j], i_ei]])"
        " + sum(i_eb in [0..len(eb[eq_idx[j]], 0)), eb[eq_idx[j], i_eb] * xb[colb[eq_idx[j], i_eb]])"
        " + sum(i_er in [0..len(er[eq_idx[j]], 0)), er[eq_idx[j], i_er] * xr[colr[eq_idx[j], i_er]])"
        " == b[eq_idx[j]], forall=[j])"
    )
    instance = qn.Interpreter(data).eval_problem(problem)
    assert instance.objective.constant_term == 10.0
    assert len(instance.constraints) == 3
    solution = OMMXHighsAdapter.solve(instance)
    # y = 1 leaves x = 0.5 in r1, z = 0.
    assert solution.objective == pytest.approx(10.5)


def test_the_problem_renders_as_latex(tmp_path, katex):
    problem, _ = qn.load_mps(write_mps(tmp_path, MIXED))
    latex = problem._repr_latex_()
    assert latex.startswith("$$") and latex.endswith("$$")
    katex.check(latex[2:-2])


def keys(problem):
    return sorted({p.name for p in qn.extract_nodes(problem, qn.Placeholder)})


@pytest.mark.parametrize(
    "body, placeholders, data_keys",
    [
        pytest.param(
            "ROWS\n N o\n E r\nCOLUMNS\n x o 1 r 1\n",
            ["b", "colr", "cr", "eq_idx", "er", "gte_idx", "lr", "lte_idx", "nr", "ur"],
            ["ni", "nb", "nr", "b", "ur", "lr", "cr", "er", "colr", "eq_idx", "lte_idx", "gte_idx"],
            id="continuous only",
        ),
        pytest.param(
            "ROWS\n N o\n E r\nCOLUMNS\n x r 1\nBOUNDS\n BV B x\n",
            ["b", "cb", "colb", "eb", "eq_idx", "gte_idx", "lte_idx", "nb"],
            ["ni", "nb", "nr", "b", "cb", "eb", "colb", "eq_idx", "lte_idx", "gte_idx"],
            id="binary outside the objective",
        ),
        pytest.param(
            "ROWS\n N o\n",
            [],
            ["ni", "nb", "nr", "b", "eq_idx", "lte_idx", "gte_idx"],
            id="no columns",
        ),
    ],
)
def test_the_model_holds_the_present_kinds_only(tmp_path, body, placeholders, data_keys):
    problem, data = qn.load_mps(write_mps(tmp_path, body))
    assert keys(problem) == placeholders
    assert list(data) == data_keys


def test_files_without_objective_or_columns(tmp_path):
    problem, data = qn.load_mps(write_mps(tmp_path, "ROWS\n N o\n E r\nCOLUMNS\n x r 1\n"))
    # The objective's sum holds every column, with the coefficient 0.
    assert str(problem.objective) == "sum(ir in [0..nr), cr[ir] * xr[ir])"
    assert data["cr"].tolist() == [0.0]
    # A file with equality rows only still has the three families.
    assert len(problem.constraints) == 3
    instance = qn.Interpreter(data).eval_problem(problem)
    assert [c.equality for c in instance.constraints] == [ommx.Constraint.EQUAL_TO_ZERO]
    problem, data = qn.load_mps(write_mps(tmp_path, "NAME empty\nROWS\n N o\n E r\n"))
    assert str(problem.objective) == "0"
    assert problem.constraints == {}
    assert data == {"ni": 0, "nb": 0, "nr": 0, "b": [0.0, 0.0], "eq_idx": [1], "lte_idx": [],
                    "gte_idx": []}  # fmt: skip


def test_objsense_max_and_the_objective_constant(tmp_path):
    # The objective row's RHS is minus the objective's constant.
    text = "OBJSENSE\n    MAX\nROWS\n N o\n L r\nCOLUMNS\n x o 2 r 1\nRHS\n R r 3 o 1.5\n"
    problem, data = qn.load_mps(write_mps(tmp_path, text))
    assert problem.sense == qn.ProblemSense.MAXIMIZE
    instance = qn.Interpreter(data).eval_problem(problem)
    assert instance.objective.constant_term == -1.5
    assert OMMXHighsAdapter.solve(instance).objective == pytest.approx(2 * 3 - 1.5)


@pytest.mark.parametrize(
    "row, sense, range_, optimum",
    [
        # E rows span [rhs + R, rhs] for R < 0 and [rhs, rhs + R] for R > 0.
        ("E", "MIN", -3, -2.0),
        ("E", "MAX", 2, 3.0),
        ("G", "MAX", -2, 3.0),
        ("L", "MIN", 2, -1.0),
    ],
)
@pytest.mark.parametrize("ranges_first", [False, True], ids=["rhs, ranges", "ranges, rhs"])
def test_ranged_rows_do_not_depend_on_the_order_of_the_sections(
        tmp_path, row, sense, range_, optimum, ranges_first):
    rhs = "RHS\n R r 1\n"
    ranges = f"RANGES\n R r {range_}\n"
    text = (f"OBJSENSE\n    {sense}\nROWS\n N o\n {row} r\nCOLUMNS\n x o 1 r 1\n"
            + (ranges + rhs if ranges_first else rhs + ranges) + "BOUNDS\n FR B x\n")
    instance = instance_of(write_mps(tmp_path, text))
    assert OMMXHighsAdapter.solve(instance).objective == pytest.approx(optimum)


def sides(data):
    """The sides of the constraint rows, as (sense, right-hand side)."""
    return sorted([("==", data["b"][r]) for r in data["eq_idx"]]
                  + [("<=", data["b"][r]) for r in data["lte_idx"]]
                  + [(">=", data["b"][r]) for r in data["gte_idx"]])  # fmt: skip


def with_sides(row, rhs, range_=None):
    text = f"ROWS\n N o\n {row} r\nCOLUMNS\n x o 1 r 1\nRHS\n R r {rhs}\n"
    return text + (f"RANGES\n R r {range_}\n" if range_ is not None else "") + "BOUNDS\n FR B x\n"


@pytest.mark.parametrize(
    "row, rhs, range_, kept",
    [
        ("L", "inf", None, []),
        ("L", "1e400", None, []),
        ("G", "-Infinity", None, []),
        # An infinite range leaves the row its right-hand side alone.
        ("L", "4", "inf", [("<=", 4.0)]),
        ("L", "4", "-inf", [("<=", 4.0)]),
        ("G", "4", "-inf", [(">=", 4.0)]),
        ("E", "4", "inf", [(">=", 4.0)]),
        ("E", "4", "-inf", [("<=", 4.0)]),
        # ... and none when that side bounds nothing either.
        ("L", "inf", "inf", []),
        ("G", "-inf", "inf", []),
        ("E", "-inf", "inf", []),
        ("E", "inf", "-inf", []),
    ],
)
def test_a_side_that_bounds_nothing_is_dropped_and_a_row_without_sides_is_free(
        tmp_path, row, rhs, range_, kept):
    problem, data = qn.load_mps(write_mps(tmp_path, with_sides(row, rhs, range_)))
    assert sides(data) == kept
    instance = qn.Interpreter(data).eval_problem(problem)
    assert len(instance.constraints) == len(kept)


@pytest.mark.parametrize(
    "row, rhs, range_, message",
    [
        ("E", "inf", None, "an E row cannot have the right-hand side inf: r"),
        ("E", "-inf", None, "an E row cannot have the right-hand side -inf: r"),
        ("L", "-inf", None, "an L row cannot have the right-hand side -inf: r"),
        ("G", "inf", None, "a G row cannot have the right-hand side inf: r"),
        ("G", "1e400", None, "a G row cannot have the right-hand side inf: r"),
        # A finite range on an infinite side spans infinities only.
        ("L", "inf", "2", "a ranged L row cannot have the right-hand side inf: r"),
        ("G", "-inf", "-2", "a ranged G row cannot have the right-hand side -inf: r"),
        ("E", "inf", "2", "a ranged E row cannot have the right-hand side inf: r"),
        ("E", "-inf", "-2", "a ranged E row cannot have the right-hand side -inf: r"),
        ("E", "inf", "inf", "a ranged E row cannot have the right-hand side inf: r"),
    ],
)
def test_a_row_that_no_finite_value_meets_is_refused_at_its_right_hand_side(
        tmp_path, row, rhs, range_, message):
    with pytest.raises(ValueError) as info:
        qn.load_mps(write_mps(tmp_path, with_sides(row, rhs, range_)))
    assert str(info.value) == message + " (at line 7)"


@pytest.mark.parametrize(
    "types, range_, kept, feasible",
    [
        # A row declared twice is read as its first type of E, L and G, with
        # RANGES as everywhere else.
        (["G", "L"], 2, [("<=", 4.0), (">=", 2.0)], [3]),
        (["L", "G"], -2, [("<=", 4.0), (">=", 2.0)], [3]),
        (["L", "E"], 2, [("<=", 6.0), (">=", 4.0)], [5]),
        (["E", "G"], -2, [("<=", 4.0), (">=", 2.0)], [3]),
    ],
)
def test_a_row_declared_with_two_types_is_read_one_way(tmp_path, types, range_, kept, feasible):
    rows = "".join(f" {t} c\n" for t in types)
    text = (f"ROWS\n N obj\n{rows}COLUMNS\n x obj 1 c 1\nRHS\n R c 4\n"
            f"RANGES\n R c {range_}\nBOUNDS\n FR B x\n")
    problem, data = qn.load_mps(write_mps(tmp_path, text))
    assert sides(data) == kept
    instance = qn.Interpreter(data).eval_problem(problem)
    assert [x for x in (1, 3, 5, 7) if instance.evaluate({0: x}).feasible] == feasible


def test_an_objective_row_named_like_a_range_row_is_the_objective(tmp_path):
    # RANGES names r's range row r_; ROWS then declares r_, the objective.
    text = "ROWS\n E r\nRANGES\n R r 1\nROWS\n N r_\nCOLUMNS\n x r 2\n x r_ 5\n"
    problem, data = qn.load_mps(write_mps(tmp_path, text))
    assert data["cr"].tolist() == [5.0]
    assert data["er"] == [[2.0], [2.0]]


@pytest.mark.parametrize(
    "text, line",
    [
        ("NAME t\nRHS\n rhs obj inf\nROWS\n N obj\n L c\nCOLUMNS\n x obj 1 c 1\nENDATA\n", 3),
        ("NAME t\nROWS\n N obj\n L c\nRHS\n rhs obj inf\nCOLUMNS\n x obj 1 c 1\nENDATA\n", 6),
        # The row had another type when RHS gave it.
        ("ROWS\n L obj\nRHS\n rhs obj inf\nROWS\n N obj\nCOLUMNS\n x obj 1\n", 4),
    ],
    ids=["before ROWS", "after ROWS", "before its N line"],
)
def test_an_infinite_objective_constant_is_refused_at_its_line(tmp_path, text, line):
    with pytest.raises(ValueError) as info:
        qn.load_mps(write_mps(tmp_path, text))
    assert str(info.value) == f"a coefficient must be finite: inf (at line {line})"


@pytest.mark.parametrize(
    "text, constant, kept",
    [
        # The range row of r is named r_ until ROWS declares r_ as the objective:
        # the range's side stays a side and never becomes the objective's constant.
        ("NAME T\nROWS\n E r\nRANGES\n R r 1\nROWS\n N r_\nCOLUMNS\n x r 2\n x r_ 5\nENDATA\n",
         0.0, [(">=", 0.0), ("<=", 1.0)]),
        ("ROWS\n G r\nRANGES\n R r inf\nROWS\n N r_\nCOLUMNS\n x r 2\n x r_ 5\n",
         0.0, [(">=", 0.0)]),
        # The side r + R overflows to inf and bounds nothing, as R r inf.
        ("ROWS\n G r\nRHS\n rhs r 1e308\nRANGES\n R r 1e308\nROWS\n N r_\n"
         "COLUMNS\n x r 2\n x r_ 5\n", 0.0, [(">=", 1e308)]),
        # An RHS value given for the objective row by its name is its constant.
        ("ROWS\n E r\nRANGES\n R r 1\nROWS\n N r_\nCOLUMNS\n x r 2\n x r_ 5\n"
         "RHS\n rhs r_ 3\n", -3.0, [(">=", 0.0), ("<=", 1.0)]),
    ],
    ids=["E row", "infinite range", "overflowing range", "RHS by name"],
)
def test_an_objective_row_named_like_a_range_row(tmp_path, text, constant, kept):
    problem, data = qn.load_mps(write_mps(tmp_path, text))
    assert sides(data) == sorted(kept)
    instance = qn.Interpreter(data).eval_problem(problem)
    assert instance.objective.constant_term == constant
    assert list(instance.objective.linear_terms.values()) == [5.0]


EMPTY_ROWS = "ROWS\n N o\n E c1\n L c2\n G c3\n"


@pytest.mark.parametrize("column", [False, True], ids=["no columns", "a column"])
@pytest.mark.parametrize(
    "rhs_ranges, rows, constant",
    [
        ("", [("<=", 0.0), ("==", 0.0), (">=", 0.0)], 0.0),
        ("RHS\n R c1 0 c2 1\n R c3 -1 o 2\n", [("<=", 1.0), ("==", 0.0), (">=", -1.0)], -2.0),
        # Sides that bound nothing leave free rows.
        ("RHS\n R c2 inf c3 -inf\n", [("==", 0.0)], 0.0),
        # c1 spans [-5, 5]: the row keeps 5, its range row takes -5.
        ("RHS\n R c1 5\nRANGES\n R c1 -10\n",
         [("<=", 0.0), ("<=", 5.0), (">=", -5.0), (">=", 0.0)], 0.0),
    ],
    ids=["no sides", "sides", "free rows", "range"],
)
def test_rows_without_coefficients_that_0_meets_load(tmp_path, rhs_ranges, rows, constant, column):
    # Where no row holds a term, the model has no constraints, whether it has
    # variables or not, as a QPLIB model has none: the feasible set is the same.
    text = EMPTY_ROWS + rhs_ranges + "COLUMNS\n" + (" x o 1\n" if column else "")
    problem, data = qn.load_mps(write_mps(tmp_path, text))
    assert sides(data) == rows
    assert problem.constraints == {}
    instance = qn.Interpreter(data).eval_problem(problem)
    assert instance.objective.constant_term == constant
    assert len(instance.constraints) == 0
    assert instance.evaluate({0: 0.0} if column else {}).feasible
    if column:
        assert OMMXHighsAdapter.solve(instance).objective == pytest.approx(constant)


def test_rows_without_coefficients_beside_a_row_with_one_stay(tmp_path):
    # Beside a row with terms, each is a constant constraint (as in p0033).
    text = EMPTY_ROWS + " L d\nRHS\n R c2 1 d 4\nCOLUMNS\n x o 1 d 1\n"
    problem, data = qn.load_mps(write_mps(tmp_path, text))
    assert sides(data) == [("<=", 1.0), ("<=", 4.0), ("==", 0.0), (">=", 0.0)]
    instance = qn.Interpreter(data).eval_problem(problem)
    assert sorted(len(c.function.linear_terms) for c in instance.constraints) == [0, 0, 0, 1]
    assert OMMXHighsAdapter.solve(instance).objective == pytest.approx(0.0)


@pytest.mark.parametrize("column", [False, True], ids=["no columns", "a column"])
@pytest.mark.parametrize(
    "rhs_ranges, message",
    [
        # 0 = 5 has no solution; the first row that 0 does not meet is named.
        ("RHS\n R c1 5 c2 -1\n", "c1 (at line 7)"),
        ("RHS\n R c2 -1\n", "c2 (at line 7)"),
        ("RHS\n R c3 0.5\n", "c3 (at line 7)"),
        # c2 spans [2, 5]: the range gives the side that 0 does not meet.
        ("RHS\n R c2 5\nRANGES\n R c2 3\n", "c2 (at line 9)"),
        ("RHS\n R c3 1\nRANGES\n R c3 inf\n", "c3 (at line 7)"),
    ],
    ids=["0 = 5", "L row", "G row", "range", "infinite range"],
)
def test_a_row_without_coefficients_that_0_does_not_meet_is_refused(
        tmp_path, rhs_ranges, message, column):
    text = EMPTY_ROWS + rhs_ranges + "COLUMNS\n" + (" x o 1\n" if column else "")
    with pytest.raises(ValueError) as info:
        qn.load_mps(write_mps(tmp_path, text))
    assert str(info.value) == "0 must meet a row without coefficients: " + message


def assert_written_as_the_data_says(problem, data):
    """Every column of the data is a decision variable of the instance, with
    the bounds the data gives."""
    instance = qn.Interpreter(data).eval_problem(problem)
    written = {}
    for v in instance.decision_variables:
        written[(v.name, *v.subscripts)] = (v.bound.lower, v.bound.upper)
    expected = {("xb", k): (0.0, 1.0) for k in range(data["nb"])}
    for kind in "ir":
        for k in range(data["n" + kind]):
            expected[("x" + kind, k)] = (data["l" + kind][k], data["u" + kind][k])
    assert written == expected


FREE_COLUMNS = """ROWS
 N o
 N free
 E r
COLUMNS
 M 'MARKER' 'INTORG'
 x r 1
 y free 1
 z free 2
 M 'MARKER' 'INTEND'
 w free 1
RHS
 R r 1
BOUNDS
 UP B x 5
 FX B y 1
 FX B z 0
 LO B w -1
 UP B w 2
 BV B named_in_bounds_only
"""


def test_columns_that_no_row_holds_keep_their_bounds(tmp_path):
    # y and z are fixed integers and w a bounded real column held by a free row
    # only; the last column is binary by its bound alone.
    problem, data = qn.load_mps(write_mps(tmp_path, FREE_COLUMNS))
    assert (data["nb"], data["ni"], data["nr"]) == (1, 3, 1)
    assert_written_as_the_data_says(problem, data)


def best_load_times(paths, repeats=5):
    """The least CPU time of this thread (where the load runs) over `repeats`
    loads of each file, the files taken in turn. CPU time is not stretched by
    a busy machine, where a load waiting for a core would count the wait in
    wall time. The cyclic collector is paused: its full passes, which the many
    objects of a test process make long, fall on one load or another."""
    best = [math.inf] * len(paths)
    gc.disable()
    try:
        for _ in range(repeats):
            for k, path in enumerate(paths):
                start = time.thread_time()
                loaded = qn.load_mps(path)
                best[k] = min(best[k], time.thread_time() - start)
                del loaded
    finally:
        gc.enable()
    return best


def test_repeated_ranges_on_one_row_load_in_linear_time(tmp_path):
    # Each line adds a range row named with one more "_" than the last.
    paths = []
    for n in (1000, 32000):
        text = "ROWS\n N obj\n L r\nCOLUMNS\n x r 1\nRANGES\n" + " R r 1\n" * n
        paths.append(write_mps(tmp_path, text, f"ranges{n}.mps.gz"))
        _, data = qn.load_mps(paths[-1])
        assert data["gte_idx"] == list(range(2, n + 2))
    # 32 times the lines: about 30 times the time when the growth is linear,
    # about 1000 times when it is quadratic.
    small, large = best_load_times(paths)
    assert large <= 100 * small, (small, large)


def test_ctrl_c_stops_a_load_at_once(tmp_path):
    # A few MB of gzip members, each of 10^5 RHS lines: half a minute of
    # reading without the interrupt.
    path = tmp_path / "long.mps.gz"
    block = gzip.compress(b" R r 1\n" * 100_000)
    with open(path, "wb") as out:
        out.write(gzip.compress(b"ROWS\n N o\n L r\nCOLUMNS\n x r 1\nRHS\n"))
        for _ in range(3000):
            out.write(block)
    outcome, seconds = interrupted_load("load_mps", str(path))
    assert outcome == "KeyboardInterrupt"
    assert seconds < 1.0


@pytest.mark.parametrize(
    "text",
    [
        "\ufeff" + MIXED,
        "\ufeff* a comment\n" + MIXED,
        "\ufeff\n" + MIXED,
    ],
    ids=["before NAME", "before a comment", "on a blank line"],
)
def test_a_byte_order_mark_at_the_start_is_skipped(tmp_path, text):
    def plain(data):
        return {k: v.tolist() if isinstance(v, np.ndarray) else v for k, v in data.items()}

    problem, data = qn.load_mps(write_mps(tmp_path, text))
    expected_problem, expected = qn.load_mps(write_mps(tmp_path, MIXED, "plain.mps.gz"))
    assert problem.name == "mixed"
    assert qn.is_same(problem, expected_problem)
    assert plain(data) == plain(expected)


@pytest.mark.parametrize("name", sorted(p.name[:-7] for p in MPS_DIR.glob("*.mps.gz")))
def test_real_files_write_every_column_with_its_bounds(name):
    # dsbmip has 9 fixed integer columns in free rows only.
    assert_written_as_the_data_says(*qn.load_mps(str(MPS_DIR / f"{name}.mps.gz")))


@pytest.mark.parametrize(
    "bounds, lower, upper",
    [
        (" PL B x\n", 0.0, math.inf),
        (" LO B x 2\n", 2.0, math.inf),
        (" UP B x -3\n", -math.inf, -3.0),
        # An upper bound of 0 alone keeps the lower bound 0.
        (" UP B x 0\n", 0.0, 0.0),
        (" UP B x 5\n", 0.0, 5.0),
        (" LO B x 0\n UP B x -3\n", 0.0, -3.0),
        (" MI B x\n", -math.inf, math.inf),
        (" FR B x\n UP B x 4\n", -math.inf, 4.0),
        (" LO B x -inf\n UP B x 1e400\n", -math.inf, math.inf),
    ],
)
def test_bounds_of_integer_columns(tmp_path, bounds, lower, upper):
    text = "ROWS\n N o\n E r\nCOLUMNS\n M 'MARKER' 'INTORG'\n x r 1\n M 'MARKER' 'INTEND'\nBOUNDS\n"
    _, data = qn.load_mps(write_mps(tmp_path, text + bounds))
    assert data["li"].tolist() == [lower]
    assert data["ui"].tolist() == [upper]


@pytest.mark.parametrize(
    "bounds, kinds",
    [
        # Fixed integer and binary columns keep their bounds as integers.
        (" FX B x 1\n", {"ni": 1, "nb": 0, "li": [1.0], "ui": [1.0]}),
        (" FX B x 0\n", {"ni": 1, "nb": 0, "li": [0.0], "ui": [0.0]}),
        (" BV B x\n FX B x 1\n", {"ni": 1, "nb": 0, "li": [1.0], "ui": [1.0]}),
        (" UP B x 1\n", {"ni": 0, "nb": 1}),
        (" BV B x\n", {"ni": 0, "nb": 1}),
        # An integer column that no BOUNDS line names is bounded by 0 and 1:
        # a binary column. A line of any type, PL included, keeps the
        # defaults 0 and +inf.
        ("", {"ni": 0, "nb": 1}),
        (" UP B y 5\n", {"ni": 0, "nb": 1}),
        (" PL B x\n", {"ni": 1, "nb": 0, "li": [0.0], "ui": [math.inf]}),
        (" LO B x 0\n", {"ni": 1, "nb": 0, "li": [0.0], "ui": [math.inf]}),
        (" BV B x\n UI B x 3\n", {"ni": 1, "nb": 0, "li": [0.0], "ui": [3.0]}),
    ],
)
def test_every_column_has_one_kind_and_keeps_its_bounds(tmp_path, bounds, kinds):
    text = "ROWS\n N o\n E r\nCOLUMNS\n M 'MARKER' 'INTORG'\n x r 1\n M 'MARKER' 'INTEND'\nBOUNDS\n"
    problem, data = qn.load_mps(write_mps(tmp_path, text + bounds))
    for key, value in kinds.items():
        assert (data[key].tolist() if key in ("li", "ui") else data[key]) == value
    variables = qn.Interpreter(data).eval_problem(problem).decision_variables
    assert len(variables) == 1


@pytest.mark.parametrize(
    "bounds, refused",
    [
        (" FX B x 1.6\n", "[1.6, 1.6]"),
        (" LO B x 2.2\n UP B x 2.5\n", "[2.2, 2.5]"),
        (" UI B x 2.5\n LI B x 2.2\n", "[2.2, 2.5]"),
        # A binary column with bounds of its own is an integer column.
        (" BV B x\n LO B x 0.3\n UP B x 0.7\n", "[0.3, 0.7]"),
        # OMMX takes bounds within 1e-6 of an integer as that integer.
        (" LO B x 0.5\n UP B x 0.9999995\n", None),
        (" UP B x -0.5\n", None),
    ],
    ids=["FX", "LO-UP", "UI-LI", "BV", "within-1e-6", "UP-below-0"],
)
def test_an_integer_column_whose_bounds_hold_no_integer_is_named(tmp_path, bounds, refused):
    text = "ROWS\n N o\n E r\nCOLUMNS\n M 'MARKER' 'INTORG'\n x r 1\n M 'MARKER' 'INTEND'\nBOUNDS\n"
    problem, data = qn.load_mps(write_mps(tmp_path, text + bounds))
    if refused is None:
        qn.Interpreter(data).eval_problem(problem)
        return
    with pytest.raises(qn.InterpreterError) as e:
        qn.Interpreter(data).eval_problem(problem)
    assert str(e.value) == (f"Decision variable xi[0] has the bound {refused}, which OMMX refuses: "
                            "no integer lies within the bound of an integer variable")


# ---- refusals --------------------------------------------------------------


@pytest.mark.parametrize("path", [pathlib.Path("x.mps.gz"), b"x.mps.gz", None])
def test_the_path_must_be_a_str(path):
    with pytest.raises(TypeError, match="argument 'path'"):
        qn.load_mps(path)


def test_files_that_cannot_be_read(tmp_path):
    with pytest.raises(ValueError, match=r"^No such file or directory \(os error 2\)$"):
        qn.load_mps(str(tmp_path / "missing.mps.gz"))
    with pytest.raises(ValueError, match="^file name contained an unexpected NUL byte$"):
        qn.load_mps("a\0b")
    with pytest.raises(ValueError, match=r"^Is a directory \(os error 21\)$"):
        qn.load_mps(str(tmp_path))


def test_damaged_input_is_an_error_never_a_partial_model(tmp_path):
    plain = tmp_path / "plain.mps"
    plain.write_text(MIXED)
    with pytest.raises(ValueError, match="^the input is not gzip-compressed$"):
        qn.load_mps(str(plain))
    empty = tmp_path / "empty.mps.gz"
    empty.write_bytes(b"")
    with pytest.raises(ValueError, match="^the input is not gzip-compressed: it is empty$"):
        qn.load_mps(str(empty))
    packed = gzip.compress(MIXED.encode())
    cut = tmp_path / "cut.mps.gz"
    cut.write_bytes(packed[: len(packed) // 2])
    with pytest.raises(ValueError, match="^the gzip stream is truncated$"):
        qn.load_mps(str(cut))
    latin1 = tmp_path / "latin1.mps.gz"
    latin1.write_bytes(gzip.compress("NAME caf\xe9\n".encode("latin-1")))
    with pytest.raises(ValueError, match="^line 1 is not valid UTF-8$"):
        qn.load_mps(str(latin1))


# An LP, then (as COIN-OR's share2qp) ENDATA, NAME and a quadratic objective.
LP = "NAME lp\nROWS\n N o\n L c\nCOLUMNS\n x o -1 c 1\n y o -1 c 1\nRHS\n R c 4\nENDATA\n"


@pytest.mark.parametrize(
    "tail, header",
    [
        ("NAME lp\n*QSECTION\nQUADOBJ\n    x  x  2\n    x  y  1\n    y  y  2\nENDATA\n",
         "QUADOBJ"),
        ("QMATRIX\n    x  x  2\n", "QMATRIX"),
        ("QSECTION  o\n    x  x  2\n", "QSECTION  o"),
        ("QCMATRIX  c\n    x  x  1\n", "QCMATRIX  c"),
        ("CSECTION  k  0.0  QUAD\n    x\n    y\n", "CSECTION  k  0.0  QUAD"),
        ("SOS\n S1 SOS s1\n    x  1\n", "SOS"),
        ("SETS\n S1 SOS s1\n    x  1\n", "SETS"),
        ("INDICATORS\n IF c x 1\n", "INDICATORS"),
        ("GENCONS\n", "GENCONS"),
        ("PWLOBJ\n", "PWLOBJ"),
        ("LAZYCONS\n", "LAZYCONS"),
        ("OBJNAME\n    c\n", "OBJNAME"),
    ],
    ids=["share2qp", "QMATRIX", "QSECTION", "QCMATRIX", "CSECTION", "SOS", "SETS", "INDICATORS",
         "GENCONS", "PWLOBJ", "LAZYCONS", "OBJNAME"],
)
def test_a_section_that_states_more_of_the_problem_is_refused_after_endata(
        tmp_path, tail, header):
    # Read as the LP alone, the file would be another problem.
    at = LP.count("\n") + tail.split("\n").index(header) + 1
    with pytest.raises(ValueError) as info:
        qn.load_mps(write_mps(tmp_path, LP + tail))
    assert str(info.value) == f"Invalid header line: {header} (at line {at})"
    # ... as it is before ENDATA.
    with pytest.raises(ValueError) as info:
        qn.load_mps(write_mps(tmp_path, LP[: -len("ENDATA\n")] + tail))
    assert str(info.value) == f"Invalid header line: {header} (at line {at - 1})"


@pytest.mark.parametrize(
    "tail",
    ["IMPORTANCES\n    x  10\n    y  5\nQUADOBJ\n    x  x  2\n", "BASIS\n XU x c\n",
     "quadobj\n    x  x  2\n", "    x  x  2\nQUADOBJ\n"],
    ids=["IMPORTANCES", "BASIS", "lower case", "a data line"],
)
def test_other_blocks_after_endata_end_the_reading(tmp_path, tail):
    # Branching priorities (MIPLIB 3's dcmulti) or a starting basis state
    # nothing of the problem: the file is read up to them.
    problem, data = qn.load_mps(write_mps(tmp_path, LP + tail))
    alone, expected = qn.load_mps(write_mps(tmp_path, LP, "alone.mps.gz"))
    assert qn.is_same(problem, alone)
    assert data["er"] == expected["er"] == [[], [1.0, 1.0]]


@pytest.mark.parametrize(
    "tail",
    ["    tail\n", "IMPORTANCES\n    x  1\n    y  2\n"],
    ids=["a data line", "a block the format does not define"],
)
def test_a_damaged_stream_is_refused_whatever_follows_endata(tmp_path, tail):
    # Stored (level 0), so that one changed digit of an RHS value reaches the
    # text and only the checksum at the end of the stream finds it; the text
    # after ENDATA, which is not read, is far longer than what one read
    # decodes.
    text = MIXED + tail + "more text after the end of the model\n" * 6000
    packed = bytearray(gzip.compress(text.encode(), compresslevel=0))
    at = packed.index(b"r1  4")
    path = tmp_path / "damaged.mps.gz"
    path.write_bytes(bytes(packed))
    assert qn.load_mps(str(path))[1]["b"] == [-10.0, 4.0, 5.0, 1.0]
    packed[at + 4 : at + 5] = b"7"
    path.write_bytes(bytes(packed))
    with pytest.raises(OSError, match="CRC check failed"):
        gzip.decompress(bytes(packed))
    with pytest.raises(ValueError, match="^the gzip stream is damaged: incorrect data check$"):
        qn.load_mps(str(path))


@pytest.mark.parametrize(
    "text, message",
    [
        ("ROWS\n N o\nCOLUMNS\n x nope 1\n", "Unknown row name: nope (at line 4)"),
        ("ROWS\n N o\nCOLUMNS\n x o 1.5d0\n", "invalid float literal (at line 4)"),
        ("OBJSENSE MAXIMIZE\n", "Invalid OBJSENSE: MAXIMIZE (at line 1)"),
        ("BOUNDS\n SC B x 1\n", "Invalid bound type: SC (at line 2)"),
        # Without its bound-set name, y is taken for the set and no column is
        # named: the integer column y would be a binary.
        ("ROWS\n N o\n E r\nCOLUMNS\n M 'MARKER' 'INTORG'\n y r 1\n M 'MARKER' 'INTEND'\n"
         "BOUNDS\n PL y\n", "a BOUNDS line of type PL needs a column (at line 9)"),
        ("ROWS\n N o\nIMPORTANCES\n x 1\nENDATA\n", "Invalid header line: IMPORTANCES (at line 3)"),
        # Numbers no model can hold, refused where they are read.
        ("ROWS\n N o\n E r\nCOLUMNS\n x o 1 r nan\n", "NaN is not a valid value: nan (at line 5)"),
        ("ROWS\n N o\n E r\nCOLUMNS\n x r 1e400\n",
         "a coefficient must be finite: 1e400 (at line 5)"),
        ("ROWS\n N o\n E r\nCOLUMNS\n x r 1\nRHS\n R r NaN\n",
         "NaN is not a valid value: NaN (at line 7)"),
        ("ROWS\n N o\n E r\nCOLUMNS\n x r 1\nBOUNDS\n UP B x nan\n",
         "NaN is not a valid value: nan (at line 7)"),
        # A long name is quoted by its start.
        ("ROWS\n N o\nCOLUMNS\n x " + "r" * 1000 + " 1\n",
         "Unknown row name: " + "r" * 64 + "... (at line 4)"),
    ],
    ids=["unknown row", "fortran exponent", "objsense", "bound type", "PL without a column",
         "unknown block before ENDATA", "nan coefficient",
         "infinite coefficient", "nan rhs", "nan bound", "long name"],
)
def test_parse_errors_name_the_line(tmp_path, text, message):
    with pytest.raises(ValueError) as info:
        qn.load_mps(write_mps(tmp_path, text))
    assert str(info.value) == message


# A NUL byte in the text a message quotes is quoted as any other control
# byte is (\x01 in the first row): the message reaches Python whole, with its
# line number.
@pytest.mark.parametrize(
    "text, message",
    [
        ("NAME x\nFO\x01O\n", "Invalid header line: FO\x01O (at line 2)"),
        ("NAME x\nFO\0O\n", "Invalid header line: FO\0O (at line 2)"),
        (" x\0y 1\n", "Invalid header line:  x\0y 1 (at line 1)"),
        ("OBJSENSE MA\0X\n", "Invalid OBJSENSE: MA\0X (at line 1)"),
        ("OBJSENSE\n    MA\0X\n", "Invalid OBJSENSE: MA\0X (at line 2)"),
        ("ROWS\n N\0 o\n", "Invalid row type: N\0 (at line 2)"),
        ("ROWS\n N o\nCOLUMNS\n x n\0pe 1\n", "Unknown row name: n\0pe (at line 4)"),
        ("ROWS\n N o\nCOLUMNS\n M 'MARKER' 'INT\0ORG'\n",
         "Invalid marker in COLUMN section: 'INT\0ORG' (at line 4)"),
        ("BOUNDS\n U\0P B x 1\n", "Invalid bound type: U\0P (at line 2)"),
        # Quoted once the file is read, from the row's stored name.
        ("ROWS\n N o\n E r\0w\nCOLUMNS\n x r\0w 1\nRHS\n R r\0w inf\n",
         "an E row cannot have the right-hand side inf: r\0w (at line 7)"),
    ],
    ids=["control byte", "header", "data line", "objsense", "objsense line", "row type",
         "row name", "marker", "bound type", "infinite side"],
)
def test_a_nul_byte_is_quoted_whole(tmp_path, text, message):
    with pytest.raises(ValueError) as info:
        qn.load_mps(write_mps(tmp_path, text))
    assert str(info.value) == message


def test_one_long_line_is_refused_by_its_start(tmp_path):
    # 32 MiB of one line in a file of some 32 KB: refused once it passes
    # 64 KiB, never held whole, and not echoed.
    path = tmp_path / "long.mps.gz"
    with gzip.open(path, "wb") as out:
        out.write(b"NAME long\nROWS\n N o\n")
        for _ in range(32):
            out.write(b"x" * (1 << 20))
    with pytest.raises(ValueError) as info:
        qn.load_mps(str(path))
    assert str(info.value) == "line 4 is longer than 65536 bytes"
