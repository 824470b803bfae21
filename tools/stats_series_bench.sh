#!/bin/sh
# Side by side: bench/stats_series.cpp (vornp1 through the engine) and R's
# supsmu and runmed, scipy's curve_fit, on the same data.
# Usage: tools/stats_series_bench.sh BUILD_DIR. Prints name, vornp1 ms, peer ms, ratio.
set -e
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/bench_stats_series" --benchmark_min_time=0.3 --benchmark_repetitions=5 --benchmark_format=csv 2>/dev/null |
  awk -F, 'NR > 1 { gsub(/"/, "", $1); sub(/^BM_/, "", $1); if ($1 ~ /_(mean|median|stddev|cv)$/) next;
           if (!($1 in m) || $3 < m[$1]) m[$1] = $3 } END { for (k in m) print k, m[k] }' > "$tmp/ours"
Rscript "$here/stats_series_bench.R" > "$tmp/peer"
/usr/bin/python3 "$here/stats_series_bench.py" >> "$tmp/peer"
printf '%-26s %10s %10s %7s %s\n' name vornp1_ms peer_ms ratio peer
awk 'NR == FNR { o[$1] = $2; next } { r = $2 > 0 ? o[$1] / $2 : 0;
     printf "%-26s %10.2f %10.2f %7.2f %s\n", $1, o[$1], $2, r, ($3 == "" ? "" : $3) }' "$tmp/ours" "$tmp/peer"
awk '{ print $1 }' "$tmp/ours" | grep -q wave && awk '$1 ~ /^wave/ { printf "%-26s %10.2f %10s\n", $1, $2, "-" }' "$tmp/ours"
