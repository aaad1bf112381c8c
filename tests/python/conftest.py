import doctest
import json
import pathlib
import subprocess

import pytest

_SERVER = pathlib.Path(__file__).resolve().parent.parent / "katex" / "serve.js"


class KaTeX:
    """A running KaTeX renderer: `check(latex)` fails the test on any error."""

    def __init__(self):
        self._proc = subprocess.Popen(
            ["node", str(_SERVER)],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            text=True,
            bufsize=1,
        )

    def error(self, latex: str):
        self._proc.stdin.write(json.dumps(latex) + "\n")
        self._proc.stdin.flush()
        answer = self._proc.stdout.readline().strip()
        return None if answer == "ok" else json.loads(answer)

    def check(self, latex: str):
        err = self.error(latex)
        assert err is None, f"KaTeX cannot render {latex!r}: {err}"

    def close(self):
        self._proc.stdin.close()
        self._proc.wait(timeout=10)


@pytest.fixture(scope="session")
def katex():
    renderer = KaTeX()
    yield renderer
    renderer.close()


def _run_docstring_examples(obj, optionflags=0):
    """Runs the `>>>` examples of `obj`'s docstring; fails when one does not
    give its output, or when there is none. Markdown code fences read as blank
    lines: they are not part of the output."""
    lines = obj.__doc__.splitlines()
    text = "\n".join("" if line.lstrip().startswith("```") else line for line in lines)
    name = getattr(obj, "__qualname__", None) or obj.__name__
    test = doctest.DocTestParser().get_doctest(text, {}, name, None, 0)
    runner = doctest.DocTestRunner(optionflags=optionflags)
    report = []
    runner.run(test, out=report.append)
    assert runner.tries > 0, f"{name}: no examples"
    assert runner.failures == 0, "".join(report)


@pytest.fixture(scope="session")
def docstring_examples():
    """`docstring_examples(obj, optionflags=0)` runs the examples of a docstring."""
    return _run_docstring_examples
