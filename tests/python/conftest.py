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

