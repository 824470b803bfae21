#!/bin/sh
# Side by side: bench/stats_fits.cpp (regress, cspline, polyroots, median of
# vornp1 through the engine) and numpy/scipy on the same data
# (tools/stats_fits_bench.py). Usage: tools/stats_fits_bench.sh BUILD_DIR
# Prints name, vornp1 ms, numpy ms and their ratio (target: ratio <= 2).
set -e
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/bench_stats_fits" --benchmark_min_time=0.2 --benchmark_repetitions=5 \
    --benchmark_format=csv 2>/dev/null |
  awk -F, 'NR > 1 { gsub(/"/, "", $1); sub(/^BM_/, "", $1); if ($1 ~ /_(mean|median|stddev|cv)$/) next;
                    if (!($1 in m) || $3 < m[$1]) m[$1] = $3 }
           END { for (k in m) print k, m[k] }' > "$tmp/ours"
/usr/bin/python3 "$here/stats_fits_bench.py" > "$tmp/numpy"
printf '%-16s %10s %10s %7s\n' name vornp1_ms numpy_ms ratio
awk 'NR == FNR { o[$1] = $2; next } { ratio = $2 > 0 ? o[$1] / $2 : 0; printf "%-16s %10.3f %10.3f %7.2f\n", $1, o[$1], $2, ratio }' "$tmp/ours" "$tmp/numpy"
