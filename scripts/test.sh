#!/usr/bin/env bash
# Builds everything and runs every test, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the threaded code
# under ThreadSanitizer, then each fuzz target for 20 seconds (with clang).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 300)
bash scripts/build.sh build-asan -DPARVANE_SANITIZE=ON -DPARVANE_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$(nproc)" --timeout 600)
# ThreadSanitizer over what runs on several threads (the queues, data values
# and registry) and the framework's ports and diagram runner: the whole tree
# instrumented, only these tests built and run.
tsan_tests=(values_tests registry_tests framework_tests environment_tests)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARVANE_TSAN=ON -DPARVANE_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$(nproc)" --target "${tsan_tests[@]}"
for t in "${tsan_tests[@]}"; do
  TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/"$t" --gtest_brief=1
done
# Each libFuzzer target for a bounded time, when clang is there to build them.
# A fault found in a target listed in fuzz/settled.txt (run long and clean)
# fails the run, as does a fuzz build that fails; a find in a newer target
# is reported loudly but does not, since its 20-second search is a sample.
# A reproducer is kept for the replay test either way.
if command -v clang++ >/dev/null 2>&1; then
  fuzz_log=$(mktemp)
  fuzz_status=0
  bash scripts/fuzz.sh 20 2>&1 | tee "$fuzz_log" || fuzz_status=$?
  fatal=0
  if ! grep -q '^[a-z0-9_]*: .*no fault' "$fuzz_log" && ! grep -q '^[a-z0-9_]*: FAULT' "$fuzz_log"; then
    echo "FUZZ: the fuzz targets did not build or run (status $fuzz_status)"
    fatal=1
  fi
  for t in $(sed -n 's/^\([a-z0-9_]*\): FAULT.*/\1/p' "$fuzz_log"); do
    if grep -qx "$t" fuzz/settled.txt; then
      echo "FUZZ: $t found a fault; its reproducer is in build-fuzz/runs/$t/"
      fatal=1
    else
      echo "FUZZ: $t (not yet in fuzz/settled.txt) found a fault; its reproducer is in build-fuzz/runs/$t/"
    fi
  done
  rm -f "$fuzz_log"
  exit "$fatal"
fi
