#!/usr/bin/env bash
# Developer loop: builds the extension in build/dev-<name> (so that several
# people can build at once), assembles a private package directory and runs
# pytest on it. Usage: scripts/dev-test.sh <name> [pytest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/env.sh
name=${1:?usage: scripts/dev-test.sh <name> [pytest args]}
shift
require_python
build=build/dev-$name
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DQUENNIC_BUILD_MODULE=ON -DQUENNIC_BUILD_TESTS=OFF \
    -DPython_EXECUTABLE="$python" >/dev/null
fi
cmake --build "$build"
pkg=$build/pkg/quennic
mkdir -p "$pkg"
cp python/quennic/*.py "$pkg"/
cp "$build"/_quennic*.so "$pkg"/
cd tests && PYTHONPATH="../$build/pkg" "$python" -m pytest -q "${@:-python}"
