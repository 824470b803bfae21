#!/bin/sh
# Side by side: bench/stats_distributions.cpp (vornp1's engine) and R's own
# functions on the same 10^5 arguments. Usage: tools/stats_bench.sh BUILD_DIR
# Prints name, vornp1 ms, R ms and their ratio (target: ratio <= 2).
set -e
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/bench_stats_distributions" --benchmark_min_time=0.3 --benchmark_format=csv 2>/dev/null |
  awk -F, 'NR > 1 { gsub(/"/, "", $1); print $1, $3 }' > "$tmp/ours"
Rscript "$here/stats_bench.R" > "$tmp/r"
printf '%-10s %10s %10s %7s\n' name vornp1_ms R_ms ratio
awk 'NR == FNR { r[$1] = $2; next } { ratio = r[$1] > 0 ? $2 / r[$1] : 0; printf "%-10s %10.3f %10.3f %7.2f\n", $1, $2, r[$1], ratio }' "$tmp/r" "$tmp/ours"
