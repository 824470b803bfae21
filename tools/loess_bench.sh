#!/bin/sh
# Side by side: bench/stats_loess.cpp (vornp1's loess) and R's loess on the
# same data. Usage: tools/loess_bench.sh BUILD_DIR
# Prints name/n, vornp1 ms, R ms and their ratio (target: below 1).
set -e
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/bench_stats_loess" --benchmark_repetitions=5 --benchmark_format=csv 2>/dev/null |
  awk -F, 'NR > 1 { gsub(/"/, "", $1); if ($1 ~ /_(mean|median|stddev|cv)$/) next;
           v = $3 / 1e6; if ($5 ~ /ms/) v = $3; if (!($1 in m) || v < m[$1]) m[$1] = v }
           END { for (k in m) print k, m[k] }' > "$tmp/ours"
Rscript "$here/loess_bench.R" > "$tmp/r"
printf '%-20s %10s %10s %7s\n' name vornp1_ms R_ms ratio
awk 'NR == FNR { o[$1] = $2; next } { ratio = $2 > 0 ? o[$1] / $2 : 0; printf "%-20s %10.3f %10.3f %7.3f\n", $1, o[$1], $2, ratio }' "$tmp/ours" "$tmp/r"
