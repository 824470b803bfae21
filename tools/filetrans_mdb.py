#!/usr/bin/python3
"""Writes a small MS Access database (Jet 3, 2 KiB pages) for the file
filters' tests: no Debian tool writes one. The file holds the catalog
(MSysObjects) and one user table "Values" with three double columns A, B, C
and the known 4 x 3 matrix, then prints what mdbtools' own programs
(mdb-tables, mdb-export) read from it.

Pages: 0 database header, 1 the tables' page usage maps, 2 the catalog's
definition, 3 its rows, 4 the user table's definition, 5 its rows.

Usage: /usr/bin/python3 tools/filetrans_mdb.py > tools/data/filetrans_access.txt
"""
import os, struct, subprocess, sys

PAGE = 2048
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "components", "dataio", "filters", "tests", "data", "values.mdb")
M = [[1.5, -2.0, 3.25], [4.0, 5.125, -6.0], [7.0, 8.0, 9.5], [1e-3, 2.5e6, -0.75]]

LONGINT, INT, DOUBLE, TEXT, OLE = 0x04, 0x03, 0x07, 0x0A, 0x0B
FIXED, UPDATABLE = 0x01, 0x02


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out, i, j = bytearray(), 0, 0
    for b in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def header():
    p = bytearray(PAGE)
    p[0:4] = b"\x00\x01\x00\x00"
    p[4:20] = b"Standard Jet DB\x00"
    p[0x14] = 0  # Jet 3
    # 126 bytes from 0x18 are kept RC4-masked with a fixed key; in them the
    # sort order (0x3A), the code page (0x3C) and a zero database key (0x3E,
    # pages not encrypted).
    plain = bytearray(126)
    struct.pack_into("<HHI", plain, 0x3A - 0x18, 0x0409, 1252, 0)
    p[0x18:0x18 + 126] = rc4(struct.pack("<I", 0x6B39DAC7), bytes(plain))
    return p


def data_page(tdef, rows):
    """A data page of the table defined at page `tdef`: rows stored from the
    page's end, their offsets after the header."""
    p = bytearray(PAGE)
    p[0], p[1] = 0x01, 0x01
    struct.pack_into("<IH", p, 4, tdef, len(rows))
    end = PAGE
    for i, r in enumerate(rows):
        start = end - len(r)
        p[start:end] = r
        struct.pack_into("<H", p, 10 + 2 * i, start)
        end = start
    struct.pack_into("<H", p, 2, end - (10 + 2 * len(rows)))  # free space
    return p


def tdef_page(system, nrows, columns, used_map, free_map):
    """A table definition: columns are (name, type, length, fixed)."""
    var = [c for c in columns if not c[3]]
    body = bytearray()
    body += struct.pack("<IIB", nrows, 0, 0x53 if system else 0x4E)
    body += struct.pack("<HHHII", len(columns), len(var), len(columns), 0, 0)
    body += struct.pack("<II", used_map, free_map)
    fixed_at, var_at = 0, 0
    for n, (name, typ, length, fixed) in enumerate(columns):
        flags = (FIXED if fixed else 0) | UPDATABLE
        misc = 0x04E4 if typ == TEXT else 0
        body += struct.pack("<BHHHHHHBHH", typ, n, 0 if fixed else var_at, n, 0, 0x0409, misc, flags,
                            fixed_at if fixed else 0, length)
        if fixed:
            fixed_at += length
        else:
            var_at += 1
    for name, *_ in columns:
        body += bytes([len(name)]) + name.encode("ascii")
    body += b"\xff\xff"
    p = bytearray(PAGE)
    p[0], p[1] = 0x02, 0x01
    p[2:4] = b"VC"
    struct.pack_into("<II", p, 4, 0, len(body) + 4)
    p[12:12 + len(body)] = body
    return p


def row(columns, values):
    """A Jet 3 row: the column count, fixed columns, variable columns, then
    (with variable columns) the end of data, their offsets last first and
    their count, and the null mask (a set bit: not null)."""
    fixed = bytearray()
    var_data = []
    mask = 0
    for n, ((name, typ, length, is_fixed), v) in enumerate(zip(columns, values)):
        if v is not None:
            mask |= 1 << n
        if is_fixed:
            fmt = {LONGINT: "<i", INT: "<h", DOUBLE: "<d"}[typ]
            fixed += struct.pack(fmt, v if v is not None else 0)
        else:
            var_data.append(b"" if v is None else v.encode("ascii"))
    out = bytearray([len(columns)]) + fixed
    masks = bytes([(mask >> (8 * i)) & 0xFF for i in range((len(columns) + 7) // 8)])
    if not var_data:
        return bytes(out + masks)
    offsets = []
    for d in var_data:
        offsets.append(len(out))
        out += d
    eod = len(out)
    tail = bytes([eod]) + bytes(reversed(offsets)) + bytes([len(var_data)])
    assert len(out) + len(tail) + len(masks) < 256  # no jump table needed
    return bytes(out + tail + masks)


def usage_map(page):
    bitmap = bytearray(4)
    if page is not None:
        bitmap[page // 8] |= 1 << (page % 8)
    return b"\x00" + struct.pack("<I", 0) + bytes(bitmap)


def main():
    catalog = [("Id", LONGINT, 4, True), ("Name", TEXT, 255, False), ("Type", INT, 2, True),
               ("Flags", LONGINT, 4, True), ("LvProp", OLE, 0, False)]
    values = [("A", DOUBLE, 8, True), ("B", DOUBLE, 8, True), ("C", DOUBLE, 8, True)]
    pages = [
        header(),
        data_page(0, [usage_map(3), usage_map(None), usage_map(5), usage_map(None)]),
        tdef_page(True, 1, catalog, (1 << 8) | 0, (1 << 8) | 1),
        # The user table: its definition at page 4, type 1 (a table), no flags.
        data_page(2, [row(catalog, [4, "Values", 1, 0, None])]),
        tdef_page(False, len(M), values, (1 << 8) | 2, (1 << 8) | 3),
        data_page(4, [row(values, r) for r in M]),
    ]
    with open(OUT, "wb") as f:
        for p in pages:
            f.write(p)
    for cmd in (["mdb-ver", OUT], ["mdb-tables", "-1", OUT], ["mdb-export", OUT, "Values"]):
        r = subprocess.run(cmd, capture_output=True, text=True)
        print("$ " + " ".join([cmd[0]] + [os.path.basename(a) if a == OUT else a for a in cmd[1:]]))
        sys.stdout.write(r.stdout)
        if r.returncode or r.stderr:
            sys.stdout.write(f"(exit {r.returncode}) {r.stderr}")


main()
