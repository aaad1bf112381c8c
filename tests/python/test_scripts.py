"""The Python that the set-up scripts choose (scripts/env.sh)."""

import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]


def chosen_python(virtual_env):
    env = {**os.environ, "VIRTUAL_ENV": str(virtual_env)}
    done = subprocess.run(["bash", "-c", '. scripts/env.sh; printf %s "$python"'], cwd=ROOT,
                          env=env, capture_output=True, text=True, check=True)
    return done.stdout, done.stderr


def test_an_active_environment_that_holds_a_python_is_used(tmp_path):
    bin_dir = tmp_path / "venv" / "bin"
    bin_dir.mkdir(parents=True)
    (bin_dir / "python").symlink_to(sys.executable)
    assert chosen_python(tmp_path / "venv") == (str(bin_dir / "python"), "")


def test_an_active_environment_without_a_python_is_passed_over_in_one_line(tmp_path):
    missing = tmp_path / "missing"
    python, said = chosen_python(missing)
    assert said == f"setup: the active environment {missing} holds no Python; using {ROOT}/.venv\n"
    assert python and not python.startswith(str(missing))
