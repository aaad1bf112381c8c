"""The Python that a benchmark runs a peer library in (linopy, PuLP): this
one where it imports the package, else the benchmarks' own virtual
environment under build/, made on first use with this Python's packages
visible and the package installed into it. The peer is never a dependency
of the project."""

import pathlib
import subprocess
import sys

VENV = pathlib.Path(__file__).resolve().parent.parent / "build" / "bench-venv"


def imports(python, package):
    return subprocess.run([str(python), "-c", f"import {package}"],
                          capture_output=True).returncode == 0


def peer_python(package):
    """The path of a Python that imports `package`; None where it cannot be
    installed."""
    if imports(sys.executable, package):
        return sys.executable
    python = VENV / "bin" / "python"
    if not python.exists():
        subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(VENV)],
                       check=True)
    if not imports(python, package):
        print(f"installing {package} for the benchmark into", VENV, file=sys.stderr)
        if subprocess.run([str(python), "-m", "pip", "install", "-q", package]).returncode != 0:
            return None
    return str(python)
