#!/usr/bin/env bash
# Sets everything up, then runs every example.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
. scripts/env.sh
for example in examples/*.py; do
  echo "== $example"
  "$python" "$example"
done
