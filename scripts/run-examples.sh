#!/usr/bin/env bash
# Sets everything up, then runs every example.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
for example in examples/*.py; do
  echo "== $example"
  python3 "$example"
done
