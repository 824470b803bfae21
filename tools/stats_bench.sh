#!/bin/sh
# Side by side: bench/stats_distributions.cpp (vornp1's engine) and R's own
# functions on the same 10^5 arguments. Usage: tools/stats_bench.sh BUILD_DIR
# Prints name, vornp1 ms, R ms and their ratio (target: ratio <= 2).
set -e
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The best of five repetitions on both sides: the machine may be shared.
"$build/bench/bench_stats_distributions" --benchmark_min_time=0.2 --benchmark_repetitions=5 \
    --benchmark_format=csv 2>/dev/null |
  awk -F, 'NR > 1 { gsub(/"/, "", $1); if ($1 ~ /_/) next; if (!($1 in m) || $3 < m[$1]) m[$1] = $3 }
           END { for (k in m) print k, m[k] }' > "$tmp/ours"
Rscript "$here/stats_bench.R" > "$tmp/r"
printf '%-10s %10s %10s %7s\n' name vornp1_ms R_ms ratio
awk 'NR == FNR { o[$1] = $2; next } { ratio = $2 > 0 ? o[$1] / $2 : 0; printf "%-10s %10.3f %10.3f %7.2f\n", $1, o[$1], $2, ratio }' "$tmp/ours" "$tmp/r"
