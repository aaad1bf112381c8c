#!/usr/bin/env bash
# Sets everything up, then runs the C++ unit tests and the Python tests.
set -euo pipefail
cd "$(dirname "$0")/.."
# Sourced: it sets `python` to the environment it set up.
. scripts/setup.sh
cmake -S . -B build/cpp -G Ninja -DQUENNIC_BUILD_MODULE=OFF -DQUENNIC_BUILD_TESTS=ON >/dev/null
cmake --build build/cpp
ctest --test-dir build/cpp --output-on-failure -j "$(nproc)"
# Run from outside the source tree so that the installed package is tested.
cd tests && "$python" -m pytest -q python "$@"
