"""The scripts of examples/ run from a copy of that folder alone, and print
what they promise."""

import gzip
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

import quennic

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"

# Lines each script must print (the published optima, the round trips).
PRINTS = {
    "first_model.py": ["5 2 ** 3 -2"],
    "solve_knapsack.py": ["optimal value: 41.0", "items taken: [0, 3]"],
    "solve_mps.py": ["decision variables: 33", "constraints: 16",
                     "HiGHS objective: 3089 (published optimum 3089)"],
    "qplib.py": ["binary, integer, real variables: 80, 0, 0",
                 "quadratic objective terms: 2844",
                 "objective at the starting point: 0, feasible: True"],
    "save_model.py": ["is_same: True", "same instance: True"],
    "sample_sets.py": [
        "by hand: items [2, 3], objective -49, feasible False",
        "samples: 3 feasible: 2",
        "lowest: run 'highs', objective -41, x = {(0,): 1.0, (3,): 1.0}",
        "  reads back equal: True",
        "feasible: [-41.0, -30.0]",
        "lowest: Record(solution={'x': [(([0, 3],), [1.0, 1.0], (6,))]}, num_occurrences=[1])",
        "from_old_sampleset: 3 samples, lowest objective [-41.0]",
    ],
}


def readme_excerpts(script):
    """The lines that the README's table of examples quotes from `script`."""
    for row in (ROOT / "README.md").read_text().splitlines():
        cells = row.split(" | ")
        if len(cells) == 3 and cells[0] == f"| `{script}`":
            return re.findall(r"`([^`]+)`", cells[2])
    return []


@pytest.fixture(scope="module")
def copy(tmp_path_factory):
    """A copy of examples/ in a folder of its own, and an empty working folder."""
    target = tmp_path_factory.mktemp("copy") / "examples"
    shutil.copytree(EXAMPLES, target, ignore=shutil.ignore_patterns("__pycache__"))
    return target, tmp_path_factory.mktemp("cwd")


@pytest.mark.parametrize("script", sorted(p.name for p in EXAMPLES.glob("*.py")))
def test_example_runs_from_a_copy(copy, script):
    folder, cwd = copy
    # The package as these tests import it, and nothing of the repository.
    package = str(pathlib.Path(quennic.__file__).resolve().parents[1])
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(
        p for p in [package, os.environ.get("PYTHONPATH")] if p))
    run = subprocess.run([sys.executable, str(folder / script)], cwd=cwd, env=env,
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert readme_excerpts(script), f"the README's table of examples lacks {script}"
    for line in PRINTS.get(script, []) + readme_excerpts(script):
        assert line in lines, run.stdout


def test_instance_files_match_their_listed_digests():
    listed = set(re.findall(r"`([0-9a-f]{64})`", (EXAMPLES / "data" / "README.md").read_text()))
    files = sorted(p for p in (EXAMPLES / "data").iterdir() if p.name != "README.md")
    assert files
    for path in files:
        digests = {hashlib.sha256(path.read_bytes()).hexdigest()}
        if path.suffix == ".gz":
            digests.add(hashlib.sha256(gzip.decompress(path.read_bytes())).hexdigest())
        assert digests <= listed, path.name


def test_save_model_compares_what_an_instance_holds(monkeypatch):
    """The comparison that save_model.py teaches holds for every compilation
    of one model (their bytes differ: ommx writes a constraint's parameters in
    no fixed order) and tells apart instances that differ."""
    monkeypatch.syspath_prepend(str(EXAMPLES))
    import save_model

    def compile(data):
        return quennic.Interpreter(data).eval_problem(save_model.problem)

    instances = [compile(save_model.data) for _ in range(20)]
    assert all(save_model.content(i) == save_model.content(instances[0]) for i in instances)

    fewer = dict(save_model.data, conflict=[[0] * 6 for _ in range(6)])
    assert save_model.content(compile(fewer)) != save_model.content(instances[0])
