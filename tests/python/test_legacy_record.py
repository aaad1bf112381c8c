"""The legacy Record: dense and sparse solutions, their conversions, dict,
JSON, text and table forms."""

import math

import numpy as np
import pytest

import quennic as qn

DENSE = {
    "x": [np.array([[0.0, 1.0, 0.0], [2.0, 0.0, 3.0]]), np.array([[1.0, 0.0, 0.0], [2.0, 3.0, 4.0]])],
    "y": [np.array([0.0, 0.0, 1.0]), np.array([0.0, 1.0, 0.0])],
}
SPARSE = {
    "x": [
        (([0, 1, 1], [1, 0, 2]), [1.0, 2.0, 3.0], (2, 3)),
        (([0, 1, 1, 1], [0, 0, 1, 2]), [1.0, 2.0, 3.0, 4.0], (2, 3)),
    ],
    "y": [(([2],), [1.0], (3,)), (([1],), [1.0], (3,))],
}


def same_solution(a, b):
    """Whether two Python forms of a solution hold the same entries."""
    assert list(a) == list(b)
    for name in a:
        assert len(a[name]) == len(b[name])
        for x, y in zip(a[name], b[name]):
            if isinstance(x, np.ndarray):
                assert x.dtype == np.float64 and y.shape == x.shape
                np.testing.assert_array_equal(x, y)
            else:
                assert x == y
    return True


def test_worked_example_converts_both_ways():
    dense = qn.Record(DENSE, [1, 2])
    sparse = dense.to_sparse()
    assert sparse.is_sparse() and not sparse.is_dense()
    assert sparse.solution == SPARSE
    assert same_solution(sparse.to_dense().solution, DENSE)
    assert sparse.to_dense() == dense
    assert sparse != dense  # the kinds differ
    assert sparse.num_occurrences == [1, 2]


@pytest.mark.parametrize(
    "solution, dense",
    [
        ({}, False),
        ({"x": [], "y": []}, False),
        ({"x": [(([0], [1]), [1.0], (2, 3))]}, False),
        ({"x": [[[[0], [1]], [1], [2, 3]]]}, False),
        ({"x": [np.array(2.5)], "y": []}, True),
        ({"x": [np.zeros((2, 0))]}, True),
        ({"x": [np.arange(6.0).reshape(2, 3).T]}, True),
    ],
    ids=["empty", "empty-lists", "tuple", "three-lists", "scalar", "zero-size", "strided"],
)
def test_solution_kinds(solution, dense):
    r = qn.Record(solution, [])
    assert r.is_dense() == dense
    if dense:
        assert same_solution(r.solution, solution)


@pytest.mark.parametrize(
    "solution",
    [
        None,
        [],
        {1: []},
        {"x": "ab"},
        {"x": 3},
        {"x": [np.zeros(2)], "y": [(([0],), [1.0], (2,))]},
        {"x": [np.zeros(2, dtype=np.int64)]},
        {"x": [[0.0, 1.0]]},
        {"x": [[([0], [1]), [1.0], [2, 3]]]},
        {"x": [(([-1],), [1.0], (2,))]},
        {"x": [(("0",), [1.0], (2,))]},
    ],
    ids=["none", "list", "int-key", "str-list", "int-list", "mixed", "int64", "plain-list",
         "tuple-in-list", "negative", "str-index"],
)
def test_solution_refusals(solution):
    message = (
        "argument 'solution': Failed to extract a solution. The solution must be a dict of str "
        "to a list of numpy.ndarray or Tuple[List[List[int]], List[int|float], Tuple[int,..]]."
    )
    with pytest.raises(TypeError) as info:
        qn.Record(solution, [])
    assert str(info.value) == message
    r = qn.Record({}, [1])
    with pytest.raises(TypeError):
        r.solution = solution
    assert r == qn.Record({}, [1])


@pytest.mark.parametrize(
    "counts, error, message",
    [
        ([-1], OverflowError, None),
        ([2**64], OverflowError, None),
        ([1.0], TypeError, "^argument 'num_occurrences': "),
        ("12", TypeError, "^argument 'num_occurrences': "),
        (None, TypeError, "^argument 'num_occurrences': "),
        (np.array([1, -1]), OverflowError, None),
    ],
    ids=["negative", "too-large", "float", "str", "none", "negative-array"],
)
def test_count_refusals(counts, error, message):
    with pytest.raises(error, match=message):
        qn.Record({}, counts)


def test_counts_read_arrays_and_big_numbers():
    assert qn.Record({}, np.array([3, 4], dtype=np.uint64)).num_occurrences == [3, 4]
    assert qn.Record({}, (2**64 - 1,)).num_occurrences == [2**64 - 1]
    # The lengths need not agree.
    assert qn.Record({"x": [np.zeros(1)]}, [1, 2, 3]).num_occurrences == [1, 2, 3]


def test_values_are_copies():
    arr = np.array([1.0, 2.0])
    r = qn.Record({"x": [arr]}, [1])
    arr[0] = 5.0
    got = r.solution["x"][0]
    got[1] = 7.0
    counts = r.num_occurrences
    counts.append(3)
    np.testing.assert_array_equal(r.solution["x"][0], [1.0, 2.0])
    assert r.num_occurrences == [1]
    r.num_occurrences = [4, 5]
    assert r.num_occurrences == [4, 5]
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del r.solution


@pytest.mark.parametrize(
    "entry, expected",
    [
        (((), [4.0, 5.0], ()), np.array(4.0)),
        ((([7],), [], ()), np.array(0.0)),
        ((([1, 1],), [1.0, 2.0], (3,)), np.array([0.0, 2.0, 0.0])),
        ((([0, 1], []), [], (2, 2)), np.zeros((2, 2))),
    ],
    ids=["scalar", "scalar-without-values", "later-value-wins", "ragged-without-values"],
)
def test_to_dense_entries(entry, expected):
    (arr,) = qn.Record({"x": [entry]}, []).to_dense().solution["x"]
    assert arr.shape == expected.shape
    np.testing.assert_array_equal(arr, expected)


@pytest.mark.parametrize(
    "entry, message",
    [
        ((([0, 5],), [1.0, 2.0], (3,)),
         r"^Failed to get a mutable reference to the array at \[5\]\. This might be caused by "
         r"the shape mismatch\. shape: \[3\]$"),
        ((([0],), [1.0], (2, 3)), r"at \[0\]\. .* shape: \[2, 3\]$"),
        ((([0], [1, 2]), [1.0, 2.0], (2, 3)), r"the len is 1 but the index is 1"),
    ],
    ids=["outside", "too-few-axes", "short-axis"],
)
def test_to_dense_refusals(entry, message):
    r = qn.Record({"x": [entry]}, [])
    with pytest.raises(IndexError, match=message):
        r.to_dense()


def test_to_dense_refuses_shapes_too_large():
    r = qn.Record({"x": [(([0], [0]), [1.0], (2**40, 2**40))]}, [])
    with pytest.raises(ValueError, match="too big"):
        r.to_dense()
    # Countable, but beyond what the machine holds: the message says what.
    r = qn.Record({"x": [(([0],), [1.0], (2**40,))]}, [])
    message = (r"^cannot hold 1099511627776 elements of a dense array of shape \[1099511627776\]: "
               r"more than the memory of this machine allows$")
    with pytest.raises(MemoryError, match=message):
        r.to_dense()
    with pytest.raises(MemoryError, match=message):
        qn.SampleSet(r, qn.Evaluation(), qn.MeasuringTime()).to_dense()


def test_to_sparse_keeps_nan_and_drops_zeros():
    r = qn.Record({"x": [np.array([[0.0, -0.0, math.nan], [0.0, 0.0, 0.0]]), np.zeros((2, 3))]}, [])
    first, second = r.to_sparse().solution["x"]
    assert first[0] == ([0], [2]) and math.isnan(first[1][0]) and first[2] == (2, 3)
    assert second == (([], []), [], (2, 3))


def test_conversions_return_new_objects():
    dense = qn.Record(DENSE, [1, 2])
    sparse = qn.Record(SPARSE, [1, 2])
    assert dense.to_dense() == dense and dense.to_dense() is not dense
    assert sparse.to_sparse() == sparse and sparse.to_sparse() is not sparse


def test_dict_form():
    sparse = qn.Record(SPARSE, [1, 2])
    assert sparse.to_dict() == {"solution": SPARSE, "num_occurrences": [1, 2]}
    dense = qn.Record(DENSE, [1, 2])
    assert same_solution(dense.to_dict()["solution"], DENSE)
    for r in (sparse, dense, qn.Record({}, [])):
        assert qn.Record.from_dict(r.to_dict()) == r
    # Without entries a dense record comes back sparse.
    assert qn.Record.from_dict(qn.Record({"x": [np.zeros(1)]}, []).to_dense().to_dict()).is_dense()
    assert qn.Record.from_dict({"solution": {"x": []}, "num_occurrences": []}).is_sparse()
    assert qn.Record.from_dict({}) == qn.Record({}, [])
    assert qn.Record.from_dict({"num_occurrences": [3], "other": None}) == qn.Record({}, [3])
    with pytest.raises(TypeError, match="^Failed to extract a solution"):
        qn.Record.from_dict({"solution": None})
    with pytest.raises(TypeError, match="^argument 'dict': "):
        qn.Record.from_dict([])


def test_json_form():
    r = qn.Record(SPARSE, [1, 2])
    assert r.to_json() == (
        '{"solution":{"Sparse":{"x":[[[[0,1,1],[1,0,2]],[1.0,2.0,3.0],[2,3]],'
        '[[[0,1,1,1],[0,0,1,2]],[1.0,2.0,3.0,4.0],[2,3]]],"y":[[[[2]],[1.0],[3]],[[[1]],[1.0],[3]]]}},'
        '"num_occurrences":[1,2]}'
    )
    dense = r.to_dense()
    assert dense.to_json().startswith(
        '{"solution":{"Dense":{"x":[{"v":1,"dim":[2,3],"data":[0.0,1.0,0.0,2.0,0.0,3.0]},'
    )
    assert qn.Record({}, []).to_json() == '{"solution":{"Sparse":{}},"num_occurrences":[]}'
    big = qn.Record({"x": [(([2**64 - 1],), [1e-7], (2**64 - 1,))]}, [2**64 - 1])
    for record in (r, dense, big, qn.Record({"x": [np.array(-0.0)]}, [])):
        assert qn.Record.from_json(record.to_json()) == record


def test_json_keeps_nan_and_infinities_as_nan():
    r = qn.Record({"x": [np.array([math.nan, math.inf, 1.0])]}, [1])
    assert '"data":[null,null,1.0]' in r.to_json()
    back = qn.Record.from_json(r.to_json())
    assert np.isnan(back.solution["x"][0][:2]).all() and back.solution["x"][0][2] == 1.0
    sparse = qn.Record({"x": [((), [math.nan], ())]}, [])
    assert math.isnan(qn.Record.from_json(sparse.to_json()).solution["x"][0][1][0])


@pytest.mark.parametrize(
    "text, expected",
    [
        ('{"solution":{"Dense":{}},"num_occurrences":[]}', "dense"),
        ('[{"Sparse":{}},[1],"ignored?"]', None),
        ('{"num_occurrences":[1],"x":[{}],"solution":{"Sparse":{"a":['
         '{"non_zero_indices":[[0]],"non_zero_values":[2],"shape":[1]}]}}}', "sparse"),
        ('{"solution":{"Dense":{"a":[[1,[2],[1,2]]]}},"num_occurrences":[]}', "dense"),
    ],
    ids=["empty-dense", "long-array", "object-entry", "array-entry"],
)
def test_json_alternative_forms(text, expected):
    if expected is None:
        with pytest.raises(ValueError, match="invalid length 3, expected struct PyRecord"):
            qn.Record.from_json(text)
        return
    assert qn.Record.from_json(text).is_dense() == (expected == "dense")


@pytest.mark.parametrize(
    "text, message",
    [
        ('{"solution":{"Sparse":{}}}', "missing field `num_occurrences`"),
        ('{"solution":{"Both":{}},"num_occurrences":[]}',
         "unknown variant `Both`, expected `Sparse` or `Dense`"),
        ('[{"Sparse":{}}]', "invalid length 1, expected struct PyRecord with 2 elements"),
        ('{"solution":{"Sparse":{"x":[[[[0]],[1.0]]]}},"num_occurrences":[]}',
         "invalid length 2, expected struct COOFormat with 3 elements"),
        ('{"solution":{"Dense":{"x":[{"v":1,"dim":[1],"data":[1],"w":0}]}},"num_occurrences":[]}',
         "unknown field `w`, expected one of `v`, `dim`, `data`"),
        ('{"solution":{"Dense":{"x":[{"v":2,"dim":[],"data":[1]}]}},"num_occurrences":[]}',
         "unknown array version: 2"),
        ('{"solution":{"Dense":{"x":[{"v":1,"dim":[2],"data":[1]}]}},"num_occurrences":[]}',
         "data and dimension must match in size"),
        ('{"solution":{"Sparse":{}},"num_occurrences":[1.5]}',
         "invalid type: floating point `1.5`, expected u64"),
        ('{"solution":{"Sparse":{}},"num_occurrences":[]} x', "trailing characters"),
    ],
    ids=["missing", "variant", "short-record", "short-entry", "unknown-field", "version",
         "size", "float-count", "trailing"],
)
def test_json_refusals(text, message):
    with pytest.raises(ValueError, match=r" at line \d+ column \d+$") as info:
        qn.Record.from_json(text)
    assert str(info.value).startswith(message)
    with pytest.raises(TypeError, match="^argument 'json': "):
        qn.Record.from_json(b"{}")


# A NUL that a JSON escape puts in a key reaches Python whole in the message,
# with the place; a string value is quoted in its escaped form, as any other
# control character.
@pytest.mark.parametrize(
    "text, message",
    [
        ('{"solution":{"Bo\\u0000th":{}},"num_occurrences":[]}',
         "unknown variant `Bo\0th`, expected `Sparse` or `Dense` at line 1 column 27"),
        ('{"solution":{"Dense":{"x":[{"v":1,"dim":[1],"data":[1],"w\\u0000":0}]}},'
         '"num_occurrences":[]}',
         "unknown field `w\0`, expected one of `v`, `dim`, `data` at line 1 column 66"),
        ('{"solution":{"Sparse":{}},"num_occurrences":["a\\u0000b\\u0001"]}',
         'invalid type: string "a\\0b\\u{1}", expected u64 at line 1 column 62'),
    ],
    ids=["variant", "field", "string"],
)
def test_json_refusals_quote_a_nul_whole(text, message):
    with pytest.raises(ValueError) as info:
        qn.Record.from_json(text)
    assert str(info.value) == message


@pytest.mark.parametrize(
    "solution, counts, text",
    [
        ({}, [], "Record(solution={}, num_occurrences=[])"),
        ({"y": SPARSE["y"], "x": SPARSE["x"][:1]}, [1, 2],
         "Record(solution={'x': [(([0, 1, 1], [1, 0, 2]), [1.0, 2.0, 3.0], (2, 3))], "
         "'y': [(([2],), [1.0], (3,)), (([1],), [1.0], (3,))]}, num_occurrences=[1, 2])"),
        ({"b": [((), [1e-5, -0.0], ())], "B": [((), [1.5e16], ())]}, [],
         "Record(solution={'B': [((), [1.5e16], ())], 'b': [((), [1e-5, -0.0], ())]}, "
         "num_occurrences=[])"),
        ({"x": [DENSE["x"][0]]}, [1], "Record(solution={'x': [[[0, 1, 0],\n [2, 0, 3]]]}, "
         "num_occurrences=[1])"),
        ({"x": [np.array([2.5, math.nan, -math.inf]), np.array(-0.0), np.zeros((2, 0, 3))]}, [],
         "Record(solution={'x': [[2.5, NaN, -inf], -0, [[[]]]]}, num_occurrences=[])"),
    ],
    ids=["empty", "sparse", "byte-order", "dense", "dense-special"],
)
def test_text_form(solution, counts, text):
    r = qn.Record(solution, counts)
    assert str(r) == text and repr(r) == text


def test_text_form_shortens_large_arrays():
    long = str(qn.Record({"x": [np.arange(1000.0)]}, []))
    assert long == "Record(solution={'x': [[0, 1, 2, 3, 4, ..., 995, 996, 997, 998, 999]]}, " \
                   "num_occurrences=[])"
    assert "..." not in str(qn.Record({"x": [np.arange(499.0)]}, []))


def test_to_pandas():
    df = qn.Record(SPARSE, [1, 2]).to_pandas()
    assert list(df.columns) == ["solution[x]", "solution[y]", "num_occurrences"]
    assert len(df) == 2 and list(df["num_occurrences"]) == [1, 2]
    assert df["solution[y]"][1] == SPARSE["y"][1]
    dense = qn.Record(DENSE, [1, 2]).to_pandas()
    np.testing.assert_array_equal(dense["solution[x]"][0], DENSE["x"][0])
    with pytest.raises(ValueError):
        qn.Record(SPARSE, [1]).to_pandas()


def test_equality():
    nan = qn.Record({"x": [((), [math.nan], ())]}, [])
    assert nan != nan
    assert qn.Record(SPARSE, [1, 2]) == qn.Record(SPARSE, [1, 2])
    assert qn.Record(SPARSE, [1, 2]) != qn.Record(SPARSE, [1, 3])
    reordered = {"x": [(([1, 0],), [2.0, 1.0], (2,))]}
    assert qn.Record(reordered, []) != qn.Record({"x": [(([0, 1],), [1.0, 2.0], (2,))]}, [])
    r = qn.Record({}, [])
    assert (r == 1) is False
    with pytest.raises(TypeError, match="^Comparison '<' not supported for Record$"):
        r < r
    with pytest.raises(TypeError):
        hash(r)


class OutOfMemory(MemoryError):
    """An allocation that fails inside a value's own methods."""


class SizeOutOfMemory:
    def __len__(self):
        raise OutOfMemory

    def __getitem__(self, i):
        raise OutOfMemory


def test_a_memory_error_of_a_solution_item_is_no_refusal():
    with pytest.raises(OutOfMemory):
        qn.Record({"x": [SizeOutOfMemory()]}, [1])
