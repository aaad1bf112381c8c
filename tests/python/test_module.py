"""The module spine: version, exception types, order of names, submodules."""

import importlib

import pytest

import quennic as qn
from quennic import _quennic


def test_version():
    assert _quennic.__version__ == "1.11.0"
    assert qn.__version__ == "1.11.0"


def test_all_order():
    names = _quennic.__all__
    assert names[:5] == [
        "__version__",
        "ModelingError",
        "InterpreterError",
        "ProtobufSerializationError",
        "ProtobufDeserializationError",
    ]
    assert names[-3:] == ["experimental", "dataset", "range"]
    # every name in __all__ is an attribute, listed once
    assert len(set(names)) == len(names)
    for name in names:
        assert hasattr(_quennic, name)
    classes = [n for n in names if isinstance(getattr(_quennic, n), type)
               and not issubclass(getattr(_quennic, n), BaseException)]
    assert classes[:3] == ["DataType", "NumberLit", "Placeholder"]


@pytest.mark.parametrize(
    "name, base, doc",
    [
        ("ModelingError", Exception, "Error while creating a model."),
        ("InterpreterError", RuntimeError, "Error while interpreting the model."),
        ("ProtobufSerializationError", Exception, "Failed to encode the object to a buffer."),
        ("ProtobufDeserializationError", Exception, "Failed to decode the buffer to an instance."),
    ],
)
def test_exception_types(name, base, doc):
    exc = getattr(qn, name)
    assert exc.__module__ == "quennic"
    assert exc.__name__ == name and exc.__qualname__ == name
    assert exc.__bases__ == (base,)
    assert exc.__doc__ == doc
    assert str(exc("message")) == "message"


# Error texts that hold a NUL, raised by the core and by the bindings: each
# reaches Python whole, as the exception's one argument.
@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda: qn.Interpreter({}).get_instance_data("a\0b"), qn.InterpreterError,
         "Unknown instance data name 'a\0b'"),
        (lambda: qn.Interpreter({}).eval_problem(qn.Problem("p"), hints=["One\0Hot"]),
         RuntimeError, "unknown variant `One\0Hot`, expected `OneHot`"),
    ],
    ids=["core", "binding"],
)
def test_an_error_text_with_a_nul_reaches_python_whole(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert type(info.value) is exc and info.value.args == (message,)


def test_submodules():
    assert _quennic.range.value.__name__ == "value"
    assert _quennic.range.size.__name__ == "size"
    assert _quennic.experimental.__name__ == "experimental"
    assert _quennic.experimental.__doc__ is None
    # the package registers the dotted names
    for name in ("quennic.experimental", "quennic.dataset", "quennic.range"):
        assert importlib.import_module(name) is getattr(_quennic, name.split(".")[1])


def test_import_twice_gives_same_module():
    import quennic._quennic as again

    assert again is _quennic


class TestDataType:
    def test_members(self):
        assert repr(qn.DataType.INTEGER) == "DataType.INTEGER"
        assert str(qn.DataType.FLOAT) == "DataType.FLOAT"
        assert int(qn.DataType.FLOAT) == 0 and int(qn.DataType.INTEGER) == 1
        assert qn.DataType.FLOAT is qn.DataType.FLOAT
        assert qn.DataType.__doc__ is None

    def test_comparisons(self):
        assert qn.DataType.FLOAT == qn.DataType.FLOAT
        assert qn.DataType.FLOAT != qn.DataType.INTEGER
        assert not (qn.DataType.FLOAT == 0)
        assert qn.DataType.FLOAT != 0
        with pytest.raises(TypeError):
            qn.DataType.FLOAT < qn.DataType.INTEGER

    def test_unhashable_and_no_constructor(self):
        with pytest.raises(TypeError):
            hash(qn.DataType.FLOAT)
        with pytest.raises(TypeError, match="^No constructor defined for DataType$"):
            qn.DataType()


class TestClassFrame:
    @pytest.mark.parametrize("cls", [qn.DataType, qn.Subscript, qn.AddOp, qn.EqualOp])
    def test_final_and_module(self, cls):
        assert cls.__module__ == "quennic"
        assert repr(cls) == f"<class 'quennic.{cls.__name__}'>"
        with pytest.raises(TypeError):
            type("Derived", (cls,), {})

    @pytest.mark.parametrize(
        "module, dotted",
        [
            (_quennic, "quennic"),
            (_quennic.experimental, "quennic.experimental"),
            (_quennic.dataset, "quennic.dataset"),
        ],
        ids=["top", "experimental", "dataset"],
    )
    def test_every_class_reports_its_module(self, module, dotted):
        """Classes of one name in two modules (the legacy and the current
        SampleSet) each report their own module."""
        for name in getattr(module, "__all__", []):
            cls = getattr(module, name)
            if not isinstance(cls, type):
                continue
            assert (cls.__module__, cls.__name__, cls.__qualname__) == (dotted, name, name)
            assert repr(cls) == f"<class '{dotted}.{name}'>"

    def test_no_instance_dict(self):
        with pytest.raises(AttributeError):
            qn.DataType.FLOAT.anything = 1

    @pytest.mark.parametrize("cls", [qn.Subscript, qn.AddOp, qn.MulOp, qn.XorOp, qn.SumOp])
    def test_no_constructor(self, cls):
        with pytest.raises(TypeError, match=f"^No constructor defined for {cls.__name__}$"):
            cls()
