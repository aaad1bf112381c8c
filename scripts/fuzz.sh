#!/usr/bin/env bash
# Builds the libFuzzer harnesses of the readers with clang
# (-fsanitize=fuzzer,address,undefined) in build/fuzz and runs one of them.
#
# Usage: scripts/fuzz.sh <mps_text|mps_gzip|qplib> [libFuzzer arguments...]
#   scripts/fuzz.sh qplib -max_total_time=60      # a one-minute run
#   scripts/fuzz.sh mps_gzip -runs=10000000 -jobs=4
#
# The corpus grows in build/fuzz/corpus/<harness>; it is seeded with the files
# in ../shared/testdata (when present), tests/fuzz/seeds and
# tests/fuzz/regressions/<harness>. Inputs are at most 8 KiB unless
# -max_len says otherwise.
# A crash is written to build/fuzz/findings/; copy it into
# tests/fuzz/regressions/<harness>/ once fixed, where the C++ tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
harness=${1:?usage: scripts/fuzz.sh <mps_text|mps_gzip|qplib> [libFuzzer arguments...]}
shift
case "$harness" in
  mps_text | mps_gzip) dict=tests/fuzz/mps.dict ;;
  qplib) dict=tests/fuzz/qplib.dict ;;
  *) echo "unknown harness: $harness (mps_text, mps_gzip or qplib)" >&2; exit 2 ;;
esac

build=build/fuzz
clang=$(command -v clang++-14 || command -v clang++)
if [ ! -f "$build/build.ninja" ]; then
  cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$clang" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target "${harness}_fuzzer" >/dev/null

# Seeds: the real files (the text harness reads them decompressed).
testdata=../shared/testdata
seeds=$build/seeds/$harness
rm -rf "$seeds"
mkdir -p "$seeds" "$build/corpus/$harness" "$build/findings"
case "$harness" in
  mps_text)
    cp tests/fuzz/seeds/*.mps "$seeds"/
    if [ -d "$testdata" ]; then
      for f in "$testdata"/mps/*.mps.gz; do gzip -dc "$f" >"$seeds/$(basename "$f" .gz)"; done
    fi
    ;;
  mps_gzip)
    for f in tests/fuzz/seeds/*.mps; do gzip -c "$f" >"$seeds/$(basename "$f").gz"; done
    if [ -d "$testdata" ]; then cp "$testdata"/mps/*.mps.gz "$seeds"/; fi
    ;;
  qplib)
    cp tests/fuzz/seeds/*.qplib "$seeds"/
    if [ -d "$testdata" ]; then cp "$testdata"/qplib/*.qplib "$seeds"/; fi
    ;;
esac

exec "$build/${harness}_fuzzer" -dict="$dict" -artifact_prefix="$build/findings/${harness}-" \
  -max_len=8192 "$@" "$build/corpus/$harness" "$seeds" "tests/fuzz/regressions/$harness"
