# Sourced by the scripts: sets `python` to the interpreter of the project's
# virtual environment, by absolute path. That is the active one (VIRTUAL_ENV)
# where it holds a Python, else .venv in the checkout, which scripts/setup.sh
# creates. Without either, python3 on PATH: a developer's own interpreter with
# the requirements installed (scripts/dev-test.sh); empty where there is none.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -n "${VIRTUAL_ENV:-}" ] && [ ! -x "$VIRTUAL_ENV/bin/python" ]; then
  echo "setup: the active environment $VIRTUAL_ENV holds no Python; using $root/.venv" >&2
  unset VIRTUAL_ENV
fi
if [ -n "${VIRTUAL_ENV:-}" ]; then
  python=$VIRTUAL_ENV/bin/python
elif [ -x "$root/.venv/bin/python" ]; then
  python=$root/.venv/bin/python
else
  python=$(command -v python3 || true)
fi
