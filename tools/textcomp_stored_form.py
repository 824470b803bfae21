#!/usr/bin/python3
"""Writes the text document fixtures with Python's struct, independently of
the C++ writer: textserver/tests/data/{current,old,long_face,short_text}.bin."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "textserver", "tests", "data")


def font(height, weight, face, italic=0, underline=0, charset=0, pitch=0):
    out = struct.pack("<5i", height, 0, 0, 0, weight)
    out += struct.pack("<8B", italic, underline, 0, charset, 0, 0, 0, pitch)
    out += struct.pack("<B", len(face)) + face
    return out


def text(t):
    return struct.pack("<I", len(t)) + t


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# Arial 18/400, "Hello\r\nworld", extent 5080 x 2540 (2 x 1 inch).
write("current.bin", struct.pack("<I", 0x01001417) + font(18, 400, b"Arial") +
      text(b"Hello\r\nworld") + struct.pack("<2i", 5080, 2540))
# The older form: no extent; Courier New 20/700 italic.
write("old.bin", struct.pack("<I", 0x01000417) + font(20, 700, b"Courier New", italic=1) + text(b"old form"))
# Damaged: a face name of 40 characters, a count past the end, a cut extent.
write("long_face.bin", struct.pack("<I", 0x01001417) + font(18, 400, b"A" * 40) + text(b"x") +
      struct.pack("<2i", 1, 1))
write("short_text.bin", struct.pack("<I", 0x01001417) + font(18, 400, b"Arial") +
      struct.pack("<I", 1000) + b"abc")
write("cut_extent.bin", struct.pack("<I", 0x01001417) + font(18, 400, b"Arial") + text(b"abc") +
      struct.pack("<i", 5))
