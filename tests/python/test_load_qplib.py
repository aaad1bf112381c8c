"""load_qplib: QPLIB files as the fixed QPLIB model and its instance data."""

import math
import pathlib
import subprocess

import ommx.v1 as ommx
import pytest
from ommx_highs_adapter import OMMXHighsAdapter

import quennic as qn
from helpers import interrupted_load

QPLIB_DIR = pathlib.Path(__file__).resolve().parents[1] / "data" / "qplib"

QPLIB_FILES = ["ALLINIT", "BQPBAND", "LPBAND", "QPBAND", "QPLIB_0067"]


def changed(changes):
    """The lines of SMALL with the lines `changes` maps by index replaced."""
    lines = list(SMALL)
    for k, line in changes.items():
        lines[k] = line
    return lines


def write(tmp_path, lines, name="model.qplib"):
    path = tmp_path / name
    path.write_text("\n".join(lines) + "\n")
    return str(path)


def instance_of(path):
    problem, data = qn.load_qplib(str(path))
    return qn.Interpreter(data).eval_problem(problem)


# ---- the real files --------------------------------------------------------


@pytest.mark.parametrize("name", QPLIB_FILES)
def test_real_files_load_and_evaluate(name):
    instance = instance_of(QPLIB_DIR / f"{name}.qplib")
    # The real ommx reads what the interpreter made.
    again = ommx.Instance.from_bytes(instance.to_bytes())
    assert len(again.decision_variables) == {"QPLIB_0067": 80}.get(name, 5)


def mapped_terms(instance, to_file_index):
    """The objective's and constraints' terms with variables renamed."""

    def function(f):
        quadratic = {}
        for (i, j), c in f.quadratic_terms.items():
            key = tuple(sorted((to_file_index[i], to_file_index[j])))
            quadratic[key] = quadratic.get(key, 0.0) + c
        linear = {to_file_index[i]: c for i, c in f.linear_terms.items()}
        return quadratic, linear, f.constant_term

    constraints = []
    for c in instance.constraints:
        quadratic, linear, constant = function(c.function)
        constraints.append(
            (str(c.equality), sorted(quadratic.items()), sorted(linear.items()), constant)
        )
    return function(instance.objective), sorted(constraints)


# ALLINIT and BQPBAND are left out: ommx refuses them (two spaces between the
# fields of an entry line; no constraint-name section in a file without
# constraints), while both are QPLIB as GALAHAD writes it.
@pytest.mark.parametrize("name", ["LPBAND", "QPBAND", "QPLIB_0067"])
def test_real_files_match_the_ommx_reader(name):
    path = QPLIB_DIR / f"{name}.qplib"
    ours = instance_of(path)
    theirs = ommx.Instance.load_qplib(str(path))
    assert ours.sense == theirs.sense
    # Same kinds and bounds, variable by variable in file order.
    mine = {}
    for v in ours.decision_variables:
        mine.setdefault(v.name, []).append(v)
    by_kind = {"Binary": "xb", "Integer": "xi", "Continuous": "xr"}
    to_file, seen = {}, {}
    for v in sorted(theirs.decision_variables, key=lambda v: v.id):
        family = by_kind[str(v.kind)]
        k = seen.get(family, 0)
        seen[family] = k + 1
        ours_v = mine[family][k]
        assert (ours_v.bound.lower, ours_v.bound.upper) == (v.bound.lower, v.bound.upper)
        to_file[ours_v.id] = v.id
    assert len(to_file) == len(ours.decision_variables)
    identity = {v.id: v.id for v in theirs.decision_variables}
    assert mapped_terms(ours, to_file) == mapped_terms(theirs, identity)


def test_qplib_0067_has_its_published_optimum_at_a_feasible_point():
    # HiGHS does not solve binary quadratic programs; a point found by local
    # search reaches the published optimum -110942 exactly.
    instance = instance_of(QPLIB_DIR / "QPLIB_0067.qplib")
    bits = "11110111011111111001110111111111111111111100111111110111111111111111101111011111"
    solution = instance.evaluate({i: int(b) for i, b in enumerate(bits)})
    assert solution.feasible
    assert solution.objective == -110942


def test_lpband_solves_like_the_ommx_reading():
    path = QPLIB_DIR / "LPBAND.qplib"
    ours = OMMXHighsAdapter.solve(instance_of(path)).objective
    theirs = OMMXHighsAdapter.solve(ommx.Instance.load_qplib(str(path))).objective
    assert ours == pytest.approx(theirs, rel=1e-9)


# ---- the model and its data ------------------------------------------------

# Objective type Q, variables mixed, linear constraints: variable 1 is integer
# in [0, 5], variable 2 continuous in [0, 10]; one constraint with lower side
# 1 and no upper side.
SMALL = [
    "small", "QML", "minimize", "2", "1",
    "2", "1 1 2.0", "2 1 3.0",
    "0.0", "1", "2 1.5",
    "0.0",
    "2", "1 1 1.0", "1 2 1.0",
    "1e20",
    "1.0", "0",
    "1e20", "0",
    "0", "0",
    "1e20", "2", "1 5", "2 10",
    "0", "1", "1 1",
    "0", "0", "0", "0", "0", "0", "0", "0",
]  # fmt: skip


def test_a_small_file_gives_the_model_and_its_data(tmp_path):
    problem, data = qn.load_qplib(write(tmp_path, SMALL))
    assert data == {
        "ni": 1, "nb": 0, "nr": 1,
        "ui": [5.0], "ur": [10.0], "li": [0.0], "lr": [0.0],
        # Every quadratic entry counts half: (1/2) x'Qx over the entries.
        "q0_bb": [], "q0_bi": [], "q0_br": [], "q0_ii": [1.0], "q0_ir": [1.5], "q0_rr": [],
        "q0_col_bb": [], "q0_col_bi": [], "q0_col_br": [], "q0_col_ii": [(0, 0)],
        "q0_col_ir": [(0, 0)], "q0_col_rr": [],
        "b0_b": [], "b0_i": [0.0], "b0_r": [1.5],
        "bb": [], "ii": [], "rr": [], "bi": [], "br": [], "ir": [],
        "col_bb": [], "col_ii": [], "col_rr": [], "col_bi": [], "col_br": [], "col_ir": [],
        "b": [[]], "i": [[1.0]], "r": [[1.0]], "col_b": [[]], "col_i": [[0]], "col_r": [[0]],
        "gte_idx": [0], "constr_c_l": [1.0], "lte_idx": [], "constr_c_u": [],
    }  # fmt: skip
    assert problem.name == "small"
    assert str(problem.objective) == (
        "sum(iii in [0..len(q0_ii, 0)), q0_ii[iii] * xi[q0_col_ii[iii, 0]] * xi[q0_col_ii[iii, 1]])"
        " + sum(iir in [0..len(q0_ir, 0)), q0_ir[iir] * xi[q0_col_ir[iir, 0]] * xr[q0_col_ir[iir, 1]])"
        " + sum(ii in [0..ni), b0_i[ii] * xi[ii]) + sum(ir in [0..nr), b0_r[ir] * xr[ir])"
    )
    assert list(problem.constraints) == ["Greater-than-eq"]
    instance = qn.Interpreter(data).eval_problem(problem)
    # x1^2 + 1.5 x1 x2 + 1.5 x2 with x1 + x2 >= 1
    assert instance.objective.quadratic_terms == {(0, 0): 1.0, (0, 1): 1.5}
    assert instance.evaluate({0: 1, 1: 2}).objective == 1 + 3 + 3


def test_the_problem_and_constraint_render_as_latex(tmp_path, katex):
    lines = list(SMALL)
    lines[1] = "QMQ"
    # One binary-binary term in the constraint: variable 3 (binary).
    lines[3] = "3"
    lines[12:12] = ["1", "1 3 3 2.0"]
    lines[24:28] = ["1e20", "3", "1 5", "2 10", "3 1"]
    lines[29:32] = ["0", "2", "1 1", "3 2"]
    problem, data = qn.load_qplib(write(tmp_path, lines))
    latex = problem._repr_latex_()
    for part in ["Q^{jBB}_{i}", "col^{jBB}_{i, 0}", "col^{jBB}_{i, 1}", "b^{jI}_{i}", "col^{jI}_{i}"]:
        assert part in latex
    katex.check(latex[2:-2])
    instance = qn.Interpreter(data).eval_problem(problem)
    assert instance.constraints[0].function.quadratic_terms == {(2, 2): -1.0}


@pytest.mark.parametrize(
    "changes, families, placeholders",
    [
        ({}, ["Greater-than-eq"], {"constr_c_l", "gte_idx"}),
        # Upper sides only.
        ({16: "-1e20", 18: "7"}, ["Less-than-eq"], {"constr_c_u", "lte_idx"}),
        # An equation: both families.
        ({18: "1.0"}, ["Greater-than-eq", "Less-than-eq"],
         {"constr_c_l", "gte_idx", "constr_c_u", "lte_idx"}),
        # Neither side: no family.
        ({16: "-1e20"}, [], set()),
    ],
)  # fmt: skip
def test_constraint_families_follow_the_kept_sides(tmp_path, changes, families, placeholders):
    problem, data = qn.load_qplib(write(tmp_path, changed(changes)))
    assert list(problem.constraints) == families
    names = {p.name for p in qn.extract_nodes(problem, qn.Placeholder)}
    assert names & {"constr_c_l", "gte_idx", "constr_c_u", "lte_idx"} == placeholders
    instance = qn.Interpreter(data).eval_problem(problem)
    assert len(instance.constraints) == len(families)


def test_the_objective_constant_and_a_model_without_variables(tmp_path):
    lines = ["none", "LCN", "maximize", "0", "0.0", "0", "2.5", "1e20"] + ["0"] * 9
    problem, data = qn.load_qplib(write(tmp_path, lines))
    assert problem.sense == qn.ProblemSense.MAXIMIZE
    assert repr(problem.objective.value) == "2.5"
    assert (data["nb"], data["ni"], data["nr"]) == (0, 0, 0)
    # The two integer zeros and the constant fold into the float 0.0.
    lines[6] = "0.0"
    problem, _ = qn.load_qplib(write(tmp_path, lines))
    assert problem.objective.dtype == qn.DataType.FLOAT
    assert repr(problem.objective.value) == "0.0"


def test_thresholded_bounds_are_infinities(tmp_path):
    lines = list(SMALL)
    lines[20:26] = ["-1e20", "0", "1e25", "0"]
    _, data = qn.load_qplib(write(tmp_path, lines))
    assert data["li"] == [-math.inf] and data["ui"] == [math.inf]
    assert data["lr"] == [-math.inf] and data["ur"] == [math.inf]


# ---- extra data ------------------------------------------------------------


def test_extra_data_is_returned_on_request(tmp_path):
    lines = list(SMALL)
    lines[29:] = ["0.5", "1", "2 0.25", "0", "1", "1 3.0", "1", "1", "2 -1",
                  "1", "1 first", "1", "1 row"]  # fmt: skip
    path = write(tmp_path, lines)
    assert len(qn.load_qplib(path)) == 2
    assert len(qn.load_qplib(path, load_extra_data=False)) == 2
    problem, data, extra = qn.load_qplib(path, True)
    assert extra == {
        "default_starting_x": 0.5,
        "starting_x": {1: 0.25},
        "default_starting_y": 0.0,
        "starting_y": {0: 3.0},
        "default_starting_z": 1.0,
        "starting_z": {1: -1.0},
        "var_names": {0: "first"},
        "constr_names": {0: "row"},
    }
    assert list(extra) == list(extra.keys())


def test_extra_data_without_constraint_rows(tmp_path):
    lines = ["none", "LCN", "minimize", "1", "0.0", "0", "0.0", "1e20", "0", "0", "1", "0",
             "0.5", "0", "0.0", "0", "0"]  # fmt: skip
    _, _, extra = qn.load_qplib(write(tmp_path, lines), load_extra_data=True)
    assert extra["default_starting_y"] == 0.0
    assert extra["starting_y"] == {}
    assert extra["constr_names"] == {}


# ---- refusals --------------------------------------------------------------


def test_arguments_are_converted_strictly(tmp_path):
    path = write(tmp_path, SMALL)
    with pytest.raises(TypeError, match="argument 'path'"):
        qn.load_qplib(pathlib.Path(path))
    with pytest.raises(TypeError, match="argument 'load_extra_data'"):
        qn.load_qplib(path, 1)
    with pytest.raises(TypeError):
        qn.load_qplib(path, False, None)


@pytest.mark.parametrize(
    "changes, message",
    [
        ({1: "QXL"}, "Invalid problem type: QXL (at line 2)"),
        ({6: "0 1 2.0"}, "Line 7 did not match expected formatting"),
        ({10: "3 1.5"}, "Line 11 did not match expected formatting"),
        ({16: "1,0"}, "invalid float literal (at line 17)"),
        ({3: "100000"}, "the declared number of variables (100000) is more than a file of"),
        # Numbers no model can hold, refused where they are read.
        ({6: "1 1 nan"}, "NaN is not a valid value: nan (at line 7)"),
        ({10: "2 1e400"}, "a coefficient must be finite: 1e400 (at line 11)"),
        ({13: "1 1 -inf"}, "a coefficient must be finite: -inf (at line 14)"),
        ({24: "1 NaN"}, "NaN is not a valid value: NaN (at line 25)"),
        # The file's infinity must be positive: with 0, every side at 0 would
        # be dropped; with -1, no value would be infinite.
        ({15: "0"}, "the infinity must be positive: 0 (at line 16)"),
        ({15: "-1"}, "the infinity must be positive: -1 (at line 16)"),
        ({15: "nan"}, "NaN is not a valid value: nan (at line 16)"),
        # A long token is quoted by its start, a long line not at all.
        ({1: "Q" + "X" * 1000}, f"Invalid problem type: Q{'X' * 63}... (at line 2)"),
        ({14: "1 1 " + "1" * 100_000}, "line 15 is longer than 65536 bytes"),
    ],
)
def test_errors_name_the_line(tmp_path, changes, message):
    with pytest.raises(ValueError) as info:
        qn.load_qplib(write(tmp_path, changed(changes)))
    assert str(info.value).startswith(message)
    assert len(str(info.value)) < 200


# A NUL byte in the token a message quotes is quoted as any other control
# byte is (\x01 in the first row): the message reaches Python whole, with its
# line number.
@pytest.mark.parametrize(
    "changes, message",
    [
        ({2: "mini\x01mize"}, "Invalid OBJSENSE: mini\x01mize (at line 3)"),
        ({2: "mini\0mize"}, "Invalid OBJSENSE: mini\0mize (at line 3)"),
        ({1: "Q\0L"}, "Invalid problem type: Q\0L (at line 2)"),
        ({26: "0\0"}, "Invalid variable type: 0\0 (at line 27)"),
        ({28: "1 1\0"}, "Invalid variable type: 1\0 (at line 29)"),
    ],
    ids=["control byte", "objsense", "problem type", "default variable type", "variable type"],
)
def test_a_nul_byte_is_quoted_whole(tmp_path, changes, message):
    with pytest.raises(ValueError) as info:
        qn.load_qplib(write(tmp_path, changed(changes)))
    assert str(info.value) == message


@pytest.mark.parametrize(
    "changes, message",
    [
        # The file's infinity is 1e20: a lower side at or above it, or an
        # upper one at or below minus it, is met by no point.
        ({16: "1e20"}, "constraint 1 cannot have the lower side inf: 1e20 (at line 17)"),
        ({16: "1e21"}, "constraint 1 cannot have the lower side inf: 1e21 (at line 17)"),
        ({16: "inf"}, "constraint 1 cannot have the lower side inf: inf (at line 17)"),
        ({18: "-1e20"}, "constraint 1 cannot have the upper side -inf: -1e20 (at line 19)"),
        # ... and so are such bounds, given by an entry or as the default.
        ({20: "1e20"}, "variable 1 cannot have the lower bound inf: 1e20 (at line 21)"),
        ({24: "1 -1e25"}, "variable 1 cannot have the upper bound -inf: -1e25 (at line 25)"),
        # The value in force after the list is judged: the last entry.
        ({21: "2\n1 0.5\n1 1e20"}, "variable 1 cannot have the lower bound inf: 1e20 (at line 24)"),
        ({17: "2\n1 0\n1 inf"}, "constraint 1 cannot have the lower side inf: inf (at line 20)"),
    ],
)
def test_sides_and_bounds_that_no_point_meets_are_refused(tmp_path, changes, message):
    with pytest.raises(ValueError) as info:
        qn.load_qplib(write(tmp_path, changed(changes)))
    assert str(info.value) == message


@pytest.mark.parametrize(
    "changes, key, value",
    [
        ({21: "2\n1 1e20\n1 0.5"}, "li", [0.5]),
        ({21: "3\n1 inf\n1 1e30\n1 2"}, "li", [2.0]),
        ({17: "2\n1 1e20\n1 0.5"}, "constr_c_l", [0.5]),
        ({19: "2\n1 -1e20\n1 3"}, "constr_c_u", [3.0]),
    ],
    ids=["bound", "bound twice", "lower side", "upper side"],
)
def test_an_entry_that_a_later_entry_replaces_is_not_judged(tmp_path, changes, key, value):
    _, data = qn.load_qplib(write(tmp_path, changed(changes)))
    assert list(data[key]) == value


@pytest.mark.parametrize("lower", ["-1e20", "-1e21", "-inf"])
def test_a_lower_side_at_or_below_minus_the_infinity_is_free(tmp_path, lower):
    problem, data = qn.load_qplib(write(tmp_path, changed({16: lower})))
    assert (data["gte_idx"], data["lte_idx"]) == ([], [])
    assert len(qn.Interpreter(data).eval_problem(problem).constraints) == 0


# SMALL without its constraint terms (lines 13 and 14 become comments).
TERMLESS = {12: "0", 13: "# no terms", 14: "#"}


@pytest.mark.parametrize(
    "changes",
    [{16: "-1"}, {16: "0", 18: "0"}, {16: "-1e20", 18: "2.5"}, {17: "1\n1 -2", 19: "1\n1 3"}],
    ids=["lower side below 0", "both sides 0", "upper side above 0", "entries over defaults"],
)
def test_constraints_without_terms_that_0_meets_drop_out(tmp_path, changes):
    # No constraint holds a variable: the model has none, as the feasible set
    # is the same.
    problem, data = qn.load_qplib(write(tmp_path, changed(TERMLESS | changes)))
    assert data["i"] == [[]] and data["r"] == [[]]
    assert problem.constraints == {}
    instance = qn.Interpreter(data).eval_problem(problem)
    assert len(instance.constraints) == 0
    assert instance.evaluate({0: 0, 1: 0}).feasible


@pytest.mark.parametrize(
    "changes, message",
    [
        ({}, "constraint 1 has no terms, so 0 must meet its lower side: 1.0 (at line 17)"),
        ({16: "-1", 18: "-0.5"},
         "constraint 1 has no terms, so 0 must meet its upper side: -0.5 (at line 19)"),
        ({16: "-1", 19: "1\n1 -2"},
         "constraint 1 has no terms, so 0 must meet its upper side: -2 (at line 21)"),
        # A side that no point meets is refused as such.
        ({16: "1e20"}, "constraint 1 cannot have the lower side inf: 1e20 (at line 17)"),
    ],
    ids=["lower side", "upper side", "upper side entry", "infinite side"],
)
def test_a_constraint_without_terms_that_0_does_not_meet_is_refused(tmp_path, changes, message):
    with pytest.raises(ValueError) as info:
        qn.load_qplib(write(tmp_path, changed(TERMLESS | changes)))
    assert str(info.value) == message


@pytest.mark.parametrize(
    "lower, message",
    [("0", None),
     ("0.5", "constraint 2 has no terms, so 0 must meet its lower side: 0.5 (at line 17)")],
)
def test_a_constraint_without_terms_beside_one_with_terms(tmp_path, lower, message):
    # Two constraints with the lower side `lower`: the first holds terms, the
    # second none and is kept as a constant constraint where 0 meets it.
    path = write(tmp_path, changed({4: "2", 16: lower}))
    if message:
        with pytest.raises(ValueError) as info:
            qn.load_qplib(path)
        assert str(info.value) == message
        return
    problem, data = qn.load_qplib(path)
    assert data["gte_idx"] == [0, 1] and data["i"] == [[1.0], []]
    instance = qn.Interpreter(data).eval_problem(problem)
    assert [c.function.linear_terms == {} for c in instance.constraints] == [False, True]
    assert ommx.Instance.from_bytes(instance.to_bytes()).evaluate({0: 1, 1: 0}).feasible


def test_files_that_end_early_or_cannot_be_opened(tmp_path):
    with pytest.raises(ValueError, match=r"^Unexpected end of file at line 12$"):
        qn.load_qplib(write(tmp_path, SMALL[:12]))
    with pytest.raises(ValueError, match=r"^No such file or directory \(os error 2\)$"):
        qn.load_qplib(str(tmp_path / "missing.qplib"))


@pytest.mark.parametrize(
    "head",
    ["\ufeff", "\ufeff# a comment\n", "\ufeff\n"],
    ids=["before the name", "before a comment", "on a blank line"],
)
def test_a_byte_order_mark_at_the_start_is_skipped(tmp_path, head):
    path = tmp_path / "bom.qplib"
    path.write_text(head + "\n".join(SMALL) + "\n", encoding="utf-8")
    problem, data = qn.load_qplib(str(path))
    assert problem.name == "small"
    assert data == qn.load_qplib(write(tmp_path, SMALL))[1]


def test_ctrl_c_stops_a_load_at_once():
    # A QPLIB file that reads for seconds would be hundreds of MB: this one,
    # from a pipe, never ends (comment lines after the number of variables).
    writer = subprocess.Popen(
        ["sh", "-c", 'printf "endless\\nQBN\\nminimize\\n3\\n"; exec yes "% more to come"'],
        stdout=subprocess.PIPE)
    try:
        outcome, seconds = interrupted_load("load_qplib", "/dev/stdin", stdin=writer.stdout)
    finally:
        writer.stdout.close()
        writer.kill()
        writer.wait()
    assert outcome == "KeyboardInterrupt"
    assert seconds < 1.0
