#!/usr/bin/env python3
"""Draws the text server's icons as 32 x 32 PNG files with Pillow: icon 1,
the program (a page of text with a pen), and icon 2, its documents (a page
of text with a folded corner).

usage: /usr/bin/python3 tools/textcomp_icons.py OUT_DIR
"""
import sys

from PIL import Image, ImageDraw


def page(draw, folded):
    outline = [(6, 2), (21, 2), (26, 7), (26, 29), (6, 29)] if folded else [(6, 2), (26, 2), (26, 29), (6, 29)]
    draw.polygon(outline, fill=(255, 255, 255, 255), outline=(0, 0, 0, 255))
    if folded:
        draw.polygon([(21, 2), (21, 7), (26, 7)], fill=(192, 192, 192, 255), outline=(0, 0, 0, 255))
    for y in range(9, 27, 3):
        draw.line([(9, y), (23 if y > 9 else 18, y)], fill=(0, 0, 128, 255))


def program_icon():
    im = Image.new('RGBA', (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    page(d, folded=False)
    # A pen across the lower right corner.
    d.polygon([(30, 14), (31, 15), (19, 27), (17, 28), (18, 26)], fill=(128, 0, 0, 255), outline=(0, 0, 0, 255))
    d.line([(17, 28), (18, 27)], fill=(0, 0, 0, 255))
    return im


def document_icon():
    im = Image.new('RGBA', (32, 32), (0, 0, 0, 0))
    page(ImageDraw.Draw(im), folded=True)
    return im


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else '.'
    program_icon().save(out + '/icon1.png')
    document_icon().save(out + '/icon2.png')


if __name__ == '__main__':
    main()
