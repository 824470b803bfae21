#!/usr/bin/env bash
# Builds everything and runs tabulon on the example worksheets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
for f in examples/*.tab; do
  echo "== $f"
  build/bin/tabulon -f "$f"
done
