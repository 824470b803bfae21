#!/usr/bin/python3
"""Makes the image fixtures of packs/image/tests/data and their expected pixels.

Needs Debian's imagemagick (/usr/bin/convert), libjpeg-turbo-progs (djpeg) and
python3-pil. Every fixture is written by ImageMagick, by Pillow, or (for the
forms neither writes) by the small encoders below; its expected pixels are
ImageMagick's decoding (djpeg's for JPEG), checked against Pillow's wherever
Pillow reads the form. Run: /usr/bin/python3 tools/image_fixtures.py
"""
import colorsys
import io
import os
import struct
import subprocess
import sys

from PIL import Image

CONVERT = "/usr/bin/convert"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packs", "image", "tests", "data")
W, H = 13, 7


def source_pixels(w, h):
    return [[((x * 19 + y * 7) % 256, (x * 5 + y * 31) % 256, (x * x * 3 + y * 11) % 256) for x in range(w)]
            for y in range(h)]


def ppm(rows):
    h, w = len(rows), len(rows[0])
    return b"P6\n%d %d\n255\n" % (w, h) + bytes(c for row in rows for p in row for c in p)


def read_ppm(data):
    """Rows of RGB triples from a binary PPM or PGM."""
    parts, pos = [], 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end])
        pos = end
    pos += 1
    magic, w, h = parts[0], int(parts[1]), int(parts[2])
    n = 3 if magic == b"P6" else 1
    body = data[pos:pos + w * h * n]
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            k = (y * w + x) * n
            row.append(tuple(body[k:k + 3]) if n == 3 else (body[k],) * 3)
        rows.append(row)
    return rows


def magick_pixels(path):
    out = subprocess.run([CONVERT, path, "-auto-orient", "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    return read_ppm(out)


def pil_pixels(path):
    with Image.open(path) as im:
        im = im.convert("RGB")
        return [[im.getpixel((x, y)) for x in range(im.width)] for y in range(im.height)]


def convert(args, fmt, name):
    path = os.path.join(OUT, name)
    subprocess.run([CONVERT, os.path.join(OUT, "source.ppm")] + args + [fmt + ":" + path], check=True)
    return path


def write(name, data):
    path = os.path.join(OUT, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def expect(path, pixels, pil_reads=True):
    """Writes <fixture>.ppm with the expected pixels after checking Pillow agrees."""
    if pil_reads:
        other = pil_pixels(path)
        if other != pixels:
            sys.exit("Pillow and ImageMagick disagree on " + path)
    with open(path + ".ppm", "wb") as f:
        f.write(ppm(pixels))


# --- small encoders for the forms neither tool writes ---

def bmp_rle4(indices, palette):
    """4-bit run-length bitmap: runs where pixels repeat, absolute runs elsewhere."""
    h, w = len(indices), len(indices[0])
    data = bytearray()
    for row in reversed(indices):
        x = 0
        while x < w:
            n = 1
            while x + n < w and row[x + n] == row[x] and n < 255:
                n += 1
            if n >= 2 or w - x < 3:
                data += bytes([n, (row[x] << 4) | row[x]])
                x += n
                continue
            n = min(w - x, 6)
            run = row[x:x + n]
            packed = bytearray()
            for i in range(0, n, 2):
                packed.append((run[i] << 4) | (run[i + 1] if i + 1 < n else 0))
            if len(packed) % 2:
                packed.append(0)
            data += bytes([0, n]) + packed
            x += n
        data += b"\0\0"
    data[-2:] = b"\0\1"
    table = b"".join(bytes([b, g, r, 0]) for r, g, b in palette)
    offset = 54 + len(table)
    header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 2, len(data), 0, 0, len(palette), 0)
    return header + info + table + bytes(data)


def pcx_packed(indices, bits, palette):
    """One-plane PCX of 2 or 4 bits per pixel, palette in the header."""
    h, w = len(indices), len(indices[0])
    per = 8 // bits
    bpl = ((w + per - 1) // per + 1) // 2 * 2
    header = bytearray(128)
    header[0:4] = bytes([10, 5, 1, bits])
    struct.pack_into("<HHHHHH", header, 4, 0, 0, w - 1, h - 1, 72, 72)
    for i, (r, g, b) in enumerate(palette[:16]):
        header[16 + 3 * i:19 + 3 * i] = bytes([r, g, b])
    header[65] = 1
    struct.pack_into("<HH", header, 66, bpl, 1)
    body = bytearray()
    for row in indices:
        line = bytearray(bpl)
        for x, v in enumerate(row):
            line[x // per] |= v << (8 - bits * (x % per + 1))
        for byte in line:
            if byte >= 192:
                body += bytes([193])
            body.append(byte)
    return bytes(header) + bytes(body)


def main():
    os.makedirs(OUT, exist_ok=True)
    src = source_pixels(W, H)
    write("source.ppm", ppm(src))

    # Bitmaps.
    for name, args in [("bmp24.bmp", ["BMP3"]),
                       ("bmp8.bmp", ["-colors", "200", "-type", "Palette", "-compress", "None", "BMP3"]),
                       ("bmp8_rle.bmp", ["-colors", "200", "-type", "Palette", "-compress", "RLE", "BMP3"]),
                       ("bmp4.bmp", ["-colors", "16", "-compress", "None", "BMP3"]),
                       ("bmp1.bmp", ["-monochrome", "BMP3"]),
                       ("bmp8_core.bmp", ["-colors", "200", "-type", "Palette", "BMP2"])]:
        path = convert(args[:-1], args[-1], name)
        expect(path, magick_pixels(path))
    # 4-bit run-length and top-down rows, which ImageMagick does not write.
    palette = [(i * 17, 255 - i * 13, (i * 71) % 256) for i in range(16)]
    indices = [[(x // 3 + y) % 16 if y % 2 else (x * 7 + y) % 16 for x in range(W)] for y in range(H)]
    path = write("bmp4_rle.bmp", bmp_rle4(indices, palette))
    expect(path, magick_pixels(path))
    with open(os.path.join(OUT, "bmp24.bmp"), "rb") as f:
        b24 = bytearray(f.read())
    stride = (3 * W + 3) // 4 * 4
    rows = [b24[54 + k * stride:54 + (k + 1) * stride] for k in range(H)]
    struct.pack_into("<i", b24, 22, -H)
    path = write("bmp24_topdown.bmp", bytes(b24[:54]) + b"".join(reversed(rows)))
    expect(path, src)  # the same picture, stored the other way up
    if pil_pixels(path) != src:
        sys.exit("Pillow reads the top-down bitmap differently")

    # GIF: plain, interlaced, and two frames with comment, control and
    # application extensions, of which only the first frame is read.
    for name, args in [("plain.gif", ["-colors", "64"]),
                       ("interlaced.gif", ["-colors", "64", "-interlace", "GIF"])]:
        path = convert(args, "GIF", name)
        expect(path, magick_pixels(path))
    path = os.path.join(OUT, "extensions.gif")
    srcp = os.path.join(OUT, "source.ppm")
    subprocess.run([CONVERT, srcp, "(", srcp, "-negate", ")", "-colors", "64", "-loop", "0",
                    "-set", "comment", "fixture", "GIF:" + path], check=True)
    expect(path, magick_pixels(path + "[0]"))

    # JPEG at a size with partial blocks; expected pixels are libjpeg's own (djpeg).
    big = source_pixels(37, 21)
    write("source_big.ppm", ppm(big))
    for name, args in [("baseline.jpg", ["-quality", "85"]),
                       ("progressive.jpg", ["-quality", "85", "-interlace", "JPEG"]),
                       ("grey.jpg", ["-quality", "85", "-colorspace", "Gray"])]:
        path = os.path.join(OUT, name)
        subprocess.run([CONVERT, os.path.join(OUT, "source_big.ppm")] + args + ["JPEG:" + path], check=True)
        djpeg = subprocess.run(["djpeg", "-pnm", path], check=True, capture_output=True).stdout
        expect(path, read_ppm(djpeg))

    # PCX: 8-bit palette and 24-bit from ImageMagick, 1-bit from Pillow, 2 and 4 bits by hand.
    for name, args in [("pcx8.pcx", ["-colors", "200", "-type", "Palette"]), ("pcx24.pcx", [])]:
        path = convert(args, "PCX", name)
        expect(path, magick_pixels(path))
    buf = io.BytesIO()
    Image.open(os.path.join(OUT, "source.ppm")).convert("1").save(buf, "PCX")
    path = write("pcx1.pcx", buf.getvalue())
    # ImageMagick takes this file's header palette, which Pillow leaves black,
    # and shows it inverted; a 1-bit PCX is black and white, as Pillow reads it.
    expect(path, pil_pixels(path))
    for bits in (2, 4):
        n = 1 << bits
        pal = [(i * 255 // (n - 1), (i * 37) % 256, 255 - i * 9) for i in range(n)]
        idx = [[(x + 2 * y) % n for x in range(W)] for y in range(H)]
        path = write("pcx%d.pcx" % bits, pcx_packed(idx, bits, pal))
        expect(path, [[pal[v] for v in row] for row in idx], pil_reads=False)
        if magick_pixels(path) != [[pal[v] for v in row] for row in idx]:
            sys.exit("ImageMagick reads the %d-bit PCX differently" % bits)

    # Targa: every type, bottom-up and top-down; one file stored right to left.
    for t, args in [(1, ["-colors", "50", "-type", "Palette"]), (2, []), (3, ["-type", "Grayscale"]),
                    (9, ["-colors", "50", "-type", "Palette", "-compress", "RLE"]),
                    (10, ["-compress", "RLE"]), (11, ["-type", "Grayscale", "-compress", "RLE"])]:
        for orient, suffix in [("BottomLeft", "bottom"), ("TopLeft", "top")]:
            name = "type%d_%s.tga" % (t, suffix)
            path = convert(args + ["-orient", orient], "TGA", name)
            expect(path, magick_pixels(path))
    path = convert(["-orient", "TopRight"], "TGA", "type2_topright.tga")
    expect(path, magick_pixels(path))

    # Colour models of the 24-bit bitmap's pixels, by Python's colorsys.
    with open(os.path.join(OUT, "models.txt"), "w") as f:
        f.write("# row col hue light sat (HLS) hue sat value (HSV), from colorsys\n")
        for y, row in enumerate(src):
            for x, (r, g, b) in enumerate(row):
                h1, l1, s1 = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)
                h2, s2, v2 = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
                f.write("%d %d %.17g %.17g %.17g %.17g %.17g %.17g\n" %
                        (y, x, 360 * h1, 255 * l1, 255 * s1, 360 * h2, 255 * s2, 255 * v2))

    # Golden bitmaps for the writers, laid out here from the format alone and
    # read back by ImageMagick.
    grey = [[(r * 5 + c * 40) % 256 for c in range(5)] for r in range(3)]
    table = b"".join(bytes([i, i, i, 0]) for i in range(256))
    rows = b"".join(bytes(row) + b"\0" * 3 for row in reversed(grey))
    data = b"BM" + struct.pack("<IHHI", 1078 + len(rows), 0, 0, 1078) + struct.pack(
        "<IiiHHIIiiII", 40, 5, 3, 1, 8, 0, len(rows), 0, 0, 256, 0) + table + rows
    path = write("golden_grey.bmp", data)
    if magick_pixels(path) != [[(v, v, v) for v in row] for row in grey]:
        sys.exit("ImageMagick reads the grey golden file differently")
    colour = [[(r * 60 + c, 255 - c * 50, (r * c * 31) % 256) for c in range(2)] for r in range(3)]
    rows = b"".join(b"".join(bytes([b, g, r]) for r, g, b in row) + b"\0\0" for row in reversed(colour))
    data = b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54) + struct.pack(
        "<IiiHHIIiiII", 40, 2, 3, 1, 24, 0, len(rows), 0, 0, 0, 0) + rows
    path = write("golden_rgb.bmp", data)
    if magick_pixels(path) != colour:
        sys.exit("ImageMagick reads the colour golden file differently")


if __name__ == "__main__":
    main()
