"""The legacy SampleSet: construction, metadata, dict, JSON, text and table
forms, the filters, concatenate and the backend timing report."""

import itertools
import math
import random

import numpy as np
import pandas as pd
import pytest

import quennic as qn
from quennic import experimental as ex

NAN = math.nan


def make_set(violations, *, objective=None, variables=("x",), dense=False, metadata=None,
             counts=None, measuring_time=None):
    """A set with one sample per violation: each variable of shape (3,) has
    the value i + 1 at position i % 3, the constraint `c` has the given
    violations, the penalty `p` 0.5."""
    n = len(violations)
    solution = {v: [(([i % 3],), [float(i + 1)], (3,)) for i in range(n)] for v in variables}
    record = qn.Record(solution, counts if counts is not None else list(range(1, n + 1)))
    if dense:
        record = record.to_dense()
    evaluation = qn.Evaluation(
        energy=[float(i) for i in range(n)],
        objective=objective if objective is not None else [float(10 - i) for i in range(n)],
        constraint_violations={"c": violations},
        constraint_forall={"c": [[0], [1]]},
        constraint_values=[{"c": [float(i), 0.5]} for i in range(n)],
        penalty={"p": [0.5] * n},
    )
    s = qn.SampleSet(record, evaluation, measuring_time or qn.MeasuringTime(), metadata)
    assert_round_trips(s)
    return s


def same(a, b):
    """Equality that counts NaN as equal to NaN: the full text forms agree."""
    return a.is_dense() == b.is_dense() and repr(a) == repr(b)


def assert_round_trips(s):
    """The dict form reads back the same set, and so does the JSON form, where
    infinities (written null) read back as NaN."""
    assert same(qn.SampleSet.from_dict(s.to_dict()), s)
    via_json = qn.SampleSet.from_json(s.to_json())
    assert via_json.is_dense() == s.is_dense()
    assert repr(via_json) == repr(s).replace("-inf", "NaN").replace("inf", "NaN")
    assert same(qn.SampleSet.from_json(via_json.to_json()), via_json)


def counts(s):
    return s.record.num_occurrences


# ---- construction and members --------------------------------------------------------


def test_construction_and_metadata_defaults():
    r, e, m = qn.Record({}, []), qn.Evaluation(), qn.MeasuringTime()
    a = qn.SampleSet(r, e, m)
    assert a == qn.SampleSet(r, e, m, None) == qn.SampleSet(r, e, m, {})
    assert a == qn.SampleSet(measuring_time=m, evaluation=e, record=r)
    assert a.metadata == {}
    assert a.is_sparse() and not a.is_dense()


@pytest.mark.parametrize(
    "args, message",
    [
        ((1, qn.Evaluation(), qn.MeasuringTime()),
         "^argument 'record': 'int' object cannot be converted to 'Record'$"),
        ((qn.Record({}, []), None, qn.MeasuringTime()),
         "^argument 'evaluation': 'NoneType' object cannot be converted to 'Evaluation'$"),
        ((qn.Record({}, []), qn.Evaluation(), qn.SolvingTime()),
         "^argument 'measuring_time': 'SolvingTime' object cannot be converted to "
         "'MeasuringTime'$"),
        ((qn.Record({}, []), qn.Evaluation(), qn.MeasuringTime(), [1]),
         "^argument 'metadata': 'list' object cannot be converted to 'dict'$"),
        ((qn.Record({}, []), qn.Evaluation(), qn.MeasuringTime(), {"s": {1, 2}}),
         "^Unsupported type: <class 'set'>$"),
        ((qn.Record({}, []), qn.Evaluation()), "missing required argument 'measuring_time'"),
    ],
    ids=["record", "evaluation", "measuring-time", "metadata", "set-value", "missing"],
)
def test_constructor_refusals(args, message):
    with pytest.raises(TypeError, match=message):
        qn.SampleSet(*args)


def test_metadata_conversion():
    s = make_set([0.0])
    s.metadata = {"b": 1, "a": {"l": [1, 2.5, None, True], "t": (1, "x")}, "n": NAN,
                  "f": np.float64(0.5)}
    assert list(s.metadata) == ["a", "b", "f", "n"]
    assert s.metadata == {"a": {"l": [1, 2.5, None, True], "t": [1, "x"]}, "b": 1, "f": 0.5,
                          "n": None}
    assert s.metadata["a"]["l"][3] is True
    assert s.to_dict()["metadata"] == s.metadata


@pytest.mark.parametrize(
    "value, error, message",
    [
        (None, ValueError, "^Expected dictionary, but got NoneType$"),
        ([], ValueError, "^Expected dictionary, but got list$"),
        ({"s": {1}}, TypeError, "^argument 'metadata': Unsupported type: <class 'set'>$"),
        ({"a": np.int64(1)}, TypeError, "Unsupported type: <class 'numpy.int64'>$"),
        ({"a": np.zeros(1)}, TypeError, "Unsupported type: <class 'numpy.ndarray'>$"),
        ({"a": 2**63}, OverflowError, None),
        ({"a": {1: 2}}, RuntimeError, "str"),
    ],
    ids=["none", "list", "set", "numpy-int", "array", "overflow", "int-key"],
)
def test_metadata_refusals(value, error, message):
    s = make_set([0.0], metadata={"k": 1})
    with pytest.raises(error, match=message):
        s.metadata = value
    assert s.metadata == {"k": 1}


def test_members_are_copies():
    s = make_set([0.0, 1.0])
    record = s.record
    record.num_occurrences = [7, 7]
    assert counts(s) == [1, 2] and s.record is not s.record
    s.record = record
    record.num_occurrences = [8]
    assert counts(s) == [7, 7]
    for name in ("record", "evaluation", "measuring_time", "metadata"):
        with pytest.raises(AttributeError, match="^can't delete attribute$"):
            delattr(s, name)
    with pytest.raises(TypeError, match="^argument 'record': 'NoneType' object cannot be "):
        s.record = None
    with pytest.raises(TypeError, match="^argument 'measuring_time': "):
        s.measuring_time = qn.SystemTime()


# ---- forms -----------------------------------------------------------------------------


def test_dict_form():
    s = make_set([0.0], metadata={"k": [1]}, measuring_time=qn.MeasuringTime(total=2))
    d = s.to_dict()
    assert list(d) == ["record", "evaluation", "measuring_time", "metadata"]
    evaluation = d.pop("evaluation")
    assert d == {
        "record": {"solution": {"x": [(([0],), [1.0], (3,))]}, "num_occurrences": [1]},
        "measuring_time": {
            "solve": {"preprocess": None, "solve": None, "postprocess": None},
            "system": {"post_problem_and_instance_data": None, "request_queue": None,
                       "fetch_problem_and_instance_data": None, "fetch_result": None,
                       "deserialize_solution": None},
            "total": 2.0,
        },
        "metadata": {"k": [1]},
    }
    assert list(evaluation) == list(s.evaluation.to_dict())
    assert repr(qn.Evaluation.from_dict(evaluation)) == repr(s.evaluation)
    d["evaluation"] = evaluation
    assert qn.SampleSet.from_dict(d) == s
    del d["metadata"]
    d["other"] = object()
    assert qn.SampleSet.from_dict(d).metadata == {}


@pytest.mark.parametrize(
    "change, error, message",
    [
        (lambda d: d.clear(), ValueError, "^the key 'record' is not included in the dict$"),
        (lambda d: d.update(record=[], evaluation=None), TypeError,
         "^the value of the key 'record' is not dict$"),
        (lambda d: d.pop("evaluation"), ValueError,
         "^the key 'evaluation' is not included in the dict$"),
        (lambda d: d.update(measuring_time=None), TypeError,
         "^the value of the key 'measuring_time' is not dict$"),
        (lambda d: d.update(metadata=None), ValueError, "^Expected dictionary, but got NoneType$"),
    ],
    ids=["empty", "record-list", "no-evaluation", "measuring-none", "metadata-none"],
)
def test_from_dict_refusals(change, error, message):
    d = make_set([0.0]).to_dict()
    change(d)
    with pytest.raises(error, match=message):
        qn.SampleSet.from_dict(d)


SETS = {
    "sparse": lambda: make_set([0.0, 1.0], metadata={"a": {"b": [1, "x", None]}}),
    "dense": lambda: make_set([0.0, 1.0], dense=True, variables=("x", "y")),
    "nan": lambda: make_set([NAN, math.inf], objective=[NAN, -math.inf]),
    "dense-nan": lambda: qn.SampleSet(
        qn.Record({"x": [np.array([[NAN, 1.0]]), np.array([[0.0, math.inf]])],
                   "s": [np.array(2.0), np.array(NAN)]}, [1, 2]),
        qn.Evaluation(energy=[NAN, 1.0], penalty={"p": [NAN, 0.0]},
                      constraint_values=[{"c": [NAN]}, {}]),
        qn.MeasuringTime(qn.SolvingTime(1.5)),
    ),
    "big": lambda: qn.SampleSet(
        qn.Record({"x": [(([2**64 - 1],), [1.0], (2**64 - 1,))]}, [2**64 - 1]),
        qn.Evaluation(constraint_forall={"c": [[2**64 - 1, 0]]}),
        qn.MeasuringTime(), {"i": -2**63, "j": 2**63 - 1}),
    "empty": lambda: qn.SampleSet(qn.Record({}, []), qn.Evaluation(), qn.MeasuringTime()),
    "empty-dense-entries": lambda: qn.SampleSet(
        qn.Record({"x": [np.zeros(0), np.zeros(2)]}, []), qn.Evaluation(), qn.MeasuringTime()),
}


@pytest.mark.parametrize("build", SETS.values(), ids=SETS.keys())
def test_round_trips(build):
    assert_round_trips(build())


DENSE_WITHOUT_ENTRIES = {
    "no-variables": lambda: qn.SampleSet(qn.Record({}, []).to_dense(), qn.Evaluation(),
                                         qn.MeasuringTime()),
    "empty-lists": lambda: qn.SampleSet(qn.Record({"x": [], "y": []}, []).to_dense(),
                                        qn.Evaluation(), qn.MeasuringTime(), {"k": 1}),
    "nothing-feasible": lambda: make_set([1.0, 2.0], dense=True).feasible(),
}


@pytest.mark.parametrize("build", DENSE_WITHOUT_ENTRIES.values(), ids=DENSE_WITHOUT_ENTRIES.keys())
def test_dense_set_without_entries(build):
    s = build()
    assert s.is_dense()
    # The JSON form marks the kind that no entry tells, and reads back the set.
    back = qn.SampleSet.from_json(s.to_json())
    assert back.is_dense() and back == s
    assert back.to_json() == s.to_json()
    # The dict form, as the Record's, carries no kind: it reads back sparse.
    assert qn.SampleSet.from_dict(s.to_dict()).is_sparse()


def test_json_is_orjson_of_the_dict_form():
    import orjson

    s = make_set([0.5], dense=True, metadata={"z": 1.5})
    d = s.to_dict()
    expected = orjson.dumps(d, option=orjson.OPT_SERIALIZE_NUMPY).decode()
    assert s.to_json() == expected
    assert '"x":[[1.0,0.0,0.0]]' in expected


def test_json_refuses_what_it_cannot_keep():
    empty_rows = qn.SampleSet(qn.Record({"x": [np.zeros((3, 0))]}, [1]), qn.Evaluation(),
                              qn.MeasuringTime())
    with pytest.raises(ValueError, match=r"shape \[3, 0\].* cannot be written"):
        empty_rows.to_json()
    with pytest.raises(TypeError, match="^argument 'json': 'bytes' object cannot be converted "):
        qn.SampleSet.from_json(b"{}")
    with pytest.raises(TypeError, match="^'list' object cannot be converted to 'dict'$"):
        qn.SampleSet.from_json("[]")
    with pytest.raises(ValueError):  # orjson's own error
        qn.SampleSet.from_json("{")


def test_text_forms():
    s = make_set([0.0], metadata={"b": 2, "a": 1})
    text = str(s)
    assert text.startswith("SampleSet(record=Record(solution={'x': [(([0],), [1.0], (3,))]}, "
                           "num_occurrences=[1]), evaluation=Evaluation(energy=[0.0], ")
    assert text.endswith(f", measuring_time={qn.MeasuringTime()}, metadata={{'a': 1, 'b': 2}})")
    assert str(s.evaluation) in text and repr(s.evaluation) not in text
    assert repr(s) == text.replace(str(s.evaluation), repr(s.evaluation))
    assert str(make_set([])).endswith("metadata={})")


def test_equality():
    a = make_set([0.0, 1.0])
    assert a == make_set([0.0, 1.0]) and a != make_set([0.0, 2.0])
    assert a != make_set([0.0, 1.0], metadata={"k": 1})
    assert make_set([0.0], metadata={"k": 1}) != make_set([0.0], metadata={"k": 1.0})
    nan = make_set([0.0], objective=[NAN])
    assert nan != qn.SampleSet.from_dict(nan.to_dict())
    assert (a == 3) is False and (a != 3) is True
    with pytest.raises(TypeError, match="^Comparison '<' not supported for SampleSet$"):
        a < a
    with pytest.raises(TypeError):
        hash(a)


def test_to_pandas():
    s = make_set([0.0, 1.0])
    df = s.to_pandas()
    assert list(df.columns) == [
        "solution[x]", "num_occurrences", "energy", "objective", "constraint_forall",
        "constraint_values", "constraint_violation[c]", "penalty[p]",
    ]
    assert len(df) == 2 and list(df["objective"]) == [10.0, 9.0]


def reference_frame(s):
    """The table as the record's and the evaluation's tables are laid out:
    pandas.DataFrame.from_dict of plain lists for each, joined side by side."""
    d = s.to_dict()
    record, e = d["record"], d["evaluation"]
    columns = {f"solution[{name}]": entries for name, entries in record["solution"].items()}
    columns["num_occurrences"] = record["num_occurrences"]
    forall = {name: rows.tolist() for name, rows in e["constraint_forall"].items()}
    evaluation = {
        "energy": e["energy"].tolist(),
        "objective": e["objective"].tolist(),
        "constraint_forall": [dict(forall) for _ in e["energy"]] if forall else None,
        "constraint_values": [{k: v.tolist() for k, v in m.items()}
                              for m in e["constraint_values"]] or None,
        **{f"constraint_violation[{k}]": v.tolist() for k, v in e["constraint_violations"].items()},
        **{f"penalty[{k}]": v.tolist() for k, v in e["penalty"].items()},
    }
    return pd.concat([pd.DataFrame.from_dict(columns), pd.DataFrame.from_dict(evaluation)],
                     axis=1)


def assert_same_frame(a, b):
    assert list(a.columns) == list(b.columns)
    assert list(a.dtypes) == list(b.dtypes)
    assert a.index.equals(b.index)
    for column in a.columns:
        for x, y in zip(a[column], b[column], strict=True):
            if isinstance(y, np.ndarray):
                assert isinstance(x, np.ndarray) and x.dtype == y.dtype
                np.testing.assert_array_equal(x, y, strict=True)
                assert np.signbit(x).tolist() == np.signbit(y).tolist()
            else:
                assert repr(x) == repr(y)


def bare_set(solution, counts, **evaluation):
    """A set whose energies and objectives are 0.0 unless given."""
    evaluation.setdefault("energy", [0.0] * len(counts))
    evaluation.setdefault("objective", [0.0] * len(counts))
    return qn.SampleSet(qn.Record(solution, counts), qn.Evaluation(**evaluation),
                        qn.MeasuringTime())


@pytest.mark.parametrize(
    "s",
    [
        make_set([0.0, 1.0, NAN], variables=("b", "B")),
        make_set([0.0, 1.0], dense=True),
        bare_set({}, []),
        bare_set({"s": [np.array(1.5), np.array(-0.0)]}, [1, 2], energy=[NAN, -0.0],
                 objective=[1, 2]),
        bare_set({"x": [np.zeros(2), np.array([[1.0, NAN]])]}, [2**64 - 1, 0],
                 constraint_forall={"c": [[0, 1]], "d": []}, penalty={"p": [1.0, 2.0]}),
        bare_set({"x": [(([0, 1], [70000, 2]), [-0.0, NAN], (2, 70001)),
                        (([1], [2]), [1.0], (2, 70001))]}, [1, 1],
                 constraint_values=[{"c": [1.0]}, {"d": []}]),
        bare_set({"x": list(np.random.default_rng(0).random((300, 1000)))}, [1] * 300,
                 energy=np.arange(300.0)),
    ],
    ids=["sparse", "dense", "empty", "scalars", "mixed-shapes", "wide-sparse", "large"],
)
def test_to_pandas_matches_the_plain_lists_frame(s):
    assert_same_frame(s.to_pandas(), reference_frame(s))


def test_to_pandas_cells_are_independent():
    for dense in (False, True):
        s = make_set([0.0, 1.0], dense=dense)
        df = s.to_pandas()
        df["constraint_forall"][0]["c"][0].append(9)
        df["constraint_values"][0]["c"].append(9.0)
        assert df["constraint_forall"][1] == {"c": [[0], [1]]}
        assert df["constraint_values"][1] == {"c": [1.0, 0.5]}
        if dense:
            df["solution[x]"][0][:] = 7.0
            assert df["solution[x]"][1].tolist() == [0.0, 2.0, 0.0]
        else:
            df["solution[x]"][0][1].append(7.0)
            assert df["solution[x]"][1] == (([1],), [2.0], (3,))
        assert same(s, make_set([0.0, 1.0], dense=dense))


def test_to_dense():
    s = make_set([0.0, 1.0], metadata={"k": 1})
    dense = s.to_dense()
    assert dense.is_dense() and dense.metadata == {"k": 1}
    assert dense.evaluation == s.evaluation
    again = dense.to_dense()
    assert again == dense and again is not dense
    bad = qn.SampleSet(qn.Record({"x": [(([5],), [1.0], (3,))]}, [1]), qn.Evaluation(),
                       qn.MeasuringTime())
    with pytest.raises(IndexError, match="Failed to get a mutable reference"):
        bad.to_dense()


# ---- filters -----------------------------------------------------------------------------


@pytest.mark.parametrize(
    "violations, kwargs, feasible",
    [
        ([0.0, 1.0], {}, [1]),
        ([1e-8, 2e-8], {}, [1]),
        ([1e-8, 0.0], {"atol": 0, "rtol": 0}, [2]),
        ([-1e-9, 0.5], {}, [1]),
        ([NAN, 0.0, math.inf], {}, [2]),
        ([0.5, 1.0], {"rtol": 1.0}, [1, 2]),
        ([0.5, 2.0], {"atol": True}, [1]),
    ],
    ids=["basic", "atol-edge", "zero-tolerance", "negative", "nan-inf", "rtol", "bool-atol"],
)
def test_feasible_and_infeasible_split_the_samples(violations, kwargs, feasible):
    s = make_set(violations)
    f, i = s.feasible(**kwargs), s.infeasible(**kwargs)
    assert counts(f) == feasible
    assert sorted(counts(f) + counts(i)) == counts(s)
    assert list(f.evaluation.energy) == [float(k - 1) for k in feasible]
    # The forall rows belong to every sample and stay whole.
    assert f.evaluation.constraint_forall["c"].tolist() == [[0], [1]]
    assert f.metadata == s.metadata and f.measuring_time == s.measuring_time


def test_filters_without_constraint_violations():
    s = make_set([0.0, 1.0])
    s.evaluation = qn.Evaluation(energy=[1.0, 2.0])
    assert s.feasible() == s
    empty = s.infeasible()
    assert counts(empty) == [] and empty.record.solution == {"x": []}
    assert list(empty.evaluation.energy) == []
    with pytest.raises(ValueError, match="^constraint violation is empty$"):
        s.lowest()


@pytest.mark.parametrize(
    "violations, message",
    [
        ({"a": [0.0, 0.0], "b": [0.0, 0.0, 0.0]}, "incompatible shapes"),
        ({"a": [0.0, 0.0, 0.0], "b": [0.0, 0.0]}, "out of bounds indexing"),
        ({"a": [0.0, 0.0], "b": [0.0], "c": [0.0, 0.0, 0.0]}, "incompatible shapes"),
    ],
    ids=["longer-second", "shorter-second", "three"],
)
def test_filters_refuse_violations_of_unequal_length(violations, message):
    s = make_set([0.0, 0.0])
    s.evaluation = qn.Evaluation(constraint_violations=violations)
    for f in (s.feasible, s.infeasible, s.lowest):
        with pytest.raises(ValueError, match=message):
            f()


@pytest.mark.parametrize(
    "field, value",
    [
        ("energy", [0.0]),
        ("objective", [1.0]),
        ("penalty", {"p": [0.5]}),
        ("constraint_values", [{}]),
    ],
)
def test_filters_refuse_short_columns(field, value):
    s = make_set([0.0, 0.0, 1.0])
    e = s.evaluation
    setattr(e, field, value)
    s.evaluation = e
    with pytest.raises(IndexError, match="cannot select sample 1"):
        s.feasible()
    short_record = make_set([0.0, 0.0], counts=[1])
    with pytest.raises(IndexError, match="`num_occurrences` holds 1 entries"):
        short_record.feasible()


def test_filters_keep_empty_columns_empty():
    s = make_set([0.0, 1.0])
    e = s.evaluation
    e.energy, e.constraint_values = [], []
    s.evaluation = e
    f = s.feasible()
    assert list(f.evaluation.energy) == [] and f.evaluation.constraint_values == []
    assert counts(f) == [1]


def ragged_sets():
    """Sets whose columns have every mix of lengths around three samples:
    the solution of x identifies each sample (entry k holds the value k)."""
    for c, d, n_counts, n_energy in itertools.product((0, 2, 3, 4), (None, 2, 3), (0, 2, 3),
                                                      (0, 3)):
        n = max(3, c, d or 0, n_counts, n_energy)
        solution = {"x": [(([0],), [float(k)], (1,)) for k in range(n)]}
        violations = {"c": [float(k % 2) for k in range(c)]}
        if d is not None:
            violations["d"] = [0.0] * d
        evaluation = qn.Evaluation(energy=[0.0] * n_energy, constraint_violations=violations)
        yield (f"c{c}-d{d}-counts{n_counts}-energy{n_energy}",
               qn.SampleSet(qn.Record(solution, [1] * n_counts), evaluation, qn.MeasuringTime()))


@pytest.mark.parametrize("name, s", list(ragged_sets()), ids=lambda v: v if isinstance(v, str) else "")
def test_feasible_and_infeasible_hold_every_sample_once_or_raise(name, s):
    try:
        parts = [s.feasible(), s.infeasible()]
    except (ValueError, IndexError):
        return
    held = sorted(entry[1][0] for part in parts for entry in part.record.solution["x"])
    assert held == [float(k) for k in range(len(s.record.solution["x"]))]


def test_filters_refuse_violations_shorter_than_the_samples():
    s = make_set([0.0, 0.0, 1.0])
    e = s.evaluation
    e.constraint_violations = {"c": [0.0, 0.0]}
    s.evaluation = e
    message = (r"^cannot test every sample for feasibility: `constraint_violations\[c\]` holds 2 "
               r"entries, but the set has 3 samples$")
    for f in (s.feasible, s.infeasible, s.lowest):
        with pytest.raises(IndexError, match=message):
            f()


@pytest.mark.parametrize(
    "violations, objective, expected",
    [
        ([0.0, 0.0, 0.0, 0.0], [3.0, 1.0, 1.0, NAN], [2, 3]),
        ([0.0, 1.0, 0.0], [5.0, -1.0, 5.0], [1, 3]),
        ([0.0, 0.0], [NAN, NAN], []),
        ([1.0, 1.0], [0.0, 0.0], []),
    ],
    ids=["ties", "infeasible-lower", "all-nan", "none-feasible"],
)
def test_lowest(violations, objective, expected):
    assert counts(make_set(violations, objective=objective).lowest()) == expected


def test_lowest_refuses_a_short_objective():
    with pytest.raises(IndexError, match="the len is 0 but the index is 0"):
        make_set([0.0], objective=[]).lowest()


def test_filter_arguments():
    s = make_set([0.0])
    assert s.feasible(1e-5, 1e-8) == s.feasible(rtol=1e-5, atol=1e-8)
    with pytest.raises(TypeError, match="^argument 'rtol': "):
        s.feasible(rtol="x")
    with pytest.raises(TypeError, match="^argument 'atol': "):
        s.lowest(atol=None)


# ---- concatenate ----------------------------------------------------------------------------


def test_concatenate_compatible_sets():
    a = make_set([0.0, 1.0], metadata={"k": 1}, measuring_time=qn.MeasuringTime(total=1))
    b = make_set([1.0, 0.0, 0.0])
    assert qn.concatenate([a]) == a
    joined = qn.concatenate(sample_sets=(a, b))
    assert counts(joined) == [1, 2, 1, 2, 3]
    assert joined.metadata == {} and joined.measuring_time == qn.MeasuringTime()
    assert list(joined.evaluation.constraint_violations["c"]) == [0.0, 1.0, 1.0, 0.0, 0.0]
    assert joined.record.solution["x"] == a.record.solution["x"] + b.record.solution["x"]
    assert joined.evaluation.constraint_forall["c"].tolist() == [[0], [1]]
    assert counts(joined.feasible()) == [1, 2, 3]


def test_concatenate_aligns_sets_of_other_names():
    a = make_set([0.0, 1.0], variables=("x",))
    b = make_set([0.0], variables=("y",))
    e = b.evaluation
    e.constraint_violations = {"d": [1.0]}
    e.constraint_forall = {"d": [[0]]}
    e.penalty = {}
    e.energy = []
    b.evaluation = e
    joined = qn.concatenate([a, b])
    sol = joined.record.solution
    zero = (([],), [], (3,))
    assert sol["x"] == a.record.solution["x"] + [zero]
    assert sol["y"] == [zero, zero] + b.record.solution["y"]
    ev = joined.evaluation
    # A sample never checked against a constraint has no violation of it to
    # speak of: NaN, so that it is never feasible.
    np.testing.assert_array_equal(ev.constraint_violations["c"], [0.0, 1.0, NAN])
    np.testing.assert_array_equal(ev.constraint_violations["d"], [NAN, NAN, 1.0])
    assert list(ev.penalty["p"]) == [0.5, 0.5, 0.0]
    assert np.isnan(ev.energy[2]) and list(ev.energy[:2]) == [0.0, 1.0]
    assert sorted(ev.constraint_forall) == ["c", "d"]
    assert counts(joined.feasible()) == [] and counts(joined.infeasible()) == [1, 2, 1]


def test_concatenate_never_makes_unchecked_samples_feasible():
    checked = make_set([3.0], objective=[5.0])
    unchecked = make_set([0.0], objective=[1.0])
    unchecked.evaluation = qn.Evaluation(objective=[1.0])
    joined = qn.concatenate([checked, unchecked])
    assert counts(joined.feasible()) == [] and counts(joined.infeasible()) == [1, 1]
    assert counts(joined.lowest()) == []


def _bare(s):
    """`s` without forall rows and constraint values."""
    e = s.evaluation
    e.constraint_forall, e.constraint_values = {}, []
    s.evaluation = e
    return s


def _other_names(s):
    """`s` with the constraint `d` in place of `c`."""
    e = s.evaluation
    e.constraint_violations = {"d": e.constraint_violations["c"]}
    e.constraint_forall = {"d": [[7]]}
    e.constraint_values = [{"d": [1.0]} for _ in e.constraint_values]
    s.evaluation = e
    return s


JOINS = {
    "same": lambda: [make_set([0.0, 1.0]), make_set([0.0])],
    "second-bare": lambda: [make_set([0.0, 1.0]), _bare(make_set([0.0]))],
    "first-bare": lambda: [_bare(make_set([0.0])), make_set([0.0, 1.0])],
    "other-names": lambda: [make_set([0.0]), _other_names(make_set([0.0, 2.0]))],
    "three": lambda: [make_set([0.0]), _bare(make_set([1.0])), _other_names(make_set([0.0]))],
    "empty-first": lambda: [make_set([1.0]).feasible(), _bare(make_set([0.0]))],
    # A set filtered to no samples still names its constraint and penalty.
    "empty-first-other-names": lambda: [make_set([1.0, 2.0]).feasible(),
                                        _other_names(make_set([0.0, 0.0]))],
    "empty-last-other-names": lambda: [_other_names(make_set([0.0, 0.0])),
                                       make_set([0.0]).infeasible()],
    "unconstrained": lambda: [make_set([0.0]), qn.SampleSet(
        qn.Record({"x": [(([1],), [1.0], (3,))]}, [4]), qn.Evaluation(objective=[0.5]),
        qn.MeasuringTime())],
}


@pytest.mark.parametrize("sets", JOINS.values(), ids=JOINS.keys())
def test_concatenated_sets_work_with_every_method(sets):
    joined = qn.concatenate(sets())
    n = len(counts(joined))
    expr_values = joined.evaluation.constraint_expr_values
    assert len(expr_values) == n
    for per_sample in expr_values:
        assert sorted(per_sample) == sorted(joined.evaluation.constraint_forall)
    assert len(joined.to_pandas()) == n
    assert same(qn.SampleSet.from_dict(joined.to_dict()), joined)
    assert same(qn.SampleSet.from_json(joined.to_json()), joined)
    str(joined), repr(joined), joined.to_dense()
    assert sorted(counts(joined.feasible()) + counts(joined.infeasible())) == sorted(counts(joined))
    joined.lowest()
    assert len(ex.from_old_sampleset(joined)) == n


def random_set(rng):
    """A sparse set of 0 to 3 samples with one to three of the constraints a,
    b, c (the same forall rows in every set), some of the penalties p, q and
    some of the variables x, y; filtered to its feasible or infeasible
    samples now and then."""
    n = rng.randrange(4)
    names = rng.sample("abc", rng.randrange(1, 4))
    penalties = rng.sample("pq", rng.randrange(3))
    variables = rng.sample("xy", rng.randrange(3))
    record = qn.Record({v: [(([k % 2],), [1.0], (2,)) for k in range(n)] for v in variables},
                       [rng.randrange(1, 5) for _ in range(n)])
    evaluation = qn.Evaluation(
        energy=[0.0] * n,
        objective=[float(rng.randrange(3)) for _ in range(n)],
        constraint_violations={c: [rng.choice([0.0, 0.0, 1.0, NAN]) for _ in range(n)]
                               for c in names},
        constraint_forall={c: [[0], [1]] for c in names},
        constraint_values=[{c: [0.5, 1.5] for c in names} for _ in range(n)],
        penalty={p: [0.25] * n for p in penalties},
    )
    s = qn.SampleSet(record, evaluation, qn.MeasuringTime())
    return rng.choice([s, s, s.feasible(), s.infeasible()])


def test_concatenations_of_random_sets_keep_every_sample_filterable():
    rng = random.Random(36)
    for _ in range(300):
        joined = qn.concatenate([random_set(rng) for _ in range(rng.randrange(1, 5))])
        n = len(counts(joined))
        feasible, infeasible = joined.feasible(), joined.infeasible()
        assert len(counts(feasible)) + len(counts(infeasible)) == n
        lowest = joined.lowest()
        assert len(counts(lowest)) <= len(counts(feasible))
        assert len(ex.from_old_sampleset(joined)) == n


@pytest.mark.parametrize(
    "sets, error, message",
    [
        (lambda: [], ValueError, "^empty list is invalid$"),
        (lambda: [make_set([0.0]), make_set([0.0], dense=True)], ValueError,
         r"^Failed to extend the sparse solution with the dense solution\.$"),
        (lambda: [make_set([0.0], dense=True), make_set([0.0])], ValueError,
         r"^Failed to extend the sparse solution with the dense solution\.$"),
        (lambda: [make_set([0.0]), make_set([0.0, 0.0], counts=[1])], ValueError,
         "`num_occurrences` of the sample set at position 1 holds 1 entries, but the set has 2 "
         "samples"),
        (lambda: "ab", TypeError, "^argument 'sample_sets': "),
        (lambda: [make_set([0.0]), 1], TypeError,
         "^argument 'sample_sets': 'int' object cannot be converted to 'SampleSet'$"),
        (lambda: 5, TypeError, "^argument 'sample_sets': "),
    ],
    ids=["empty", "dense-second", "dense-first", "ragged", "str", "not-a-set", "int"],
)
def test_concatenate_refusals(sets, error, message):
    with pytest.raises(error, match=message):
        qn.concatenate(sets())


def test_concatenate_refuses_other_forall_rows():
    a, b = make_set([0.0]), make_set([0.0])
    e = b.evaluation
    e.constraint_forall = {"c": [[5]]}
    b.evaluation = e
    with pytest.raises(ValueError, match="forall rows of the constraint `c` differ"):
        qn.concatenate([a, b])
    # A set without samples takes the rows of the other.
    assert qn.concatenate([a.infeasible(), b]).evaluation.constraint_forall["c"].tolist() == [[5]]


# ---- backend timing report ------------------------------------------------------------------


def span(span_id, parent, start, end):
    return {
        "start_time": f"2024-01-01T00:00:{start:09.6f}Z",
        "end_time": f"2024-01-01T00:00:{end:09.6f}Z",
        "context": {"span_id": span_id},
        "parent_id": parent,
        "other": [1],
    }


@pytest.mark.parametrize(
    "metadata, report",
    [
        ({}, {}),
        ({"k": 1, "s": {"parent_id": "x"}}, {}),
        ({"solve": span("a", None, 0, 2.5)}, {"solve": 2.5}),
        ({"solve": span("a", None, 0, 2.5), "step": span("b", "a", 1, 1.25)},
         {"solve": {"step": 0.25}}),
        ({"solve": span("a", None, 0, 2.5), "step": span("b", "a", 1, 1.25),
          "inner": span("c", "b", 1, 1.5)},
         {"solve": {"step": {"inner": 0.5}}}),
        ({"z": span("a", None, 0, 1), "b": span("b", None, 0, 3), "c": span("c", "a", 0, 0.5)},
         {"b": 3.0, "z": {"c": 0.5}}),
    ],
    ids=["empty", "no-root", "root", "child", "grandchild", "two-roots"],
)
def test_backend_calculation_time(metadata, report):
    result = make_set([0.0], metadata=metadata).get_backend_calculation_time()
    assert result == report
    assert list(result) == list(report)


@pytest.mark.parametrize(
    "metadata, error",
    [
        ({"solve": {**span("a", None, 0, 1), "start_time": "2024-01-01T00:00:00Z"}}, ValueError),
        ({"solve": {"parent_id": None}}, KeyError),
        ({"solve": {k: v for k, v in span("a", None, 0, 1).items() if k != "end_time"}}, KeyError),
        ({"solve": {**span("a", None, 0, 1), "start_time": 5}}, TypeError),
        ({"a": span("a", None, 0, 1), "b": span("b", "c", 0, 1), "c": span("c", "b", 0, 1),
          "d": span("d", "a", 0, 1), "e": span("a", "d", 0, 1)}, RecursionError),
    ],
    ids=["no-fraction", "group-root", "no-end", "number", "cycle"],
)
def test_backend_calculation_time_refusals(metadata, error):
    with pytest.raises(error):
        make_set([0.0], metadata=metadata).get_backend_calculation_time()
