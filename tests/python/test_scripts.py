"""The Python that the set-up scripts choose (scripts/env.sh), and the scripts
that stop where it cannot build and test the project."""

import pathlib
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BASH = shutil.which("bash")


def launcher(path, modules=()):
    """An executable `path` that runs this interpreter without its site
    packages, with empty packages of the names `modules` importable."""
    stubs = path.parent / f"{path.name}-modules"
    for module in modules:
        (stubs / module).mkdir(parents=True)
        (stubs / module / "__init__.py").write_text("")
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(f'#!/bin/sh\nPYTHONPATH="{stubs}" exec "{sys.executable}" -S "$@"\n')
    path.chmod(0o755)
    return str(path)


class Checkout:
    """The scripts in a checkout of their own, run with a PATH that holds
    only `dirname` and, where asked, a python3."""

    def __init__(self, tmp_path):
        self.root = tmp_path / "checkout"
        shutil.copytree(ROOT / "scripts", self.root / "scripts")
        self.bin = tmp_path / "bin"
        self.bin.mkdir()
        (self.bin / "dirname").symlink_to(shutil.which("dirname"))
        self.active = None

    def add_venv(self, modules=("nanobind", "pytest")):
        return launcher(self.root / ".venv" / "bin" / "python", modules)

    def add_python3(self, modules=("nanobind", "pytest")):
        return launcher(self.bin / "python3", modules)

    def run(self, *args, **variables):
        env = {"PATH": str(self.bin), **variables}
        if self.active:
            env["VIRTUAL_ENV"] = str(self.active)
        return subprocess.run([BASH, *args], cwd=self.root, env=env, capture_output=True,
                              text=True)

    def chosen_python(self, **variables):
        # Under the options of the scripts that source it.
        done = self.run("-c", 'set -euo pipefail; . scripts/env.sh; printf %s "$python"',
                        **variables)
        assert done.returncode == 0, done.stderr
        return done.stdout, done.stderr


@pytest.fixture
def checkout(tmp_path):
    return Checkout(tmp_path)


# active: the active environment, with or without a Python; venv: .venv in the
# checkout; python3: one on PATH; makes_venv: sourced by setup.sh. The Python
# chosen, and the line said about an active environment passed over.
@pytest.mark.parametrize(
    "active, venv, python3, makes_venv, chosen, said",
    [
        ("python", True, True, False, "active", None),
        (None, True, True, False, ".venv", None),
        (None, False, True, False, "python3", None),
        (None, False, False, False, "", None),
        ("empty", True, True, False, ".venv", "using {root}/.venv"),
        ("empty", False, True, False, "python3", "using python3 on PATH, {python3}"),
        ("empty", False, False, False, "",
         "there is no {root}/.venv nor python3 on PATH either"),
        # setup.sh makes .venv where it is missing.
        ("empty", False, True, True, "python3", "using {root}/.venv"),
    ],
    ids=["active", ".venv", "python3", "none", "passed over for .venv",
         "passed over for python3", "passed over for none", "passed over in setup.sh"],
)
def test_the_python_chosen_and_what_is_said_of_it(checkout, active, venv, python3, makes_venv,
                                                  chosen, said):
    paths = {"": ""}
    if active:
        checkout.active = checkout.root.parent / "active"
        (checkout.active / "bin").mkdir(parents=True)
        if active == "python":
            paths["active"] = launcher(checkout.active / "bin" / "python")
    if venv:
        paths[".venv"] = checkout.add_venv()
    if python3:
        paths["python3"] = checkout.add_python3()
    variables = {"makes_venv": "1"} if makes_venv else {}
    python, stderr = checkout.chosen_python(**variables)
    assert python == paths[chosen]
    if said is None:
        assert stderr == ""
    else:
        said = said.format(root=checkout.root, python3=paths.get("python3"))
        passed_over = f"setup: the active environment {checkout.active} holds no Python"
        assert stderr == f"{passed_over}; {said}\n"


@pytest.mark.parametrize(
    "modules, stop",
    [
        (("nanobind", "pytest"), None),
        (("nanobind",), "lacks pytest"),
        ((), "lacks nanobind and pytest"),
    ],
    ids=["both", "no pytest", "neither"],
)
def test_require_python_stops_where_the_requirements_are_missing(checkout, modules, stop):
    python = checkout.add_venv(modules)
    done = checkout.run("-c", "set -euo pipefail; . scripts/env.sh; require_python; echo went on")
    if stop is None:
        assert (done.returncode, done.stdout, done.stderr) == (0, "went on\n", "")
    else:
        assert (done.returncode, done.stdout) == (1, "")
        assert done.stderr == (f"setup: {python} {stop}; run ./scripts/setup.sh "
                               "(or ./scripts/run-tests.sh, which runs it) first\n")


@pytest.mark.parametrize("script", [["scripts/dev-test.sh", "name"],
                                    ["scripts/run-sanitized-tests.sh"]],
                         ids=["dev-test", "run-sanitized-tests"])
@pytest.mark.parametrize("python3", [False, True], ids=["no python3", "bare python3"])
def test_scripts_that_build_and_test_stop_first_without_the_requirements(checkout, script,
                                                                         python3):
    # A stale active environment, no .venv: nothing is built or run.
    checkout.active = checkout.root.parent / "stale"
    first = "run ./scripts/setup.sh (or ./scripts/run-tests.sh, which runs it) first"
    if python3:
        python = checkout.add_python3(modules=())
        said = [f"using python3 on PATH, {python}",
                f"setup: {python} lacks nanobind and pytest; {first}"]
    else:
        said = [f"there is no {checkout.root}/.venv nor python3 on PATH either",
                f"setup: no Python to use (no active environment, {checkout.root}/.venv or "
                f"python3 on PATH); {first}"]
    done = checkout.run(*script)
    assert done.returncode == 1
    assert done.stderr == (f"setup: the active environment {checkout.active} holds no Python; "
                           f"{said[0]}\n{said[1]}\n")
    assert not (checkout.root / "build").exists()
