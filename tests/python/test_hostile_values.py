"""Values whose own Python code works against the reader.

Reading a number runs the value's own code (`__float__`, `__index__`, the
`__class__` lookup of an isinstance check). When that code removes the value
from the caller's container, the container's reference was the last one: the
reader must hold its own references, or it reads freed memory (a crash, or a
heap-use-after-free under AddressSanitizer).

When that code raises, only a refusal (a TypeError, a look-up's KeyError or
AttributeError, a number's OverflowError) sends the reader on to the next form
it accepts; any other exception reaches the caller as it was raised."""

import gc
import json
import subprocess
import sys

import numpy as np
import pytest

import quennic as qn
from quennic import experimental as ex

HOOKS = ["__float__", "__index__", "__class__"]


def treacherous(hook, on_access):
    """A value that calls `on_access()` when `hook` runs; its `__float__`
    and `__index__` then fail, so that the reader tries what comes next."""

    def fail(self):
        on_access()
        raise TypeError("not a number after all")

    attrs = {}
    if hook == "__class__":
        attrs["__class__"] = property(lambda self: (on_access(), type(self))[1])
    else:
        attrs[hook] = fail
    return type("Treacherous", (), attrs)()


def model():
    N = qn.Placeholder("N", dtype=qn.DataType.INTEGER)
    a = qn.Placeholder("a", ndim=1)
    x = qn.BinaryVar("x", shape=[N])
    i = qn.Element("i", belong_to=N)
    problem = qn.Problem("p")
    problem += qn.sum(i, a[i] * x[i])
    return problem, a, x, i


def interpreter_with_x():
    problem, *_ = model()
    interpreter = qn.Interpreter({"N": 2, "a": [1.0, 2.0]})
    interpreter.eval_problem(problem)
    return interpreter


# Each entry point that reads a dict or list from its caller: given the
# value, it returns the call to make and the container the value removes
# itself from.
def _interpreter(v):
    data = {"first": 1, "value": v, "last": [1, 2]}
    return lambda: qn.Interpreter(data), data


def _insert_instance_data(v):
    items = [v, 1.0]
    return lambda: qn.Interpreter({}).insert_instance_data("a", items), items


def _jagged_array(v):
    rows = [[1.0], v, [2.0, 3.0]]
    return lambda: qn.JaggedArray(rows), rows


def _jagged_size_at(v):
    index = [v, 0]
    array = qn.JaggedArray([[1.0], [2.0, 3.0]])
    return lambda: array.size_at(index), index


def _placeholder_shape(v):
    shape = [v, 2]
    return lambda: qn.Placeholder("p", shape=shape), shape


def _decision_var_shape(v):
    shape = [v, 2]
    return lambda: qn.BinaryVar("x", shape=shape), shape


def _bounds_shape(v):
    shape = [2, v]
    return lambda: qn.IntegerVar("y", shape=shape, lower_bound=0, upper_bound=v), shape


def _placeholder_subscript(v):
    index = [0, v]
    a = qn.Placeholder("a", ndim=2)
    return lambda: a[index], index


def _decision_var_subscript(v):
    index = [0, v]
    x = qn.BinaryVar("x", shape=[2, 2])
    return lambda: x[index], index


def _sum_index(v):
    i = qn.Element("i", belong_to=3)
    index = [i, v]
    return lambda: qn.sum(index, i), index


def _forall(v):
    i = qn.Element("i", belong_to=3)
    forall = [i, v]
    return lambda: qn.Constraint("c", i <= 1, forall=forall), forall


def _dataset_options(v):
    problem, *_ = model()
    hint = {"value": v}
    return lambda: problem.generate_random_dataset(options={"N": hint}, seed=1), hint


def _dataset_default(v):
    problem, *_ = model()
    default = {"size": v, "value": 1.0}
    return lambda: problem.generate_random_dataset(default=default, seed=1), default


def _dataset_bound(v):
    problem, *_ = model()
    bound = {"Included": v}
    value = {"start": bound, "end": {"Included": 5.0}}
    return lambda: problem.generate_random_dataset(options={"a": {"value": value}}, seed=1), bound


def _random_instance(v):
    problem, *_ = model()
    options = {"N": {"value": 2}, "a": {"size": v}}
    return lambda: problem.generate_random_instance(options=options, seed=1), options["a"]


def _eval_problem_hints(v):
    problem, *_ = model()
    hints = ["OneHot", v]
    interpreter = qn.Interpreter({"N": 2, "a": [1.0, 2.0]})
    return lambda: interpreter.eval_problem(problem, hints), hints


def _decision_variable_by_name(v):
    subscript = [v]
    interpreter = interpreter_with_x()
    return lambda: interpreter.get_decision_variable_by_name("x", subscript), subscript


def _is_same(v):
    items = [qn.NumberLit(1), v]
    return lambda: qn.is_same(items, items), items


# The dense arrays of samples are checked first and read when each sample is
# built: each reading must hold its own references.
def _dense_arrays(v):
    arrays = {"a": [1.0], "value": v, "z": [0.0, 2.0]}
    return lambda: ex.Sample.from_dense_arrays(arrays), arrays


def _from_array(v):
    arrays = {"a": np.array([1.0]), "value": v}
    return lambda: ex.SampleSet.from_array([{"a": [1.0]}, arrays]), arrays


def _dense_list(v):
    values = [1.0, v, 2.0]
    return lambda: ex.SampleSet.from_array([{"x": values}]), values


ENTRY_POINTS = [
    _interpreter,
    _insert_instance_data,
    _jagged_array,
    _jagged_size_at,
    _placeholder_shape,
    _decision_var_shape,
    _bounds_shape,
    _placeholder_subscript,
    _decision_var_subscript,
    _sum_index,
    _forall,
    _dataset_options,
    _dataset_default,
    _dataset_bound,
    _random_instance,
    _eval_problem_hints,
    _decision_variable_by_name,
    _is_same,
    _dense_arrays,
    _from_array,
    _dense_list,
]

# What the readers may answer to a value that is not a number after all.
REFUSALS = (TypeError, ValueError, IndexError, RuntimeError, qn.ModelingError)


@pytest.mark.parametrize("hook", HOOKS)
@pytest.mark.parametrize("entry", ENTRY_POINTS, ids=lambda f: f.__name__.strip("_"))
def test_value_removing_itself_from_its_container(entry, hook):
    holder = {}
    value = treacherous(hook, lambda: holder["container"].clear())
    call, holder["container"] = entry(value)
    del value  # the container now holds the only reference
    try:
        call()
    except REFUSALS:
        pass
    gc.collect()


@pytest.mark.parametrize("hook", ["__float__", "__index__"])
def test_interpreter_reads_the_items_given(hook):
    """Every item of the dict as it was passed is read, whatever a value's
    code does to the dict."""
    data = {}

    class Value:
        def answer(self):
            data.clear()
            return 2.0 if hook == "__float__" else 2

    setattr(Value, hook, lambda self: self.answer())
    data.update(a=Value(), b=[1, 2])
    interpreter = qn.Interpreter(data)
    assert data == {}
    assert interpreter.get_instance_data("a") == 2.0
    assert interpreter.get_instance_data("b").tolist() == [1.0, 2.0]


def test_error_class_dropped_while_reading():
    """The first failed reading of a number keeps its exception class while
    the second one runs code that drops it."""

    class Value:
        def __index__(self):
            raise type("Transient", (TypeError,), {})("no index")

        def __float__(self):
            gc.collect()
            raise TypeError("no float")

    with pytest.raises(TypeError, match="Transient: no index"):
        qn.NumberLit(Value())


# ---- errors of the caller's own code --------------------------------------


class MyError(Exception):
    """An exception class of the caller's own."""


class OutOfMemory(MemoryError):
    """A MemoryError raised by a value's own code."""


# Raised by a value's own code, none of these says that the value is not of
# the form a reader tried: each reaches the caller as it was raised.
RAISED = [MyError, KeyboardInterrupt, OutOfMemory, RecursionError, ValueError]
TEXT = "raised by the caller's own code"


def raising(exc):
    def fail(*args):
        raise exc(TEXT)

    return fail


def number(index):
    """A value whose `__index__` is `index` and whose `__float__` gives 2.5."""
    return type("Number", (), {"__index__": index, "__float__": lambda self: 2.5})()


def items(fail, length=None):
    """A sequence whose items fail, and its length unless given."""
    return type("Items", (), {"__len__": length or fail, "__getitem__": fail, "__iter__": fail})()


def nameless(fail):
    """An instance of a class whose `__name__` fails."""
    return type("Meta", (type,), {"__name__": property(fail)})("Nameless", (), {})()


def textless(fail):
    """A value whose `__index__` raises a TypeError whose text fails."""
    error = type("Textless", (TypeError,), {"__str__": fail})

    def index(self):
        raise error()

    return number(index)


def hint(fail):
    return type("Hint", (dict,), {"__getitem__": fail})(value=(7, 8))


def shown(base, hook, fail):
    """A `base` number (int or float) whose `hook` (`__str__` or `__repr__`)
    fails: what a message quoting it calls."""
    return type("Shown", (base,), {hook: fail})(3)


def unshown(fail):
    """An instance of a class whose repr fails."""
    return type("Meta", (type,), {"__repr__": fail})("Unshown", (), {})()


def compared(fail):
    """A float array whose dtype fails when compared."""
    dtype = type("Dtype", (), {"__eq__": fail, "__hash__": None})()
    return np.zeros(2).view(type("Compared", (np.ndarray,), {"dtype": property(lambda self: dtype)}))


def dense(length):
    return np.ones(2).view(type("Dense", (np.ndarray,), {"__len__": length}))


def dataset(default=None, **options):
    """A random dataset of a scalar M and an array a of any length."""
    problem = qn.Problem("p")
    problem += qn.Placeholder("M") + qn.Placeholder("a", shape=[None])[0]
    if default is None:
        return problem.generate_random_dataset(options=options, seed=1)
    return problem.generate_random_dataset(default=default, options=options, seed=1)


# Each entry point given a value whose code raises `fail`'s error: the call
# to make.
OWN_ERRORS = {
    "dataset options": lambda fail: lambda: dataset(M=hint(fail)),
    "dataset default": lambda fail: lambda: dataset(default=hint(fail)),
    "size range": lambda fail: lambda: dataset(
        a={"size": type("Size", (), {"start": property(fail), "stop": 3})()}),
    "seed text": lambda fail: lambda: qn.Problem("p").generate_random_dataset(seed=textless(fail)),
    "operator": lambda fail: lambda: qn.Placeholder("N") + number(fail),
    "number literal": lambda fail: lambda: qn.NumberLit(number(fail)),
    "integer bound": lambda fail: lambda: qn.IntegerVar("y", lower_bound=number(fail), upper_bound=5),
    "set_info number": lambda fail: lambda: ex.SampleSet(set_info={"k": number(fail)}),
    "set_info in a dict": lambda fail: lambda: ex.SampleSet(set_info={"k": {"a": number(fail)}}),
    "set_info items": lambda fail: lambda: ex.SampleSet(set_info={"k": items(fail)}),
    "set_info type name": lambda fail: lambda: ex.SampleSet(set_info={"k": nameless(fail)}),
    "sparse key": lambda fail: lambda: ex.SparseVarValues("x", {items(fail): 1.0}, (2,)),
    "sparse key text": lambda fail: lambda: ex.SparseVarValues("x", {(textless(fail),): 1.0}, (2,)),
    "dense dtype": lambda fail: lambda: ex.SampleSet.from_array([{"x": np.zeros(2, np.int64).view(
        type("Dtype", (np.ndarray,), {"dtype": property(fail)}))}]),
    "legacy dense": lambda fail: lambda: qn.Record({"x": [dense(fail)]}, [1]),
    "legacy sparse": lambda fail: lambda: qn.Record({"x": [items(fail, lambda self: 3)]}, [1]),
    "legacy sparse value": lambda fail: lambda: qn.Record(
        {"x": [([[0]], [type("Real", (), {"__float__": fail})()], (1,))]}, [1]),
    "old sampleset type name": lambda fail: lambda: ex.from_old_sampleset(nameless(fail)),
    "forall": lambda fail: lambda: qn.Constraint(
        "c", qn.Element("i", belong_to=3) <= 1, forall=items(fail)),
    "extract_nodes": lambda fail: lambda: qn.extract_nodes(items(fail), qn.Element),
    "extract_nodes type name": lambda fail: lambda: qn.extract_nodes(
        qn.NumberLit(1), (nameless(fail),)),
    "sum index": lambda fail: lambda: qn.sum(items(fail), qn.NumberLit(1)),
    "subscript": lambda fail: lambda: qn.BinaryVar("x", shape=[3])[items(fail)],
    "subscript repr": lambda fail: lambda: qn.BinaryVar("x", shape=[3])[
        type("Opaque", (), {"__repr__": fail})()],
    "is_same": lambda fail: lambda: qn.is_same(items(fail), items(fail)),
    # Messages that quote a value: the value's own text fails.
    "hint int text": lambda fail: lambda: qn.Interpreter({}).eval_problem(
        qn.Problem("p"), hints=[shown(int, "__str__", fail)]),
    "hint float text": lambda fail: lambda: qn.Interpreter({}).eval_problem(
        qn.Problem("p"), hints=[shown(float, "__repr__", fail)]),
    "random instance hint": lambda fail: lambda: qn.Problem("p").generate_random_instance(
        hints=[shown(int, "__str__", fail)]),
    "instance data type text": lambda fail: lambda: qn.Interpreter({"a": unshown(fail)}),
    "inserted data type text": lambda fail: lambda: qn.Interpreter({}).insert_instance_data(
        "a", unshown(fail)),
    "instance data dtype": lambda fail: lambda: qn.Interpreter({"a": compared(fail)}),
}


@pytest.mark.parametrize("exc", RAISED, ids=lambda e: e.__name__)
@pytest.mark.parametrize("entry", OWN_ERRORS.values(), ids=OWN_ERRORS.keys())
def test_an_error_of_the_callers_own_code_arrives_as_raised(entry, exc):
    call = entry(raising(exc))
    with pytest.raises(exc) as info:
        call()
    assert type(info.value) is exc and info.value.args == (TEXT,)
    assert info.traceback[-1].name == "fail"


# A refusal raised by the value's own code still sends the reader on to the
# next form: each call and what it gives without the refusal.
REFUSED = {
    "index TypeError": (lambda: qn.NumberLit(number(raising(TypeError))).value, lambda: 2.5),
    "index OverflowError": (lambda: qn.NumberLit(number(raising(OverflowError))).value,
                            lambda: 2.5),
    "set_info": (lambda: ex.SampleSet(set_info={"k": number(raising(TypeError))}).set_info,
                 lambda: {"k": 2.5}),
    "hint KeyError": (lambda: dataset(M=hint(raising(KeyError))), lambda: dataset(M={})),
    "legacy dense": (lambda: qn.Record({"x": [dense(raising(TypeError))]}, [1]),
                     lambda: qn.Record({"x": [np.ones(2)]}, [1])),
}


@pytest.mark.parametrize("call, plain", REFUSED.values(), ids=REFUSED.keys())
def test_a_refusal_of_the_callers_own_code_tries_the_next_form(call, plain):
    got, expected = call(), plain()
    assert str(got) == str(expected) and type(got) is type(expected)


# The first use of an array imports NumPy. Run in a process that has not
# imported it yet, where an import hook raises `exc` for it: the call gives
# how the reading of 1.5 ended, then whether an array reads as one once the
# hook is gone.
_FIRST_NUMPY_IMPORT = """
import json, sys

class MyError(Exception):
    pass

class Hook:
    raised = None

    def find_spec(self, name, path=None, target=None):
        if name == "numpy":
            Hook.raised = {exc}("raised by the caller's own code")
            raise Hook.raised
        return None

hook = Hook()
sys.meta_path.insert(0, hook)
import quennic as qn
assert "numpy" not in sys.modules
try:
    outcome = {{"read": qn.Interpreter({{"a": 1.5}}).get_instance_data("a")}}
except BaseException as e:
    tb = e.__traceback__
    while tb.tb_next:
        tb = tb.tb_next
    outcome = {{"raised": type(e).__name__, "as raised": e is Hook.raised, "args": e.args,
               "last frame": tb.tb_frame.f_code.co_name}}
sys.meta_path.remove(hook)
import numpy
outcome["array"] = qn.Interpreter({{"a": numpy.ones(2)}}).get_instance_data("a").tolist()
print(json.dumps(outcome))
"""


@pytest.mark.parametrize("exc", ["KeyboardInterrupt", "MyError", "RecursionError", "ValueError"])
def test_an_error_of_the_first_numpy_import_arrives_as_raised(exc):
    run = subprocess.run([sys.executable, "-c", _FIRST_NUMPY_IMPORT.format(exc=exc)],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert json.loads(run.stdout) == {"raised": exc, "as raised": True, "args": [TEXT],
                                      "last frame": "find_spec", "array": [1.0, 1.0]}


@pytest.mark.parametrize("exc", ["ImportError", "ModuleNotFoundError"])
def test_numpy_that_cannot_be_imported_means_no_value_is_an_array(exc):
    run = subprocess.run([sys.executable, "-c", _FIRST_NUMPY_IMPORT.format(exc=exc)],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert json.loads(run.stdout) == {"read": 1.5, "array": [1.0, 1.0]}
