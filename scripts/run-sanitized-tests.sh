#!/usr/bin/env bash
# Builds the C++ tests and the extension with AddressSanitizer and
# UndefinedBehaviorSanitizer (in build/sanitize, apart from every other
# build) and runs the C++ tests and the pytest suite against them. Any
# finding fails the run. Expects what scripts/setup.sh installs.
# Usage: scripts/run-sanitized-tests.sh [pytest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/env.sh
require_python
build=build/sanitize

# The real Python binary: a launcher script (a pyenv shim) would run under
# the preloaded runtime itself. Symlinks are followed, except into a virtual
# environment, which is found through the link's own path.
python=$("$python" -c 'import os, sys
exe = sys.executable
print(exe if sys.prefix != sys.base_prefix else os.path.realpath(exe))')

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUENNIC_BUILD_MODULE=ON -DQUENNIC_BUILD_TESTS=ON -DPython_EXECUTABLE="$python" \
    -DCMAKE_CXX_FLAGS="$sanitize -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" \
    -DCMAKE_MODULE_LINKER_FLAGS="$sanitize" >/dev/null
fi
cmake --build "$build"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

pkg=$build/pkg/quennic
mkdir -p "$pkg"
cp python/quennic/*.py "$pkg"/
cp "$build"/_quennic*.so "$pkg"/
# Python itself is not instrumented: the runtime is preloaded, together with
# the C++ runtime whose exception functions it intercepts. Leaks are not
# checked: the interpreter keeps much of its memory until exit on purpose.
preload="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)"
# Captured at the sys level only: a sanitizer report written to the native
# stderr of a test that then aborts must reach the log.
cd tests
PYTHONPATH="../$build/pkg" LD_PRELOAD="$preload" "$python" -m pytest -q -p no:cacheprovider \
  --capture=sys "${@:-python}"
