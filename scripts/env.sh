# Sourced by the scripts: sets `python` to the interpreter of the project's
# virtual environment, by absolute path. That is the active one (VIRTUAL_ENV)
# where it holds a Python, else .venv in the checkout, which scripts/setup.sh
# creates. Without either, python3 on PATH: a developer's own interpreter with
# the requirements installed (scripts/dev-test.sh); empty where there is none.
# An active environment without a Python is passed over with a line that says
# what is used instead; scripts/setup.sh sets `makes_venv` before sourcing
# this file, as it creates .venv where it is missing and then uses it.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
passed_over=
if [ -n "${VIRTUAL_ENV:-}" ] && [ ! -x "$VIRTUAL_ENV/bin/python" ]; then
  passed_over=$VIRTUAL_ENV
  unset VIRTUAL_ENV
fi
if [ -n "${VIRTUAL_ENV:-}" ]; then
  python=$VIRTUAL_ENV/bin/python
elif [ -x "$root/.venv/bin/python" ]; then
  python=$root/.venv/bin/python
else
  python=$(command -v python3 || true)
fi
if [ -n "$passed_over" ]; then
  if [ -n "${makes_venv:-}" ] || [ -x "$root/.venv/bin/python" ]; then
    instead="using $root/.venv"
  elif [ -n "$python" ]; then
    instead="using python3 on PATH, $python"
  else
    instead="there is no $root/.venv nor python3 on PATH either"
  fi
  echo "setup: the active environment $passed_over holds no Python; $instead" >&2
fi

# Stops the sourcing script unless `python` can build the extension and run
# the tests (it imports nanobind and pytest), saying what to run first.
require_python() {
  local first="run ./scripts/setup.sh (or ./scripts/run-tests.sh, which runs it) first"
  if [ -z "$python" ]; then
    echo "setup: no Python to use (no active environment, $root/.venv or python3 on PATH);" \
      "$first" >&2
    exit 1
  fi
  local missing
  if ! missing=$("$python" -c 'import importlib.util, sys
print(" ".join(m for m in sys.argv[1:] if importlib.util.find_spec(m) is None))' \
    nanobind pytest 2>/dev/null); then
    echo "setup: $python does not run; $first" >&2
    exit 1
  fi
  if [ -n "$missing" ]; then
    echo "setup: $python lacks ${missing// / and }; $first" >&2
    exit 1
  fi
}
