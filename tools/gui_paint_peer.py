#!/usr/bin/python3
"""Pillow doing the work of bench/gui_paint.cpp: a 40 x 25 grid of 1000 text
cells (48 x 18 pixels, 13-pixel Liberation Sans, right-aligned numbers) on a
white RGBA raster, then the same written as PNG. Best of 20, milliseconds."""
import io, time
from PIL import Image, ImageDraw, ImageFont

COLS, ROWS, CW, CH = 40, 25, 48, 18
font = ImageFont.truetype("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 13)

def paint():
    im = Image.new("RGBA", (COLS * CW + 1, ROWS * CH + 1), "white")
    d = ImageDraw.Draw(im)
    for r in range(ROWS + 1):
        d.line([(0, r * CH), (COLS * CW, r * CH)], fill="black")
    for c in range(COLS + 1):
        d.line([(c * CW, 0), (c * CW, ROWS * CH)], fill="black")
    for r in range(ROWS):
        for c in range(COLS):
            t = "%.4g" % (r * COLS + c + 0.5)
            w = d.textlength(t, font=font)
            d.text((c * CW + CW - 2 - w, r * CH + 2), t, fill="black", font=font)
    return im

def best(f, n=20):
    b = 1e9
    for _ in range(n):
        t = time.perf_counter(); f(); b = min(b, time.perf_counter() - t)
    return b * 1e3

print("pillow paint 1000 cells: %.2f ms" % best(paint))
print("pillow paint + PNG:      %.2f ms" % best(lambda: paint().save(io.BytesIO(), "PNG")))
