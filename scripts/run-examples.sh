#!/usr/bin/env bash
# Sets everything up, then runs every example.
set -euo pipefail
cd "$(dirname "$0")/.."
# Sourced: it sets `python` to the environment it set up.
. scripts/setup.sh
for example in examples/*.py; do
  echo "== $example"
  "$python" "$example"
done
