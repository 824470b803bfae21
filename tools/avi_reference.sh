#!/bin/sh
# What an outside player makes of the animation library's recordings: the
# sample recordings (build/tests/avi_samples) probed by ffprobe (codec, size,
# rate, frames) and decoded by ffmpeg to RGB, compared with the frames the
# library was given. Writes animation/tests/data/ffmpeg_reference.csv, which
# the tests hold the current recordings to (by CRC-32) and read the results
# from. Run from the repository root after building build/.
# Usage: tools/avi_reference.sh [build dir]
set -eu
build=${1:-build}
out=animation/tests/data/ffmpeg_reference.csv
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/tests/avi_samples" "$dir"
/usr/bin/python3 - "$dir" "$out" <<'PY'
import math, subprocess, sys, zlib
d, out = sys.argv[1], sys.argv[2]
names = ["dib8", "dib16", "dib24", "msvc8", "msvc16", "msvc24", "dib8pal", "msvc8pal"]
version = subprocess.run(["ffprobe", "-version"], capture_output=True, text=True).stdout.split("\n")[0]
rows = ["# " + version, "name,crc32,codec,width,height,rate,frames,decoded_frames,max_diff,psnr"]
for n in names:
    avi = "%s/%s.avi" % (d, n)
    crc = zlib.crc32(open(avi, "rb").read()) & 0xFFFFFFFF
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                            "-show_entries", "stream=codec_name,width,height,r_frame_rate,nb_read_frames",
                            "-of", "default=noprint_wrappers=1", avi],
                           capture_output=True, text=True, check=True).stdout
    p = dict(line.split("=", 1) for line in probe.split())
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", avi, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         capture_output=True, check=True).stdout
    want = open("%s/%s.rgb" % (d, n), "rb").read()
    frame = int(p["width"]) * int(p["height"]) * 3
    decoded = len(raw) // frame
    if len(raw) != len(want):
        diff, psnr = -1, 0.0
    else:
        diff = max(abs(a - b) for a, b in zip(raw, want))
        mse = sum((a - b) ** 2 for a, b in zip(raw, want)) / len(want)
        psnr = 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)
    rows.append("%s,%08x,%s,%s,%s,%s,%s,%d,%d,%.2f" % (n, crc, p["codec_name"], p["width"], p["height"],
                                                     p["r_frame_rate"], p["nb_read_frames"], decoded, diff, psnr))
open(out, "w").write("\n".join(rows) + "\n")
print("\n".join(rows))
PY
