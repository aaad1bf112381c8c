"""Every public class, method and function keeps the signature in
signatures.txt, so that a signature cannot drift unnoticed."""

import inspect
import pathlib

from quennic import _quennic

REFERENCE = pathlib.Path(__file__).with_name("signatures.txt")


def _signature(obj):
    try:
        return str(inspect.signature(obj))
    except (ValueError, TypeError):
        return None


def _lines(module, prefix=""):
    for name in getattr(module, "__all__", []):
        obj = getattr(module, name)
        if isinstance(obj, type(_quennic)):
            yield from _lines(obj, f"{prefix}{name}.")
        elif isinstance(obj, type):
            if issubclass(obj, BaseException):
                continue
            yield f"{prefix}{name}{_signature(obj) or ''}"
            for attr, value in sorted(vars(obj).items()):
                if not attr.startswith("__") and callable(value) and not isinstance(value, type):
                    yield f"{prefix}{name}.{attr}{_signature(value)}"
        elif callable(obj):
            yield f"{prefix}{name}{_signature(obj)}"


def test_signatures_match_the_reference():
    assert list(_lines(_quennic)) == REFERENCE.read_text().splitlines()
