#!/usr/bin/env bash
# Builds a libFuzzer harness of tests/fuzz with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer (every finding fatal) in build/fuzz, and runs
# it.
#
# Usage: scripts/fuzz.sh <model_reader> [libFuzzer arguments...]
#   scripts/fuzz.sh model_reader -max_total_time=60    # a one-minute run
#   scripts/fuzz.sh model_reader -runs=1000000
#
# The corpus grows in build/fuzz/corpus/<harness>; it is seeded with
# tests/fuzz/seeds/<harness> and tests/fuzz/regressions/<harness>. A crash is
# written to build/fuzz/findings/; once fixed, copy it into
# tests/fuzz/regressions/<harness>/, which the C++ tests replay.
set -euo pipefail
cd "$(dirname "$0")/.."
harness=${1:?usage: scripts/fuzz.sh <model_reader> [libFuzzer arguments...]}
shift
case "$harness" in
  model_reader) ;;
  *) echo "unknown harness: $harness (model_reader)" >&2; exit 2 ;;
esac

build=build/fuzz
clang=$(command -v clang++-14 || command -v clang++)
# -fsanitize=function is left out: clang 14 cannot emit its data for the
# split parts of coroutines under coverage ("Cannot represent a difference
# across sections").
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function"
flags+=" -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_BUILD_TYPE=Release \
    -DQUENNIC_BUILD_MODULE=OFF -DQUENNIC_BUILD_FUZZ=ON -DCMAKE_CXX_FLAGS="$flags" >/dev/null
fi
cmake --build "$build" --target "${harness}_fuzzer" >/dev/null

mkdir -p "$build/corpus/$harness" "$build/findings"
exec "$build/${harness}_fuzzer" -artifact_prefix="$build/findings/${harness}-" "$@" \
  "$build/corpus/$harness" "tests/fuzz/seeds/$harness" "tests/fuzz/regressions/$harness"
