#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one on a scratch copy
# of its committed corpus, several at a time:
#   fuzz.sh SECONDS [RUNS [TARGET...]]   each target (or the ones named) for
#                                        SECONDS or RUNS executions, whichever ends first
# FUZZ_JOBS sets how many run at a time (default: half the cores).
# A target that finds a fault stops the script with its reproducer in
# build-fuzz/runs/<target>/ (see fuzz/README.md for keeping one).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
runs=${2:--1}
shift $(( $# < 2 ? $# : 2 ))
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPARVANE_FUZZ=ON -DPARVANE_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_all
if (( $# > 0 )); then
  targets=$(printf '%s\n' "$@")
else
  targets=$(cd build-fuzz/fuzz && for f in *; do [[ -x $f && -f $f && -d ../../fuzz/corpus/$f ]] && echo "$f"; done)
fi
run_one() {
  local t=$1 seconds=$2 runs=$3
  local work=build-fuzz/runs/$t
  rm -rf "$work" && mkdir -p "$work/corpus"
  cp fuzz/corpus/"$t"/* "$work/corpus/"
  # Inputs up to 4096 bytes, or as long as the longest seed: a seed cut
  # short (a zip's directory sits at its end) would be refused whole.
  local max_len=4096 f
  for f in "$work"/corpus/*; do
    if (( $(stat -c %s "$f") > max_len )); then max_len=$(stat -c %s "$f"); fi
  done
  local dict=()
  [[ -f fuzz/dict/$t.dict ]] && dict=(-dict="fuzz/dict/$t.dict")
  if build-fuzz/fuzz/"$t" -max_total_time="$seconds" -runs="$runs" -max_len="$max_len" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$work/" "${dict[@]}" "$work/corpus" >"$work/log" 2>&1; then
    echo "$t: $(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\).*/\1 executions in \2 s/p' "$work/log"), no fault"
  else
    echo "$t: FAULT, see $work/log"; tail -30 "$work/log"; return 1
  fi
}
export -f run_one
jobs=${FUZZ_JOBS:-$(( $(nproc) > 2 ? $(nproc) / 2 : 1 ))}
echo "$targets" | xargs -P "$jobs" -I{} bash -c 'run_one {} '"$seconds $runs"
