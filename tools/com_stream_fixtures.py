#!/usr/bin/env python3
"""Writes the data-value stream fixtures, built field by field with struct,
independently of the C++ code: 2x3 real and complex values and empty ones.

Element (r, c) of the real part is r + 10c + 0.5, of the imaginary part
-(r + 10c) - 0.25, stored column by column.

    python3 tools/com_stream_fixtures.py dataflow/values/tests/data
"""
import os
import struct
import sys


def header(type_code, elem, dims, lb0, lb1, ub0, ub1, n):
    return struct.pack("<9i", 1, type_code, elem, dims, lb0, lb1, ub0, ub1, n)


def column_major(rows, cols, f):
    return [f(r, c) for c in range(cols) for r in range(rows)]


def main(out):
    os.makedirs(out, exist_ok=True)
    rows, cols = 2, 3
    re = column_major(rows, cols, lambda r, c: r + 10 * c + 0.5)
    im = column_major(rows, cols, lambda r, c: -(r + 10 * c) - 0.25)
    n = rows * cols
    real = header(1, 8, 2, 0, 0, cols - 1, rows - 1, n) + struct.pack("<%dd" % n, *re)
    cplx = (header(3, 8, 2, 0, 0, cols - 1, rows - 1, n) + struct.pack("<%dd" % n, *re)
            + struct.pack("<2i", 1, n) + struct.pack("<%dd" % n, *im))
    empty_real = header(0, 0, 0, 0, 0, 0, 0, 0)
    empty_cplx = empty_real + struct.pack("<2i", 1, 0)
    files = {
        "real_2x3.bin": real,
        "complex_2x3.bin": cplx,
        "real_empty.bin": empty_real,
        "complex_empty.bin": empty_cplx,
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(name, len(data))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "dataflow/values/tests/data")
