# Sourced by the scripts: sets `python` to the interpreter of the project's
# virtual environment, by absolute path. That is the active one (VIRTUAL_ENV),
# else .venv in the checkout, which scripts/setup.sh creates. Without either,
# python3 on PATH: a developer's own interpreter with the requirements
# installed (scripts/dev-test.sh).
if [ -n "${VIRTUAL_ENV:-}" ]; then
  python=$VIRTUAL_ENV/bin/python
elif [ -x "$(dirname "${BASH_SOURCE[0]}")/../.venv/bin/python" ]; then
  python=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.venv/bin/python
else
  python=$(command -v python3)
fi
