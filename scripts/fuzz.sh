#!/usr/bin/env bash
# Builds the libFuzzer harnesses of the readers, of the model reader, of the
# legacy records' JSON reader and of the one-hot hints with clang
# (-fsanitize=fuzzer,address,undefined) and runs one of them.
#
# Usage: scripts/fuzz.sh <mps_text|mps_gzip|qplib|model_reader|legacy_json|one_hot> [libFuzzer arguments...]
#   scripts/fuzz.sh qplib -max_total_time=60      # a one-minute run
#   scripts/fuzz.sh mps_gzip -runs=10000000 -jobs=4
#   scripts/fuzz.sh model_reader -runs=1000000
#   scripts/fuzz.sh legacy_json -runs=10000000 -jobs=2 -workers=2
#
# The readers' harnesses build from tests/fuzz in build/fuzz; the model
# reader, the JSON reader and the one-hot hints, which need the layers above
# the readers, from the root project in build/fuzz-model. The corpus grows in
# build/fuzz/corpus/<harness>; it is seeded with the instance files of
# examples/data, the real files of the tests in tests/data,
# tests/fuzz/seeds (the model reader: the models *.pb there, written by
# tests/fuzz/make_model_seeds.py; the JSON reader: the JSON texts *.json,
# written by tests/fuzz/make_json_seeds.py; the one-hot hints: the constraints
# *.onehot, written by tests/fuzz/make_one_hot_seeds.py) and
# tests/fuzz/regressions/<harness>. Inputs are at most 8 KiB (the one-hot
# constraints 128 bytes) unless -max_len says otherwise; a one-hot input that
# runs for more than 30 seconds is a finding (-timeout).
# A crash is written to build/fuzz/findings/; copy it into
# tests/fuzz/regressions/<harness>/ once fixed, where the C++ tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
harness=${1:?usage: scripts/fuzz.sh <mps_text|mps_gzip|qplib|model_reader|legacy_json|one_hot> [libFuzzer arguments...]}
shift
limits=(-max_len=8192)
case "$harness" in
  mps_text | mps_gzip) dict=(-dict=tests/fuzz/mps.dict) ;;
  qplib) dict=(-dict=tests/fuzz/qplib.dict) ;;
  model_reader) dict=(-dict=tests/fuzz/model_reader.dict) ;;
  legacy_json) dict=(-dict=tests/fuzz/json.dict) ;;
  one_hot)
    dict=()
    limits=(-max_len=128 -timeout=30)
    ;;
  *)
    echo "unknown harness: $harness (mps_text, mps_gzip, qplib, model_reader, legacy_json or one_hot)" >&2
    exit 2
    ;;
esac

out=build/fuzz
clang=$(command -v clang++-14 || command -v clang++)
if [ "$harness" = model_reader ] || [ "$harness" = legacy_json ] || [ "$harness" = one_hot ]; then
  build=build/fuzz-model
  # -fsanitize=function is left out: clang 14 cannot emit its data for the
  # split parts of coroutines under coverage ("Cannot represent a difference
  # across sections").
  flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function"
  flags+=" -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_BUILD_TYPE=Release \
      -DQUENNIC_BUILD_MODULE=OFF -DQUENNIC_BUILD_FUZZ=ON -DCMAKE_CXX_FLAGS="$flags" >/dev/null
  fi
else
  build=$out
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$clang" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
fi
cmake --build "$build" --target "${harness}_fuzzer" >/dev/null

# Seeds: the real files (the text harness reads them decompressed).
testdata=tests/data
seeds=$out/seeds/$harness
rm -rf "$seeds"
mkdir -p "$seeds" "$out/corpus/$harness" "$out/findings"
case "$harness" in
  mps_text)
    cp tests/fuzz/seeds/*.mps "$seeds"/
    for f in examples/data/*.mps.gz; do gzip -dc "$f" >"$seeds/$(basename "$f" .gz)"; done
    for f in "$testdata"/mps/*.mps.gz; do gzip -dc "$f" >"$seeds/$(basename "$f" .gz)"; done
    ;;
  mps_gzip)
    for f in tests/fuzz/seeds/*.mps; do gzip -c "$f" >"$seeds/$(basename "$f").gz"; done
    cp examples/data/*.mps.gz "$seeds"/
    cp "$testdata"/mps/*.mps.gz "$seeds"/
    ;;
  qplib)
    cp tests/fuzz/seeds/*.qplib "$seeds"/
    cp examples/data/*.qplib "$seeds"/
    cp "$testdata"/qplib/*.qplib "$seeds"/
    ;;
  model_reader)
    cp tests/fuzz/seeds/*.pb "$seeds"/
    ;;
  legacy_json)
    cp tests/fuzz/seeds/*.json "$seeds"/
    ;;
  one_hot)
    cp tests/fuzz/seeds/*.onehot "$seeds"/
    ;;
esac

exec "$build/${harness}_fuzzer" "${dict[@]}" -artifact_prefix="$out/findings/${harness}-" \
  "${limits[@]}" "$@" "$out/corpus/$harness" "$seeds" "tests/fuzz/regressions/$harness"
