#!/usr/bin/env bash
# Builds everything, runs tabulon on the example worksheets and plexora on
# the example diagrams.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
for f in examples/*.tab; do
  echo "== $f"
  build/bin/tabulon -f "$f"
done
# The diagrams, with the sample components registered in a home of their own.
export PARVANE_HOME="$PWD/build/example-home"
build/bin/regsvr build/bin/QVDATA.so build/bin/FIFOKEEP.so build/bin/PXSAMPLE.so \
  build/bin/SHEETAPP.so build/bin/QVVORN.so build/bin/ramp.so build/bin/QVDATAIO.so > /dev/null
for f in examples/*.plx; do
  echo "== $f"
  build/bin/plexora run "$f" --steps 10 || echo "(exit status $?)"
done
