#!/bin/sh
# Decoding 4000 x 3000 pictures into RGB: the pack's decoders (bench_image_decode)
# beside djpeg (libjpeg-turbo-progs), ImageMagick's convert and a plain cat, on
# the same files. Run from the repository root after building build/.
# Usage: tools/image_bench.sh [build dir]
set -eu
build=${1:-build}
dir=${IMAGE_BENCH_DIR:-/tmp/vornimage-bench}
export IMAGE_BENCH_DIR=$dir
"$build/bench/bench_image_decode" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
/usr/bin/python3 - "$dir" <<'PY'
import subprocess, sys, time
d = sys.argv[1]
def best(cmd, n=5):
    t = []
    for _ in range(n):
        s = time.perf_counter()
        subprocess.run(cmd, shell=True, check=True, stdout=subprocess.DEVNULL)
        t.append(time.perf_counter() - s)
    return min(t) * 1000
for name in ("baseline.jpg", "progressive.jpg"):
    print("%-16s djpeg -ppm   %8.1f ms" % (name, best("djpeg -ppm -outfile /dev/null %s/%s" % (d, name))))
    print("%-16s convert ppm  %8.1f ms" % (name, best("/usr/bin/convert %s/%s ppm:/dev/null" % (d, name))))
print("%-16s cat          %8.1f ms" % ("picture.bmp", best("cat %s/picture.bmp > /dev/null" % d)))
print("%-16s convert ppm  %8.1f ms" % ("picture.bmp", best("/usr/bin/convert %s/picture.bmp ppm:/dev/null" % d)))
PY
