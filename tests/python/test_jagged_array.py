import pytest

import quennic as qn


@pytest.fixture
def arr():
    return qn.JaggedArray([[1, 2], [3]])


@pytest.mark.parametrize(
    "data, dim",
    [
        (5, 0),
        ([], 1),
        ([[], [1.0]], 2),
        ([[], []], 2),
        ([[]], 2),
        ([[[]]], 3),
        ([[], 1.0], 1),
        ([[[1, 2], [3, 4, 5]], [[6]]], 3),
    ],
    ids=["scalar", "empty", "empty-row", "two-empty", "one-empty", "nested-empty", "skip-empty", "3d"],
)
def test_dim(data, dim):
    assert qn.JaggedArray(data).dim == dim


def test_indexing(arr):
    assert arr[1, 0] == 3.0
    assert arr.get([0, 1]) == 2.0
    assert arr.get(index=(1, 0)) == 3.0
    assert [arr.size_at([]), arr.size_at([1])] == [2, 1]
    assert qn.JaggedArray(5).get([]) == 5.0 and qn.JaggedArray(5)[()] == 5.0


@pytest.mark.parametrize(
    "data, call",
    [
        ([[1, 2], [3]], lambda a: a[1, 1]),
        ([[1, 2], [3]], lambda a: a[(0,)]),
        ([[1, 2], [3]], lambda a: a.size_at([0, 0])),
        (5, lambda a: a.size_at([])),
        ([], lambda a: a.get([0])),
        ([[], [1.0]], lambda a: a.get([0, 0])),
        ([[], 1.0], lambda a: a.get([0])),
    ],
    ids=["past-end", "too-few", "size-at-leaf", "size-of-scalar", "empty", "empty-row", "list-item"],
)
def test_invalid_index(data, call):
    with pytest.raises(IndexError, match="^Invalid index$"):
        call(qn.JaggedArray(data))


def test_index_argument_errors(arr):
    with pytest.raises(TypeError, match="^argument 'index': "):
        arr[0]
    with pytest.raises(TypeError, match="^argument 'index': "):
        arr.get("01")
    with pytest.raises(OverflowError):
        arr.get([-1, 0])


@pytest.mark.parametrize(
    "data, message",
    [
        ([True], "invalid type: boolean `true`, expected a scalar or nested list of scalars"),
        ({"a": 1}, "invalid type: map, expected a scalar or nested list of scalars"),
        (["a\"b"], 'invalid type: string "a\\"b", expected a scalar or nested list of scalars'),
        ([None], "invalid type: Option value, expected a scalar or nested list of scalars"),
    ],
    ids=["bool", "dict", "str", "none"],
)
def test_refused_values(data, message):
    with pytest.raises(RuntimeError) as e:
        qn.JaggedArray(data)
    assert str(e.value) == message


def test_mixed_depth_and_overflow():
    with pytest.raises(qn.InterpreterError, match="^Depth cannot determined in JaggedArray$"):
        qn.JaggedArray([1, [2]])
    with pytest.raises(OverflowError):
        qn.JaggedArray([2**70])


def test_equality_and_str():
    assert qn.JaggedArray((1, 2)) == qn.JaggedArray([1.0, 2.0])
    assert not (qn.JaggedArray([1]) == [1]) and qn.JaggedArray([1]) != [1]
    nan = qn.JaggedArray([float("nan")])
    assert nan != nan
    with pytest.raises(TypeError):
        hash(nan)
    assert str(qn.JaggedArray([[1, 2], [3]])) == (
        "JaggedArray { data: Node([Node([Leaf(1.0), Leaf(2.0)]), Node([Leaf(3.0)])]), dim: 2 }"
    )
    assert str(qn.JaggedArray([1e-5, 1.5e16, 0.5])) == (
        "JaggedArray { data: Node([Leaf(1e-5), Leaf(1.5e16), Leaf(0.5)]), dim: 1 }"
    )
